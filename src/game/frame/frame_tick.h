#pragma once

#include <cstdint>


// One pass of the main loop: the game's timing, then the frame under the buffer table's lock.
// The main loop calls `Run_Tick` while `RunState` is Running.

// The frame loop's pacing figures, in one record with one reset (a new pass starts from them). The
// present's own pacing, the display's refresh rate and the measured rate are the graphics device's
// (`GR_FramePacer`, src/graphics/device/frame_pacer.h), which the tick writes and reads.
struct FramePacing {
    int64_t PreviousTickTime = 0;   // when the previous tick began
    int64_t FrameWorkStart = 0;     // when the current frame's work began (right after the wait)
    // When the current frame was due to start: the end of its wait as asked, or its start when it
    // did not wait. The next frame is due a period after it, however late the kernel woke this one.
    int64_t FrameDue = 0;
    int64_t FrameTimeBase = 0; // when the previous frame body began
    int64_t FrameDelta = 0;    // microseconds between the beginnings of the last two frame bodies
    void (*Driver)(void* context) = nullptr; // the frame driver that replaces the frame body
};
extern FramePacing Pacing;
void FramePacing_Reset();

// One tick; answers the rate in effect after it.
int32_t Run_Tick();
// The rate the tick would answer now: the game-speed timer's in the newer package format, else the
// current room's speed (at least 1; 60 without a room).
int32_t Run_CurrentRate();
// The clock values that `Run_Start` sets as the main loop begins.
void Run_StartClocks();
