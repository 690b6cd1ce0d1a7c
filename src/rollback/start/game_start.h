#pragma once

#include <cstdint>

class CVObjectBase;

// How a game's scripts start a rollback session. Both calls close the setup, lock the random seed
// and turn on the managed-object checks of variable writes; these stay however the call ends.

// Starts a local sync test of `players` (1 to 4) or, without the sync test, a one-player session,
// under the game name of the command line, with the default inputs when the game defined none; the
// frame driver then runs the game's frames. `caller` (the calling instance, or null) only draws a
// warning when it is not managed. A player count outside 1 to 4 and a session of several players
// outside the sync test (networked play is not started from scripts) are runtime errors.
void Rollback_CreateGame(CVObjectBase* caller, int32_t players, bool syncTest);
// Asks a waiting session to start its game (dropped without a session or once the game runs; the
// local sessions answer that they cannot).
void Rollback_StartGame();
// Joining another machine's game is not started from scripts: the setup closes as for a created
// game and a warning is printed; no session is made.
void Rollback_JoinGame();
