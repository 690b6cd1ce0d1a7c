/*
 * Turns a session setup into the session held in the rollback globals. Rollback_StartSession
 * passes relay setups on, ends the previous session, has PlayersOf build the player records and
 * lets CreateBackend choose the backend call for the kind. The new session stays in a local
 * pointer until the backend answers Ok; only then are the globals filled and the players added. A
 * refused start therefore leaves no session behind, neither the old one nor a half-made one.
 */
#include "rollback/confirmed_frames.h"
#include "rollback/start/session_start.h"

#include <memory>

#include "foundation/run/run_state.h"
#include "rollback/frame_driver.h"
#include "rollback/net/parse_address.h"
#include "rollback/player_info.h"
#include "rollback/rollback_globals.h"
#include "rollback/session_events.h"
#include "rollback/session_listener.h"

namespace {

// A player's record for the backend: its kind, number and address.
struct StartPlayer {
    PlayerRecord record;
    bool local;
};

// The players of a direct setup in backend form, then its spectators: numbers 1 to numPlayers once
// each, exactly one local, every address parsed; false otherwise.
bool DirectPlayers(const RollbackSessionSetup& setup, std::vector<StartPlayer>* out) {
    // With as many entries as numPlayers, numbers in range and no repeats, each number must occur
    // exactly once. For two players, numbers 1 and 1 fail at the second entry, and 1 and 3 fail
    // the range test.
    if (static_cast<int32_t>(setup.players.size()) != setup.numPlayers) return false;
    // The cast relies on the caller having refused counts below 1.
    std::vector<bool> seen(static_cast<size_t>(setup.numPlayers), false);
    int32_t locals = 0;
    for (const RollbackSetupPlayer& player : setup.players) {
        if (player.number < 1 || player.number > setup.numPlayers || seen[static_cast<size_t>(player.number - 1)])
            return false;
        seen[static_cast<size_t>(player.number - 1)] = true;
        uint32_t ip = 0;
        // A local player's address is not parsed; its record keeps ip 0.
        if (!player.local && !ParseAddress(player.address.c_str(), &ip)) return false;
        locals += player.local ? 1 : 0;
        out->push_back({{player.local ? PlayerType::Local : PlayerType::Remote, player.number, ip, player.port}, player.local});
    }
    if (locals != 1) return false;
    for (const RollbackSetupPlayer& spectator : setup.spectators) {
        uint32_t ip = 0;
        if (!ParseAddress(spectator.address.c_str(), &ip)) return false;
        // Spectators carry number 0, outside the players' range, and are never local, so they
        // cannot set localPlayerId later.
        out->push_back({{PlayerType::Spectator, 0, ip, spectator.port}, false});
    }
    return true;
}

// The players' records the backend gets: a direct setup's own, else this machine as player 1 and
// the others (a sync test's) remote.
std::vector<StartPlayer> PlayersOf(const RollbackSessionSetup& setup) {
    std::vector<StartPlayer> players;
    if (setup.kind == RollbackSessionKind::Direct) {
        // A failure may come after some records were pushed, so they are dropped. An empty list
        // then means a bad setup without doubt, since a good one holds at least its local player.
        if (!DirectPlayers(setup, &players)) players.clear();
        return players;
    }
    if (setup.kind == RollbackSessionKind::Spectating) return players;
    // Three players give number 1 local and numbers 2 and 3 remote, all with address and port 0.
    for (int32_t i = 0; i < setup.numPlayers; ++i)
        players.push_back({{i == 0 ? PlayerType::Local : PlayerType::Remote, i + 1, 0, 0}, i == 0});
    return players;
}

// Only makes the backend; adding the players is left to Rollback_StartSession, after an Ok answer.
RollbackError CreateBackend(RollbackSession* session, const RollbackSessionSetup& setup) {
    SessionListener* listener = Rollback_GetSessionListener();
    const char* game = setup.gameName.c_str();
    switch (setup.kind) {
    case RollbackSessionKind::SyncTest:
        return session->StartSyncTest(listener, game, setup.numPlayers, setup.inputSize);
    case RollbackSessionKind::OnePlayer:
        // A one-player setup of several players would need their addresses.
        if (setup.numPlayers != 1) return RollbackError::Unsupported;
        return session->StartSession(listener, game, 1, setup.inputSize, 0, 0);
    case RollbackSessionKind::Direct:
        if (setup.numPlayers < 2) return RollbackError::InvalidRequest;
        return session->StartSession(listener, game, setup.numPlayers, setup.inputSize, setup.localPort, 0);
    case RollbackSessionKind::Spectating:
        return session->StartSpectating(listener, game, setup.numPlayers, setup.inputSize, setup.localPort,
                                        setup.hostAddress.c_str(), setup.hostPort);
    case RollbackSessionKind::Relay: // Rollback_StartRelaySession's, never here
        break;
    }
    return RollbackError::InvalidRequest;
}

} // namespace

RollbackError Rollback_StartSession(const RollbackSessionSetup& setup) {
    if (setup.kind == RollbackSessionKind::Relay) return Rollback_StartRelaySession(setup);
    if (setup.numPlayers < 1) return RollbackError::InvalidRequest;
    RollbackGlobals& globals = Rollback_Globals();
    // The old session ends before the new setup is checked further, so a refusal from here on
    // leaves none. The two returns above keep it or leave the matter to the relay start.
    globals.session.reset();
    const std::vector<StartPlayer> players = PlayersOf(setup);
    if (setup.kind == RollbackSessionKind::Direct && players.empty()) return RollbackError::InvalidRequest;
    Rollback_NameSessionMembers();
    auto session = std::make_unique<RollbackSession>();
    // On failure the local pointer destroys the new session and the globals never see it.
    const RollbackError made = CreateBackend(session.get(), setup);
    if (made != RollbackError::Ok) return made;
    const bool syncTest = setup.kind == RollbackSessionKind::SyncTest;
    if (syncTest) session->SetRandomInput(globals.useRandomInput != 0);
    if (syncTest || setup.kind == RollbackSessionKind::Direct) Run_SetRollbackActive(1);
    globals.session = std::move(session);
    Rollback_KeepStatesForObserver();
    globals.simulateFrame = Rollback_SimulateFrame;
    globals.numPlayers = setup.numPlayers;
    globals.syncTest = syncTest ? 1 : 0;
    globals.localPlayerId = -1;
    // Player records are indexed from 0, while the backend's player numbers start at 1.
    for (int32_t i = 0; i < setup.numPlayers; ++i) Rollback_AddPlayerInfo(i, i != 0);
    // Spectating has an empty list here, so localPlayerId stays -1.
    for (const StartPlayer& player : players) {
        int32_t handle = -1;
        globals.session->AddPlayer(&player.record, &handle);
        if (!player.local) continue;
        // Number 2 in a direct session becomes index 1.
        globals.localPlayerId = player.record.player_num - 1;
        // The delay needs the handle AddPlayer has just filled in, so it cannot be set earlier.
        if (setup.kind == RollbackSessionKind::Direct) globals.session->SetFrameDelay(handle, setup.frameDelay);
    }
    return RollbackError::Ok;
}
