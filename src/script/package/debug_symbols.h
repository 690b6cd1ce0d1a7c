#pragma once

#include <cstdint>

// The debug-symbol file beside the package: the package's name with the extension ".cvdebug",
// in the same container ("FORM", length, chunks). Its chunks:
//   DBGI  u32 n; n i32 debug-record indexes by code index; u32 m; m u32 offsets (from the start
//         of the file) of the debug records, 0 for none. A record is a u32 word count w and w
//         words.
//   SCPT  u32 count; count u32 offsets by code index, each of a u32 offset of the code's source
//         text (NUL-terminated); 0 at either step means no text.
//   INST  u32 count, then per placed instance with creation code a u32 offset (from the start of
//         the file) of its NUL-terminated name, 0 for none; read by the debugger.
// Other tags are ignored. The file is optional: when it is missing nothing happens, and a file
// whose tables point outside it is ignored as a whole with a line on the error console, so that
// nothing reads outside it later.

// The debug-symbol path of a package path: the file name's extension (from its last '.') is
// replaced by ".cvdebug", or ".cvdebug" is appended when the file name has none. Dots in folder
// names are left alone. A new text of the memory manager; null for a null or empty path.
char* DebugSymbols_PathFor(const char* packagePath);

// Reads the debug-symbol file beside the package when it exists in the bundle area. True when a
// file was read and kept.
bool LoadDebugChunks(const char* packagePath);

// Takes a file read whole: its size must equal its "FORM" length + 8, or nothing is kept. The
// chunks are walked like the package's ("Process Chunk: %s   %d\n" on the debug console). When
// `owned`, the block is the memory manager's and is freed with the symbols (also when refused).
bool DebugSymbols_Read(uint8_t* file, uint32_t size, bool owned);

// The debug record of a code index: null unless 0 <= index < n, 0 <= map[index] < m and the
// record's offset is not 0; else the record (its word count, then the words).
const uint8_t* DebugInfo_ForCode(int32_t index);

// Whether the file has an SCPT chunk, and the source text of a code index through it: null for
// an index past the table or an offset of 0 at either step.
bool DebugSymbols_HasSources();
const char* DebugSymbols_SourceText(int32_t index);

// The INST chunk: its count and the entries after it (null when absent).
const uint8_t* DebugSymbols_Instances(uint32_t* count);
// The n-th instance name of the INST chunk; null past the count, for an entry or a name outside
// the file (a count larger than the chunk is not trusted) or without its NUL, and for offset 0.
const char* DebugSymbols_InstanceName(uint32_t n);

// The kept file's bytes as they were read (its size in `size`); null and 0 when none is kept.
const uint8_t* DebugSymbols_File(uint32_t* size);

// True when the pointer lies inside the kept file: code buffers never free memory there.
bool DebugSymbols_Contains(const void* pointer);

// Forgets the file, freeing it when it was owned.
void DebugSymbols_Free();
