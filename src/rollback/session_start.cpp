/*
 * Starts a session from a setup record: a relay setup is passed on whole, the other kinds get
 * their backend here. The new session stays in a local pointer until its backend has started, then
 * moves into the globals, and the players are added to it last. The previous session is dropped
 * before the attempt, so a failed start leaves none.
 */
#include "rollback/session_start.h"

#include <memory>

#include "foundation/run/run_state.h"
#include "rollback/frame_driver.h"
#include "rollback/player_records.h"
#include "rollback/rollback_globals.h"
#include "rollback/session_listener.h"

namespace {

RollbackError CreateBackend(RollbackSession* session, const RollbackSessionSetup& setup) {
    SessionListener* listener = Rollback_GetSessionListener();
    const char* game = setup.gameName.c_str();
    if (setup.kind == RollbackSessionKind::SyncTest)
        return session->StartSyncTest(listener, game, setup.numPlayers, setup.inputSize);
    // A networked session needs every player's address, which this setup does not carry.
    if (setup.numPlayers != 1) return RollbackError::Unsupported;
    return session->StartSession(listener, game, setup.numPlayers, setup.inputSize, 0, 0);
}

} // namespace

RollbackError Rollback_StartSession(const RollbackSessionSetup& setup) {
    if (setup.kind == RollbackSessionKind::Relay) return Rollback_StartRelaySession(setup);
    // Checked before the reset, so a count of 0 or less leaves the present session in place.
    if (setup.numPlayers < 1) return RollbackError::InvalidRequest;
    RollbackGlobals& globals = Rollback_Globals();
    globals.session.reset();
    auto session = std::make_unique<RollbackSession>();
    const RollbackError made = CreateBackend(session.get(), setup);
    // Returning here destroys the local session before the globals' counts or the rollback-active
    // state are touched.
    if (made != RollbackError::Ok) return made;
    const bool syncTest = setup.kind == RollbackSessionKind::SyncTest;
    if (syncTest) {
        session->SetRandomInput(globals.useRandomInput != 0);
        Run_SetRollbackActive(1);
    }
    globals.session = std::move(session);
    globals.simulateFrame = Rollback_SimulateFrame;
    globals.numPlayers = setup.numPlayers;
    globals.syncTest = syncTest ? 1 : 0;
    globals.localPlayerId = 0;
    for (int32_t i = 0; i < setup.numPlayers; ++i) {
        Rollback_AddPlayerInfo(i, i != 0);
        // The second field counts from 1 while the index counts from 0: with two players, index 0
        // becomes a local player with 1 and index 1 a remote one with 2.
        const PlayerRecord player{i == 0 ? PlayerType::Local : PlayerType::Remote, i + 1, 0, 0};
        int32_t handle = -1;
        globals.session->AddPlayer(&player, &handle);
    }
    return RollbackError::Ok;
}
