#pragma once

#include <cstdint>
#include <cstdio>

// Plain file access by UTF-8 path, outside the area rules (file_areas.h applies them first).
// Directories never count as files here, opening never waits on a pipe, and nothing opened here
// is handed on to programs the engine starts.

FILE* OpenFileUtf8(const char* path, const char* mode);
bool FileExistsUtf8(const char* path);
// The file's size in bytes (at most the largest 32-bit value), or -1 when it cannot be opened.
int32_t FileSizeUtf8(const char* path);

// The whole file as a new block of the memory manager with a NUL after it, and its size in
// `outSize` when asked; null when it cannot be read (or holds 2 GiB or more).
uint8_t* LoadFileUtf8(const char* path, int32_t* outSize);

// Writes the bytes to the path as they are, repeating until all are written or a write writes
// nothing. A file that cannot be opened is reported through perror("_WriteFile"). True only when
// every byte was written.
bool _WriteFile(const char* path, const void* data, int32_t length);
