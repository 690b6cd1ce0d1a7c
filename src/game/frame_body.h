#pragma once

#include <cstdint>

// The body of one frame and the step of the game. The step is a fixed sequence of phases, each
// followed by `Run_PostPhase`; it stops after the first phase that leaves a room change pending.

// The frame body's clock, `Pacing.FrameTimeBase` and `Pacing.FrameDelta`, is in the pacing record
// (frame_tick.h), with the frame driver.

// A subsystem that runs frames itself (a rollback game) installs a driver: `Run_Frame` then calls
// it with the driver context and runs nothing of its own; the driver calls the pieces below.
using FrameDriver = void (*)(void* context);
void Run_SetFrameDriver(FrameDriver driver);
void* Run_GetFrameDriverContext();

void Run_Frame();
void Run_Update();
// After a phase: activations, object changes and depth changes queued during it are applied.
void Run_PostPhase();
// The time sources: real time and then game time handed down both trees, then the triggers.
void Run_TimeSourcePhase();

// The pieces of the frame body, for a frame driver; each is exactly its part of `Run_Frame` (the
// room change is `Run_HandleRoomChange`, room_change.h).
void Run_FrameStartPhase();
void Run_IOUpdate();
void Run_UpdatePhase(void* context);
// Both do nothing while a room change is pending.
void Run_DrawPhase();
void Run_GCPhase();
// The shown virtual keys drawn over the frame, in screen space (nothing when none is shown).
void Run_OverlayPhase();
