#pragma once

#include <cstdint>

// The body of one frame and the step of the game. The phases of the step that exist so far are
// the time sources and the asynchronous events; the instance passes, input, motion, collisions,
// the draw and their housekeeping join with their subsystems, in their places between these.

// The frame body's clock, `Pacing.FrameTimeBase` and `Pacing.FrameDelta`, is in the pacing record
// (frame_tick.h).

void Run_Frame();
// The step: stops after the first phase that leaves a room change pending.
void Run_Update();
// The time sources: real time and then game time handed down both trees, then the triggers.
void Run_TimeSourcePhase();
