#include "rollback/frame_driver.h"

#include "foundation/run/run_state.h"
#include "foundation/text/console.h"
#include "rollback/input_blocks.h"
#include "rollback/player_objects.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_hooks.h"
#include "rollback/session_events.h"
#include "rollback/state/reference_check.h"

namespace {

// A pending room change the frame keeps only once every peer agrees on the frame.
bool SynchronisedOnRoomChange(RollbackSession& session, int64_t frame) {
    if (g_Run.PendingRoom == ROOM_NONE) return true;
    if (session.SyncOnFrame() != RollbackError::Ok) {
        OutputConsole->Output("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n",
                              static_cast<long>(frame), g_Run.PendingRoom);
        g_Run.PendingRoom = ROOM_NONE;
        return false;
    }
    OutputConsole->Output("Success sync_on_frame: %ld, change room to %d.\n", static_cast<long>(frame), g_Run.PendingRoom);
    return true;
}

// The room the simulation entered: its state checked, its player objects made, its start event.
// False when the change stopped the game.
bool EnterRoom(const RollbackFrameSteps& steps) {
    if (steps.roomChange()) return false;
    Rollback_CheckStateReferences();
    Rollback_CreatePlayerObjects();
    Rollback_PostRoomStart();
    return true;
}

} // namespace

bool Rollback_SimulateFrame() {
    RollbackGlobals& globals = Rollback_Globals();
    const RollbackFrameSteps* steps = RollbackHooks_Get().frameSteps;
    if (globals.session == nullptr || steps == nullptr) return false;
    RollbackSession& session = *globals.session;
    InputBuffer& inputs = Rollback_GetFrameInputs();
    int32_t disconnected = 0;
    if (session.SyncInput(inputs.data(), inputs.size, &disconnected) != RollbackError::Ok) return false;
    Rollback_SplitFrameInputs();
    steps->updatePhase(steps->frameDriverContext());
    if (globals.leaveRequested != 0) return false;
    if (globals.syncOnFramePending != 0) {
        OutputConsole->Output("sync_on_frame called from user, so rerun frame: %d.\n", static_cast<int32_t>(globals.currentFrame));
        globals.syncOnFramePending = 0;
        g_Run.PendingRoom = ROOM_NONE;
        return false;
    }
    if (!SynchronisedOnRoomChange(session, globals.currentFrame)) return false;
    globals.currentFrame += 1;
    Run_SetCurrentFrame(globals.currentFrame);
    Run_SetConfirmedFrame(session.GetConfirmedFrame());
    if (g_Run.PendingRoom != ROOM_NONE && !EnterRoom(*steps)) return false;
    session.AdvanceFrame();
    return true;
}
