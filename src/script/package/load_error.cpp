/*
 * Formats load errors for the console and ends the process after a fatal one, unless an installed
 * hook takes the place of the exit.
 */
#include "script/package/load_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "foundation/run/fatal_exit.h"
#include "foundation/text/console.h"

namespace {

LoadErrorExitHook g_exitHook = nullptr;

} // namespace

void Game_ReportLoadError(const char* format, ...) {
    // Longer messages are cut to 1023 characters and the NUL.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Passed as an argument, so percent signs in names from the package are not read as formats.
    ErrorConsole->Output("%s", text);
    Console_EchoError(text);
}

void Game_ExitAfterLoadError(int code) {
    if (g_exitHook != nullptr) {
        g_exitHook(code);
        return;
    }
    Process_FatalExit(code);
}

void Game_SetLoadErrorExitHook(LoadErrorExitHook hook) { g_exitHook = hook; }
