/*
 * Formats a loader failure into a 1024-byte buffer, truncating longer text, and writes it to the
 * error console.
 */
#include "game/load_error.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/console.h"

void Game_ReportLoadError(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ErrorConsole->Output("%s", text);
}
