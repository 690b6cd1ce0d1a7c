/*
 * Ends a pass of the run and sets up the next one if another package was requested. The two
 * shutdown steps hand script exceptions to HandleUnhandledException; PrepareGameChange turns the
 * requested path into a new command line.
 */
#include <cstdio>
#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "foundation/profiler.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/run_state.h"
#include "game/lifecycle.h"
#include "game/start/program_entry.h"
#include "game/start/startup.h"
#include "script/errors/runtime_error.h"
#include "script/errors/unhandled_exception.h"

void StopGame() {
    try {
        Run_SetGameRunning(false);
        CProfiler::DumpAtEnd();
    } catch (const CVVTLException& error) {
        HandleUnhandledException(error);
    }
}

void ShutdownSubsystems() {
    try {
        Lifecycle_Shutdown();
    } catch (const CVVTLException& error) {
        HandleUnhandledException(error);
    }
}

void PrepareGameChange() {
    char* next = g_CommandLine.exitPackage;
    if (next == nullptr) return;
    g_CommandLine.exitPackage = nullptr;
    g_Run.RestartFlag = true;
    g_Run.FatalErrorFlag = false;
    // The sizeof includes the terminator: "a.win" needs 5 + 9 = 14 bytes. The old text is freed
    // only after it has been copied.
    size_t bytes = std::strlen(next) + sizeof "-game \"\"";
    auto* line = static_cast<char*>(MEMORY_ALLOC(bytes));
    std::snprintf(line, bytes, "-game \"%s\"", next);
    MemoryManager_Free(next);
    ProgramEntry_SetCommandLine(line);
}
