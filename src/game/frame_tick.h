#pragma once

#include <cstdint>

#include "game/frame_rate.h"

// One pass of the main loop: the game's timing, then the frame under the buffer table's lock.
// The main loop calls `Run_Tick` while `RunState` is 1.

extern int64_t PreviousTickTime; // when the previous tick began
extern int64_t FrameWorkStart;   // when the current frame's work began (right after the wait)
extern int32_t TargetFps;        // the rate of the current tick
extern int32_t SwapInterval;     // vertical blanks per present, chosen each tick
extern bool FrameLimiting;       // the wait runs only while set
extern bool VsyncEnabled;        // the swap interval's base value
extern float DisplayRefreshRate; // Hz, kept up to date by the graphics layer
extern bool SleepTimingMethod;   // sleep-only pacing chosen by the script
extern bool PacingFallback;      // set by the graphics layer when vertical-blank waits prove unreliable
extern FpsCounter FrameCounter;  // `FrameCounter.fps` is the built-in variable fps
extern int32_t WindowChangeCountdown;

// One tick; answers the rate in effect after it.
int32_t Run_Tick();
// The rate the tick would answer now: the game-speed timer's in the newer package format, else 60
// until rooms bring their speeds.
int32_t Run_CurrentRate();
// The clock values that `Run_Start` sets as the main loop begins.
void Run_StartClocks();
