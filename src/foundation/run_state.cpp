#include "foundation/run_state.h"

RunStatus g_Run;

void Run_SetGameRunning(bool running) { g_Run.GameRunning = running; }

void RunStatus_ResetPass() {
    g_Run.GameRunning = false;
    g_Run.RunState = 0;
    g_Run.PendingRoom = ROOM_NONE;
    g_Run.RollbackRunning = false;
    g_Run.ManagedReadOnly = 0;
}
