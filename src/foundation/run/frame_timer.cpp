#include "foundation/run/frame_timer.h"

#include <algorithm>

#include "foundation/run/timing.h"

CFrameTimer GameSpeedTimer = {0, 0, false, 0.0, 0};

namespace {

// A fixed rate lies between one frame a second (the frame loop never waits longer) and one a
// microsecond (the shortest whole period), whatever a package or a script asks for.
constexpr double kSlowestRate = 1.0;
constexpr double kFastestRate = 1000000.0;

double ClampedRate(double fps) {
    if (!(fps > 0.0)) return 0.0; // none: zero, below it, or no number
    return std::clamp(fps, kSlowestRate, kFastestRate);
}

} // namespace

double FrameTimer_GetFPS(const CFrameTimer* timer) {
    if (timer->targetFps > 0.0) return timer->targetFps;
    if (timer->lastDelta > 0) return 1000000.0 / static_cast<double>(timer->lastDelta);
    return 30.0;
}

void FrameTimer_SetFPS(CFrameTimer* timer, double fps) {
    timer->targetFps = ClampedRate(fps);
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
        timer->lastTime = previous + static_cast<int64_t>(1000000.0 / ClampedRate(timer->targetFps));
    } else {
        timer->lastTime = Timing_Time();
    }
    timer->lastDelta = timer->lastTime - previous;
    if (!timer->paused) timer->total += timer->lastDelta;
}
