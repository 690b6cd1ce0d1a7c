// How a game starts a session through a relay server.
#include <memory>

#include "foundation/run/run_state.h"
#include "rollback/confirmed_frames.h"
#include "rollback/frame_driver.h"
#include "rollback/rollback_globals.h"
#include "rollback/session_listener.h"
#include "rollback/start/session_start.h"

RollbackError Rollback_StartRelaySession(const RollbackSessionSetup& setup) {
    RollbackGlobals& globals = Rollback_Globals();
    globals.session.reset();
    auto session = std::make_unique<RollbackSession>();
    const char* token = setup.userToken.empty() ? nullptr : setup.userToken.c_str();
    const RollbackError made =
        session->StartRelaySession(Rollback_GetSessionListener(), setup.gameName.c_str(), setup.inputSize,
                                   setup.sessionValue, setup.relayAddress.c_str(), setup.relayPort, setup.userValue, token);
    if (made != RollbackError::Ok) return made;
    Run_SetRollbackActive(1);
    globals.session = std::move(session);
    Rollback_KeepStatesForObserver();
    globals.simulateFrame = Rollback_SimulateFrame;
    // The relay says how many play and which of them is this machine.
    globals.numPlayers = 0;
    globals.syncTest = 0;
    globals.localPlayerId = -1;
    return RollbackError::Ok;
}
