#include "game/game_start.h"

#include "debugger/debugger_state.h"
#include "foundation/console.h"
#include "foundation/timing.h"
#include "game/frame_body.h"
#include "game/frame_tick.h"
#include "rooms/room_table.h"
#include "game/process_messages.h"
#include "foundation/run_state.h"
#include "game/startup.h"
#include "objects/object_event_lists.h"

namespace {

int32_t FirstRoom() { return Room_First(); }

} // namespace

int32_t Run_ChooseStartRoom(int32_t pending, int32_t firstRoom) {
    if (pending == ROOM_NONE || pending == ROOM_RESTART) return firstRoom;
    return pending >= 0 ? pending : -1;
}

void Run_GameStart() {
    Object_BuildEventLists();
    if (DebuggerExpected) return;
    int32_t room = Run_ChooseStartRoom(g_Run.PendingRoom, FirstRoom());
    // Starting a room answers the request. Without one (a game that asked to end or exit before it
    // started) the request stays for the first frame to act on.
    if (room >= 0) g_Run.PendingRoom = ROOM_NONE;
}

void Run_GameEnd() {}

void Run_Start() {
    if (g_Run.RunState != 1) {
        g_Run.RunState = 1;
        Run_SetGameRunning(true);
        Run_GameStart();
    }
    DebuggerPaused = false;
    Run_StartClocks();
    ProcessMessages();
    ErrorConsole->Output("**********************************.\n");
    ErrorConsole->Output("Entering main loop.\n");
    ErrorConsole->Output("**********************************.\n");
    Pacing.FrameTimeBase = Timing_Time();
    if (DebuggerExpected) {
        DebuggerPaused = true;
        ErrorConsole->Output("...Waiting for debugger to connect...\n");
    }
}
