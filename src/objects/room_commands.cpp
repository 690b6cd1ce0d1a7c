#include "objects/room_commands.h"

#include "foundation/run_state.h"

// The game-end code list of the package and its guard against running twice join with the rest
// of the command layer.
void Command_GameEnd() { g_Run.PendingRoom = ROOM_GAME_END; }
