#pragma once

#include <cstdint>

// A memory-backed file. Games never hold an open system file: opening reads the whole file into a
// grow buffer (buffer.h), reads, writes and seeks work on it, and a file opened for writing is
// written back whole, into the save area, when it is closed. Nothing reaches the disk before the
// close; a handle that is never closed writes nothing.
//
// The mode is searched for the letters "t", "r", "w", "a" and "+", fopen-style:
// - "r" or "a" read the file that is there, the save area's copy first and else the bundle's,
//   so a file the game has saved is the one it reads and appends to;
// - "w", "a" or "+" make the handle write back at close: "w" starts empty (an existing file is
//   replaced at close), "a" starts at the end of what was read, read-write modes keep the content;
// - "t" skips a UTF-8 byte-order mark at the start.
// Only "r" (without "w", "a" or "+") on a file found nowhere gives null.
//
// A handle belongs to one thread at a time.
struct MemFile;

MemFile* MemFile_Open(const char* name, const char* mode);
// A read-only handle over a copy of the bytes, in binary mode; nothing is ever stored.
MemFile* MemFile_OpenBytes(const void* bytes, int32_t size);
// Writes the file back when the mode asked for it (false when that failed), then frees the handle.
bool MemFile_Close(MemFile* file);
// Frees the handle without writing anything back.
void MemFile_Discard(MemFile* file);

// fread/fwrite-like transfers at the position; both answer bytes moved. Reads stop at the end;
// writes grow the file (a gap left by a seek past the end reads as zeros).
int32_t MemFile_Read(void* destination, int32_t elementSize, int32_t count, MemFile* file);
int32_t MemFile_Write(const void* source, int32_t elementSize, int32_t count, MemFile* file);
// The next byte; at or past the end the position still moves one further and the answer is 0xFF.
uint8_t MemFile_ReadByte(MemFile* file);
// Skips white space, then reads a decimal number as the C library does; answers the characters
// the number took (0, and a value of 0, when there is none).
int32_t MemFile_ReadReal(MemFile* file, double* value);
// Origin 0 from the start, 1 from the position (never below 0; past the end is allowed), 2 back
// from the end (within the file); other origins leave the position. Answers the position.
int32_t MemFile_Seek(MemFile* file, int32_t offset, int32_t origin);
int32_t MemFile_Tell(const MemFile* file);
bool MemFile_AtEnd(const MemFile* file);
// True at the end and on a CR or LF.
bool MemFile_AtLineEnd(const MemFile* file);
// Writes the text with every LF that has no CR before it written as CR LF; answers the bytes
// written.
int32_t MemFile_WriteTextCRLF(MemFile* file, const char* text);

// The whole content (followed by a NUL that is not part of it), its size, and the length that
// will be written back.
const uint8_t* MemFile_Data(const MemFile* file);
int32_t MemFile_Size(const MemFile* file);
int32_t MemFile_UsedSize(const MemFile* file);
bool MemFile_IsTextMode(const MemFile* file);
