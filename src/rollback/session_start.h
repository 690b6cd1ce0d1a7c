#pragma once

#include <cstdint>
#include <string>

#include "rollback/core/session.h"

// How a rollback session is started: one routine for every kind the game side starts, given what
// the kind needs.

enum class RollbackSessionKind : int32_t {
    // All players on this machine, every frame simulated twice and compared.
    SyncTest,
    // The only player, on this machine.
    OnePlayer,
    // Through a relay server, which gives the room's size and this machine's index.
    Relay,
};

struct RollbackSessionSetup {
    RollbackSessionKind kind = RollbackSessionKind::SyncTest;
    int32_t numPlayers = 1;
    int32_t inputSize = 0; // bytes of one player's input block
    std::string gameName = "debug";
    // Relay: the session value the relay routes by, the relay (a dotted quad or a host name, and
    // a port), the user value and the user token (a UUID text; empty sends none).
    uint32_t sessionValue = 0;
    std::string relayAddress{};
    uint16_t relayPort = 0;
    uint64_t userValue = 0;
    std::string userToken{};
};

// Makes `RollbackGlobals.session` (ending the one before) on the game's listener and adds the
// players: this machine is player 0; every player gets a record ("player N", the guest flag on all
// but player 0) and goes to the backend, player 0 as local and the others as remote. A sync test
// also takes the game's random-input setting and turns rollback-active on; a one-player session
// leaves both alone. The listener re-simulates frames with `Rollback_SimulateFrame`. `numPlayers`, `syncTest` and `localPlayerId` follow the setup. The answer is
// the session's (InvalidRequest for fewer than one player, with nothing made): when it cannot
// start, the session before is gone, no records are made and nothing else changes.
//
// A relay session (`Rollback_StartRelaySession`) has no players yet: it ignores `numPlayers`.
RollbackError Rollback_StartSession(const RollbackSessionSetup& setup);

// The relay kind: the session made towards the relay, rollback-active on, no players and no local
// player until the relay's placement (RelayConnected), which makes every room player's record. A
// token that is not a UUID answers InvalidUserToken and makes no session (the game asked for one
// it would not get).
RollbackError Rollback_StartRelaySession(const RollbackSessionSetup& setup);
