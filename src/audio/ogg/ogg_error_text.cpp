/*
 * Passes formatted messages from a worker thread to the console through one fixed text, which both
 * methods touch under the caller's lock.
 */
#include "audio/ogg/ogg_error_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/run/mutex.h"
#include "foundation/text/console.h"

void OggErrorText::Append(Mutex* lock, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    MutexGuard hold(lock);
    const size_t used = std::strlen(text);
    // One byte stays free for the terminator strncat adds: after 2,000 characters, 47 more fit.
    const size_t room = sizeof text - 1 - used;
    std::strncat(text, line, room);
    pending = true;
}

void OggErrorText::Print(Mutex* lock, int32_t index) {
    char copy[sizeof text];
    {
        // Copied out first, so the console is written with the lock released.
        MutexGuard hold(lock);
        if (!pending) return;
        std::memcpy(copy, text, sizeof copy);
        text[0] = '\0';
        pending = false;
    }
    OutputConsole->Output("ThreadIndex:(%d): ", index);
    OutputConsole->Output("%s", copy);
}
