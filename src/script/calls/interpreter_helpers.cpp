/*
 * Thin wrappers over the C library, the output console and the memory manager.
 */
#include "script/calls/interpreter_helpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"

size_t StrLenBounded(const char* text, size_t limit) { return strnlen(text, limit); }

void Extension_Printf(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // Passed as an argument to "%s", so a percent sign in the finished text is not read as a
    // format.
    OutputConsole->Output("%s", text);
}

void Code_FreeBlock(void* pointer) { MemoryManager_Free(pointer); }
