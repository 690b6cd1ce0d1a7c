#include "game/frame/room_change.h"

#include "debugger/control/debugger_restart.h"
#include "foundation/run/run_state.h"
#include "game/frame/room_lifecycle.h"
#include "game/start/game_start.h"
#include "system/input/gamepad_table.h"

bool Run_HandleRoomChange() {
    int32_t pending = g_Run.PendingRoom;
    if (pending == ROOM_NONE) return false;
    // Any other negative value names no room: it ends the game rather than stopping every step
    // for as long as it stays.
    if (pending == ROOM_GAME_END || pending == ROOM_EXIT || (pending < ROOM_NONE && pending != ROOM_RESTART)) {
        g_Run.RunState = RunLoopState::Stopped;
        return true;
    }
    if (pending == ROOM_RESTART) {
        Run_GameEnd();
        Debugger_RearmOnRestart();
        // The new game hears of the pads already there.
        GamePad_Discover();
        // The restart starts the first room, as a fresh start does.
        g_Run.PendingRoom = ROOM_NONE;
        Run_GameStart();
        return false;
    }
    SwitchRoom(pending);
    return false;
}
