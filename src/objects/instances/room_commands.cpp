#include "objects/instances/room_commands.h"

#include "foundation/debug_messages.h"
#include "foundation/run/run_state.h"
#include "foundation/text/console.h"
#include "objects/instances/command_state.h"
#include "objects/objects_hooks.h"
#include "rooms/room_names.h"
#include "rooms/room_table.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_execute.h"
#include "script/errors/runtime_error.h"
#include "script/gc/global_object.h"
#include "script/package/package_bytes.h"
#include "script/package/package_data.h"

namespace {

// The flag goes down and the list counts as run also when an entry's exception leaves the list.
class GameEndRun {
public:
    GameEndRun() { Commands_SetGameEndRunning(true); }
    ~GameEndRun() {
        g_Package.gmenCount = 0;
        Commands_SetGameEndRunning(false);
    }
    GameEndRun(const GameEndRun&) = delete;
    GameEndRun& operator=(const GameEndRun&) = delete;
};

void RunGameEndEntry(int32_t codeIndex) {
    struct Owned {
        CCode* code;
        ~Owned() { delete code; }
    } owned{new CCode(codeIndex, 0)};
    RValue result;
    RValue_InitUndefined(&result);
    Code_ExecuteChecked(GlobalObject, GlobalObject, owned.code, &result, false);
    RValue_SetUndefined(&result);
}

} // namespace

// The remote debugger's restart-in-progress guard joins with the debugger's restart; the transition
// kind that a room change also resets joins with the transitions.
void Command_GameEnd() {
    if (Commands_DebuggerRestarting()) return;
    {
        GameEndRun running;
        // The list is read by position: an entry that ends or reloads nothing changes it meanwhile,
        // and a count taken to 0 (a nested end) stops the walk.
        for (uint32_t i = 0; i < g_Package.gmenCount; ++i)
            RunGameEndEntry(static_cast<int32_t>(Package_ReadU32(g_Package.gmenList + 4 * i)));
    }
    g_Run.PendingRoom = ROOM_GAME_END;
}

void Command_GameRestart() {
    g_Run.PendingRoom = ROOM_RESTART;
    Debug_AddEngineMessage(DEBUG_MESSAGE_FLOW, "Game restarted");
}

void Command_RoomGoto(int32_t roomIndex) {
    if (g_Run.PendingRoom == ROOM_EXIT || g_Run.PendingRoom == ROOM_GAME_END) {
        OutputConsole->Output("Unable to change room when exiting the game\n");
        return;
    }
    const RunValueAccess* run = ObjectsHooks_Get().runValues;
    if (run != nullptr && run->clearTransition != nullptr) run->clearTransition();
    g_Run.PendingRoom = roomIndex;
    if (!Room_Exists(roomIndex)) {
        g_Run.PendingRoom = ROOM_EXIT;
        ReportRuntimeError("Unexisting room number: %d", roomIndex);
    }
}

void Command_RoomGotoNext() {
    const int32_t current = Room_CurrentIndex();
    if (current == Room_Last()) {
        ReportRuntimeError("Moving to next room after the last room.");
        g_Run.PendingRoom = ROOM_EXIT;
        return;
    }
    Command_RoomGoto(Room_Next(current));
}

void Command_RoomGotoPrevious() {
    const int32_t current = Room_CurrentIndex();
    if (current == Room_First()) {
        ReportRuntimeError("Moving to previous room before the first room.");
        g_Run.PendingRoom = ROOM_EXIT;
        return;
    }
    Command_RoomGoto(Room_Previous(current));
}

void Command_RoomRestart() { Command_RoomGoto(Room_CurrentIndex()); }
