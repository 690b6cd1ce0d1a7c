/*
 * Restarts the game for the debugger through a shared flag: ordering sets it, and re-arming acts
 * only while it is set, then clears it.
 */
#include "debugger/control/debugger_restart.h"

#include "objects/instances/command_state.h"
#include "objects/instances/room_commands.h"
#include "script/vm/breakpoints.h"

void Debugger_OrderRestart() {
    Commands_SetDebuggerRestarting(true);
    Command_GameRestart();
}

void Debugger_RearmOnRestart() {
    if (!Commands_DebuggerRestarting()) return;
    BreakpointsSuspended = false;
    Breakpoints_Arm();
    Commands_SetDebuggerRestarting(false);
}
