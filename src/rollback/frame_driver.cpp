#include "rollback/frame_driver.h"

#include "foundation/random_well512.h"
#include "foundation/run/run_state.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "rollback/confirmed_frames.h"
#include "rollback/input_blocks.h"
#include "rollback/player_objects.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_hooks.h"
#include "rollback/session_events.h"
#include "rollback/session_listener.h"
#include "rollback/state/reference_check.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_container.h"

namespace {

// The most frames a tick replays besides its own while the session says more are waiting: a
// spectator that fell behind its host (a stall of its process) catches up within a few ticks,
// before its ring of the host's frames runs over, while no one tick grows without bound.
constexpr int32_t kMostCatchUpFrames = 16;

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

// Managed instances read-only for a scope, an unwinding script error too.
class ManagedReadOnlyScope {
public:
    ManagedReadOnlyScope() { ++g_Run.ManagedReadOnly; }
    ~ManagedReadOnlyScope() { --g_Run.ManagedReadOnly; }
    ManagedReadOnlyScope(const ManagedReadOnlyScope&) = delete;
    ManagedReadOnlyScope& operator=(const ManagedReadOnlyScope&) = delete;
};

// The draw's random stream and unlocked seed for a scope; the simulation's stream and the lock
// come back after it, an unwinding script error too.
class DrawRandomScope {
public:
    DrawRandomScope() : m_locked(SeedReadOnly) {
        Random_GetState(&m_simulation);
        Random_SetState(&Rollback_Globals().drawRandomState);
        SeedReadOnly = false;
    }
    ~DrawRandomScope() {
        SeedReadOnly = m_locked;
        Random_GetState(&Rollback_Globals().drawRandomState);
        Random_SetState(&m_simulation);
    }
    DrawRandomScope(const DrawRandomScope&) = delete;
    DrawRandomScope& operator=(const DrawRandomScope&) = delete;

private:
    RandomState m_simulation{};
    bool m_locked;
};

// The step of a tick: before the game runs the room steps read-only for managed instances; once it
// runs the frame is simulated, after this machine's input has gone to the session when it has a
// player, and then the frames the session has waiting (a spectator behind its host), a bounded
// number.
void DriverStep(RollbackGlobals& globals, const RollbackFrameSteps& steps, void* context) {
    if (globals.gameRunning == 0) {
        ManagedReadOnlyScope readOnly;
        steps.updatePhase(context);
        return;
    }
    if (globals.localPlayerId != -1) {
        const InputBuffer& input = Rollback_CollectLocalInput();
        const RollbackError taken = globals.session->AddLocalInput(globals.localPlayerId, input.data(), input.size);
        Rollback_AfterSessionCall(taken);
        if (taken != RollbackError::Ok) return;
    }
    if (!Rollback_SimulateFrame()) return;
    for (int32_t more = 0; more < kMostCatchUpFrames && globals.session != nullptr &&
                           globals.session->FramesWaiting() > 0;
         ++more) {
        // Each frame caught up is shown as confirmed, as the tick's first was after the poll.
        Rollback_ReportConfirmedFrames();
        if (!Rollback_SimulateFrame()) return;
    }
}

} // namespace

void Rollback_AfterSessionCall(RollbackError answer) {
    const bool lost = answer == RollbackError::GeneralFailure;
    if (lost) Rollback_Globals().leaveRequested = 1;
    Rollback_RethrowListenerError();
    if (lost) ReportRuntimeError("Rollback state could not be restored, leaving the session");
}

bool Rollback_SyncOnFrame() {
    RollbackGlobals& globals = Rollback_Globals();
    if (globals.session == nullptr) return false;
    const bool synced = globals.session->SyncOnFrame() == RollbackError::Ok;
    globals.syncOnFramePending = synced ? 0 : 1;
    return synced;
}

void Rollback_EndSession() {
    OutputConsole->Output("Resetting the game state\n");
    RollbackGlobals& globals = Rollback_Globals();
    globals.session.reset();
    globals.setupClosed = 0;
    globals.leaveRequested = 0;
    globals.gameRunning = 0;
    globals.numPlayers = 0;
    globals.playerObjects.clear();
    globals.disconnectedObjects.clear();
    globals.playerInfo.clear();
    globals.localPlayerId = -1;
    globals.syncTest = 0;
    globals.syncOnFramePending = 0;
    globals.timeSyncWaitUntil = 0;
    globals.currentFrame = 0;
    globals.confirmedReported = -1;
    Rollback_SetEvent(0, nullptr);
    Rollback_ForgetListenerError();
    if (const RollbackFrameSteps* steps = RollbackHooks_Get().frameSteps; steps != nullptr)
        steps->setFrameDriver(nullptr);
    Run_SetRollbackActive(0);
    Rollback_ResetInputs();
}

void Rollback_FrameDriver(void* context) {
    RollbackGlobals& globals = Rollback_Globals();
    if (globals.leaveRequested != 0) {
        Rollback_EndSession();
        return;
    }
    const RollbackFrameSteps* steps = RollbackHooks_Get().frameSteps;
    if (globals.session == nullptr || steps == nullptr) return;
    steps->frameStart();
    Rollback_AfterSessionCall(globals.session->Poll());
    Rollback_ReportConfirmedFrames();
    if (globals.timeSyncWaitUntil > 0) {
        if (Timing_Time() < globals.timeSyncWaitUntil) {
            steps->gcPhase();
            return;
        }
        globals.timeSyncWaitUntil = 0;
    }
    steps->ioUpdate();
    DriverStep(globals, *steps, context);
    {
        DrawRandomScope drawStream;
        ManagedReadOnlyScope readOnly;
        steps->drawPhase();
    }
    steps->gcPhase();
}

bool Rollback_SimulateFrame() {
    RollbackGlobals& globals = Rollback_Globals();
    const RollbackFrameSteps* steps = RollbackHooks_Get().frameSteps;
    if (globals.session == nullptr || steps == nullptr) return false;
    RollbackSession& session = *globals.session;
    InputBuffer& inputs = Rollback_GetFrameInputs();
    int32_t disconnected = 0;
    const RollbackError synced = session.SyncInput(inputs.data(), inputs.size, &disconnected);
    Rollback_AfterSessionCall(synced);
    if (synced != RollbackError::Ok) return false;
    Rollback_SplitFrameInputs();
    Rollback_RemoveFlaggedPlayers(disconnected);
    Rollback_DestroyDisconnectedObjects();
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
    Rollback_AfterSessionCall(session.AdvanceFrame());
    return true;
}
