/*
 * Keeps the one global run record and thin accessors to it, as plain fields without a lock.
 */
#include "foundation/run/run_state.h"

RunStatus g_Run;

void Run_SetGameRunning(bool running) { g_Run.GameRunning = running; }
// Any non-zero value counts as active, so setting 5 reads back as 1.
void Run_SetRollbackActive(int32_t active) { g_Run.RollbackRunning = active != 0; }
int32_t Run_IsRollbackActive() { return g_Run.RollbackRunning ? 1 : 0; }
void Run_SetCurrentFrame(int64_t frame) { g_Run.CurrentFrame = frame; }
int64_t Run_GetCurrentFrame() { return g_Run.CurrentFrame; }
void Run_SetConfirmedFrame(int64_t frame) { g_Run.ConfirmedFrame = frame; }
int64_t Run_GetConfirmedFrame() { return g_Run.ConfirmedFrame; }

// ExitCode, RestartFlag and FatalErrorFlag are left alone here because they must survive into the
// next pass.
void RunStatus_ResetPass() {
    g_Run.GameRunning = false;
    g_Run.RunState = RunLoopState::Stopped;
    g_Run.PendingRoom = ROOM_NONE;
    g_Run.RollbackRunning = false;
    g_Run.ManagedReadOnly = 0;
    g_Run.ManagedObjectChecks = false;
    g_Run.CurrentFrame = 0;
    g_Run.ConfirmedFrame = -1;
}
