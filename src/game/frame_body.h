#pragma once

#include <cstdint>

// The body of one frame and the step of the game. The frame body runs the input update before the
// step; the phases of the step that exist so far are the time sources, the input passes and the
// asynchronous events; the instance passes, motion, collisions, the draw and their housekeeping
// join with their subsystems, in their places between these.

// The frame body's clock, `Pacing.FrameTimeBase` and `Pacing.FrameDelta`, is in the pacing record
// (frame_tick.h).

void Run_Frame();
// The step: stops after the first phase that leaves a room change pending.
void Run_Update();
// The time sources: real time and then game time handed down both trees, then the triggers.
void Run_TimeSourcePhase();
