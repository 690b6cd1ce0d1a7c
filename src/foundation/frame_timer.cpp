/*
 * Measures frames in microseconds: FrameTimer_Advance moves lastTime on, by a fixed step when
 * targetFps is positive and to the current time otherwise, and FrameTimer_GetFPS derives the rate
 * from the last step.
 */
#include "foundation/frame_timer.h"

#include "foundation/timing.h"

CFrameTimer GameSpeedTimer = {0, 0, false, 0.0, 0};

double FrameTimer_GetFPS(const CFrameTimer* timer) {
    if (timer->targetFps > 0.0) return timer->targetFps;
    // A step of 20000 gives 50; before any positive step the answer is 30.
    if (timer->lastDelta > 0) return 1000000.0 / static_cast<double>(timer->lastDelta);
    return 30.0;
}

void FrameTimer_SetFPS(CFrameTimer* timer, double fps) {
    timer->targetFps = fps;
    FrameTimer_Reset(timer);
}

void FrameTimer_Reset(CFrameTimer* timer) {
    timer->total = 0;
    timer->lastDelta = 0;
    timer->paused = false;
    timer->lastTime = timer->targetFps > 0.0 ? Timing_Time() : 0;
}

void FrameTimer_Advance(CFrameTimer* timer) {
    int64_t previous = timer->lastTime;
    if (timer->targetFps > 0.0) {
        // At 60 frames per second the step is 16666, the fraction cut off, however long the frame
        // really took.
        timer->lastTime = previous + static_cast<int64_t>(1000000.0 / timer->targetFps);
    } else {
        timer->lastTime = Timing_Time();
    }
    timer->lastDelta = timer->lastTime - previous;
    // lastTime moves on during a pause too, so the paused time is not added to the total on
    // resuming.
    if (!timer->paused) timer->total += timer->lastDelta;
}
