/*
 * Holds the one run-status record that the accessors here read and write, and the step that clears
 * five of its fields.
 */
#include "foundation/run_state.h"

RunStatus g_Run;

void Run_SetGameRunning(bool running) { g_Run.GameRunning = running; }
void Run_SetRollbackActive(int32_t active) { g_Run.RollbackRunning = active != 0; }
int32_t Run_IsRollbackActive() { return g_Run.RollbackRunning ? 1 : 0; }

void RunStatus_ResetPass() {
    g_Run.GameRunning = false;
    g_Run.RunState = 0;
    g_Run.PendingRoom = ROOM_NONE;
    g_Run.RollbackRunning = false;
    g_Run.ManagedReadOnly = 0;
}
