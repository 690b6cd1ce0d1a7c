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
};

struct RollbackSessionSetup {
    RollbackSessionKind kind = RollbackSessionKind::SyncTest;
    int32_t numPlayers = 1;
    int32_t inputSize = 0; // bytes of one player's input block
    std::string gameName = "debug";
};

// Makes `RollbackGlobals.session` (ending the one before) on the game's listener and adds the
// players: this machine is player 0; every player gets a record ("player N", the guest flag on all
// but player 0) and goes to the backend, player 0 as local and the others as remote. A sync test
// also takes the game's random-input setting and turns rollback-active on; a one-player session
// leaves both alone. The listener re-simulates frames with `Rollback_SimulateFrame`. `numPlayers`, `syncTest` and `localPlayerId` follow the setup. The answer is
// the session's (InvalidRequest for fewer than one player, with nothing made): when it cannot
// start, the session before is gone, no records are made and nothing else changes.
RollbackError Rollback_StartSession(const RollbackSessionSetup& setup);
