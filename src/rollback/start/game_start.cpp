/*
 * Turns the script calls that create, start or join a rollback game into work on the shared
 * rollback globals. Creating checks the player count, settles the input definitions and hands a
 * setup to Rollback_StartSession; the frame driver goes in only once that succeeds. Starting acts
 * on the session that creation left in the globals, so it has to come later. Failures reach the
 * script as runtime errors, not return values.
 */
#include "rollback/start/game_start.h"

#include "foundation/random_well512.h"
#include "foundation/run/run_state.h"
#include "foundation/text/console.h"
#include "objects/instances/instance.h"
#include "rollback/frame_driver.h"
#include "rollback/game_name.h"
#include "rollback/input_definitions.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_hooks.h"
#include "rollback/session_events.h"
#include "rollback/start/rollback_test_seam.h"
#include "rollback/start/session_start.h"
#include "script/errors/runtime_error.h"

namespace {

// Runs before the argument checks of its callers, so a rejected player count leaves these switches
// on too.
void CloseSetup() {
    g_Run.ManagedObjectChecks = true;
    Rollback_Globals().setupClosed = 1;
    SeedReadOnly = true;
}

// A session of the kind asked for, with the frame driver in place of the frame body once it runs.
void StartAndDrive(RollbackSessionKind kind, int32_t players) {
    RollbackSessionSetup setup;
    setup.kind = kind;
    setup.numPlayers = players;
    setup.inputSize = Rollback_GetInputSize();
    setup.gameName = Rollback_GameName();
    // Networked sessions are not started from scripts; only a test program's seam makes one.
    if (const RollbackTestSeam* seam = RollbackTestSeam_Get(); seam != nullptr && seam->overrideSetup != nullptr)
        seam->overrideSetup(&setup);
    // The seam may have changed the kind and the player count, so the session can differ from this
    // function's arguments.
    const RollbackError started = Rollback_StartSession(setup);
    if (started != RollbackError::Ok) {
        ReportRuntimeError("rollback_create_game could not start the session (error %d)", static_cast<int32_t>(started));
        return;
    }
    // Reached only with a session made: after a failed start the driver is left as it was.
    if (const RollbackFrameSteps* steps = RollbackHooks_Get().frameSteps; steps != nullptr)
        steps->setFrameDriver(Rollback_FrameDriver);
}

} // namespace

void Rollback_CreateGame(CVObjectBase* caller, int32_t players, bool syncTest) {
    CloseSetup();
    const CInstance* instance = Instance_From(caller);
    if (instance != nullptr && (instance->m_instanceFlags & INSTANCE_MANAGED) == 0)
        OutputConsole->Output("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
    RollbackGlobals& globals = Rollback_Globals();
    globals.numPlayers = players;
    if (players < 1 || players > 4) {
        ReportRuntimeError("rollback_create_game, number of players set to %d but must be in the range 1 to 4", players);
        return;
    }
    globals.syncTest = syncTest ? 1 : 0;
    // Must come before StartAndDrive, which reads the input size into the setup.
    if (globals.definitions.list.empty()) Rollback_InstallDefaultInputs();
    if (syncTest) {
        OutputConsole->Output("Starting in local synctest mode\n");
        if (globals.displayEvents != 0) Rollback_ShowMessage("%s", "Starting in local synctest mode");
        StartAndDrive(RollbackSessionKind::SyncTest, players);
        return;
    }
    // Without the sync test only a count of 1 starts; 2 to 4 pass the range check above and end in
    // the error below.
    if (players == 1) {
        StartAndDrive(RollbackSessionKind::OnePlayer, 1);
        return;
    }
    ReportRuntimeError("Multiplayer rollback is only supported in the sorelux target.");
}

void Rollback_StartGame() {
    RollbackGlobals& globals = Rollback_Globals();
    // A second call once the game runs does nothing, so scripts may repeat it.
    if (globals.session == nullptr || globals.gameRunning != 0) return;
    // The answer is dropped: the local sessions cannot be asked, and a networked one says later.
    Rollback_AfterSessionCall(globals.session->RequestStartGame());
}

void Rollback_JoinGame() {
    CloseSetup();
    OutputConsole->Output("Warning: You can only join multiplayer games in the sorelux target.\n");
}
