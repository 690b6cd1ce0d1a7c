#include "game/frame_body.h"
#include "game/frame_tick.h"

#include "foundation/timing.h"
#include "game/engine_state.h"
#include "foundation/run_state.h"
#include "game/time_sources.h"
#include "objects/async_requests.h"
#include "objects/input_event_passes.h"
#include "system/input_update.h"
#include "script/gc/collector.h"


namespace {

// After each phase: a pending room change ends the step.
bool RoomChangePending() { return g_Run.PendingRoom != ROOM_NONE; }

} // namespace

void Run_TimeSourcePhase() {
    TimeSource_PropagateElapsed(GlobalTimeSource());
    GameTimeSource()->Update(Pacing.FrameDelta);
    TimeSource_PropagateElapsed(GameTimeSource());
    TimeSource_ProcessTriggers(GlobalTimeSource());
    TimeSource_ProcessTriggers(GameTimeSource());
}

void Run_Update() {
    Run_TimeSourcePhase();
    if (RoomChangePending()) return;
    HandleKeyboard();
    HandleJoystick();
    HandleMouse();
    if (RoomChangePending()) return;
    ProcessAsyncRequests();
}

void Run_Frame() {
    int64_t now = Timing_Time();
    Pacing.FrameDelta = now - Pacing.FrameTimeBase;
    Pacing.FrameTimeBase = now;
    IO_Update();
    Run_Update();
    if (RoomChangePending()) return;
    ++g_EngineState.frameCounter;
    if (!RoomChangePending()) GC_Collect(-1);
}
