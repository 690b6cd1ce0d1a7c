#pragma once

#include <cstdint>

#include "game/frame_rate.h"

// One pass of the main loop: the game's timing, then the frame under the buffer table's lock.
// The main loop calls `Run_Tick` while `RunState` is Running.

// The frame loop's pacing figures, in one record with one reset (a new pass starts from them).
struct FramePacing {
    int64_t PreviousTickTime = 0;   // when the previous tick began
    int64_t FrameWorkStart = 0;     // when the current frame's work began (right after the wait)
    int32_t TargetFps = 60;         // the rate of the current tick
    int32_t SwapInterval = 1;       // vertical blanks per present, chosen each tick
    bool FrameLimiting = true;      // the wait runs only while set
    bool VsyncEnabled = true;       // the swap interval's base value
    float DisplayRefreshRate = 60.0f; // Hz, kept up to date by the graphics layer
    bool SleepTimingMethod = false; // sleep-only pacing chosen by the script
    bool PacingFallback = false;    // set by the graphics layer when vertical-blank waits prove unreliable
    // Set by the graphics layer once its present applies SwapInterval; until then a swap interval
    // locked to the display waits for nothing, so the sleep paces every frame.
    bool PresentWaitsForBlank = false;
    FpsCounter FrameCounter = {0, 0, 0}; // `FrameCounter.fps` is the built-in variable fps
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
