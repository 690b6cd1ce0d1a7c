#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rollback/core/session.h"

// How a rollback session is started: one routine for every kind the game side starts, given what
// the kind needs.

enum class RollbackSessionKind : int32_t {
    // All players on this machine, every frame simulated twice and compared.
    SyncTest,
    // The only player, on this machine.
    OnePlayer,
    // Two to four players, each on a machine of its own, talking to each other directly.
    Direct,
    // No player here: the game follows a host and replays the frames it confirms.
    Spectating,
    // Through a relay server, which gives the room's size and this machine's index.
    Relay,
};

// One player of a direct session: its number (1 to numPlayers), where its machine listens (a
// dotted quad or a host name, and a port), and whether it is this machine's.
struct RollbackSetupPlayer {
    int32_t number = 0;
    std::string address = "127.0.0.1";
    uint16_t port = 0;
    bool local = false;
};

struct RollbackSessionSetup {
    RollbackSessionKind kind = RollbackSessionKind::SyncTest;
    int32_t numPlayers = 1;
    int32_t inputSize = 0; // bytes of one player's input block
    std::string gameName = "debug";
    // Direct and Spectating: the port this machine's socket is bound to (0: any free one).
    uint16_t localPort = 0;
    // Direct: every player, this machine's marked local.
    std::vector<RollbackSetupPlayer> players{};
    // Direct: the spectators following this machine (their address and port; up to 32).
    std::vector<RollbackSetupPlayer> spectators{};
    // Direct: the input delay of this machine's player, in frames.
    int32_t frameDelay = 0;
    // Spectating: the host followed.
    std::string hostAddress{};
    uint16_t hostPort = 0;
    // Relay: the session value the relay routes by, the relay (a dotted quad or a host name, and
    // a port), the user value and the user token (a UUID text; empty sends none).
    uint32_t sessionValue = 0;
    std::string relayAddress{};
    uint16_t relayPort = 0;
    uint64_t userValue = 0;
    std::string userToken{};
};

// Makes `RollbackGlobals.session` (ending the one before) on the game's listener and adds the
// players; every player gets a record ("player N", the guest flag on all but player 0). A sync test
// or a one-player session makes this machine player 0, the others (in a sync test) remote. A direct
// session adds each player of `players` with its address, this machine's player (its index is
// localPlayerId) with `frameDelay`, then its spectators; a spectator has no player of its own (localPlayerId -1), so
// the driver simulates without local input. A sync test and a direct session turn rollback-active
// on (a sync test also takes the game's random-input setting); a one-player session and a
// spectator, whose frames never roll back, leave it off. The listener re-simulates frames with
// `Rollback_SimulateFrame`. `numPlayers`, `syncTest` and `localPlayerId` follow the setup. The
// answer is the session's (InvalidRequest for fewer than one player, and for a direct setup whose
// players are not numbers 1 to numPlayers once each with one local, or one of whose addresses
// does not parse): when it cannot start, the session before is gone, no records are made and nothing else
// changes.
//
// A relay session (`Rollback_StartRelaySession`) has no players yet: it ignores `numPlayers`.
RollbackError Rollback_StartSession(const RollbackSessionSetup& setup);

// The relay kind: the session made towards the relay, rollback-active on, no players and no local
// player until the relay's placement (RelayConnected), which makes every room player's record. A
// token that is not a UUID answers InvalidUserToken and makes no session (the game asked for one
// it would not get).
RollbackError Rollback_StartRelaySession(const RollbackSessionSetup& setup);
