#include "objects/room_commands.h"

#include "foundation/console.h"
#include "foundation/run_state.h"
#include "rooms/room_table.h"
#include "script/errors/runtime_error.h"

// The game-end code list of the package and its guard against running twice join with the rest
// of the command layer.
void Command_GameEnd() { g_Run.PendingRoom = ROOM_GAME_END; }

// The transition kind that a room change also resets joins with the transitions.
void Command_RoomGoto(int32_t roomIndex) {
    if (g_Run.PendingRoom == ROOM_EXIT || g_Run.PendingRoom == ROOM_GAME_END) {
        OutputConsole->Output("Unable to change room when exiting the game\n");
        return;
    }
    g_Run.PendingRoom = roomIndex;
    if (!Room_Exists(roomIndex)) {
        g_Run.PendingRoom = ROOM_EXIT;
        ReportRuntimeError("Unexisting room number: %d", roomIndex);
    }
}
