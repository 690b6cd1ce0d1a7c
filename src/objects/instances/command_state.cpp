/*
 * Holds the command layer's counters and run flags in one file-local record, reached only through
 * the accessors below. No locking is done here.
 */
#include "objects/instances/command_state.h"

namespace {

struct CommandState {
    int32_t destroyedCount = 0;
    int32_t deferredCount = 0;
    bool gameEndRunning = false;
    bool debuggerRestarting = false;
};

CommandState g_commands;

} // namespace

int32_t Commands_DestroyedCount() { return g_commands.destroyedCount; }
int32_t Commands_DeferredCount() { return g_commands.deferredCount; }
void Commands_CountDestroyed() { ++g_commands.destroyedCount; }
void Commands_CountDeferred() { ++g_commands.deferredCount; }

void Commands_UncountDeferred() {
    // Stops at 0, so an unmatched call cannot make the count negative.
    if (g_commands.deferredCount > 0) --g_commands.deferredCount;
}
void Commands_TakeDestroyedCount() { g_commands.destroyedCount = 0; }

bool Commands_GameEndRunning() { return g_commands.gameEndRunning; }
void Commands_SetGameEndRunning(bool running) { g_commands.gameEndRunning = running; }

bool Commands_DebuggerRestarting() { return g_commands.debuggerRestarting; }
void Commands_SetDebuggerRestarting(bool restarting) { g_commands.debuggerRestarting = restarting; }

// Replaces the whole record, so a field added with a default initialiser is reset too.
void Commands_ResetState() { g_commands = CommandState{}; }
