#pragma once

#include <cstddef>

// Small services of the interpreter that the buffer code, the object layer and native extensions
// use.

// The index of the first NUL among the first `limit` bytes, or `limit` when there is none.
size_t StrLenBounded(const char* text, size_t limit);

// Formats into 1,024 bytes (a longer text is cut to 1,023) and prints it on the output console.
void Extension_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Frees a block of the memory manager by its pointer.
void Code_FreeBlock(void* pointer);
