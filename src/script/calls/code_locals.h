#pragma once

#include <cstdint>

// The names of every code entry's local variables, for the debugger: the block that follows the
// function entries of the package's FUNC chunk (header version 15 on). The block is
//   u32 count of code entries; per code entry: u32 local count k, u32 name offset, then k pairs
//   {u32 local index (not read), u32 name offset}
// with names as package text offsets (0 = none). The names are the package's own text, which
// outlives the table (its row in the lifecycle table stands above the package image's).
struct CodeLocalsRecord {
    const char* name;          // the code entry's name, or null
    int32_t localCount;
    const char* const* localNames; // localCount names (null where the package has none)
};

// Replaces the table with the block's records. A block that does not hold what its counts
// promise, or a name offset outside the package, fails the load with the reason (the table is
// then empty). An empty block (length 0) gives an empty table.
bool CodeLocals_Load(const uint8_t* block, uint32_t length);

int32_t CodeLocals_Count();
// The record of a code-entry position in the block, or null.
const CodeLocalsRecord* CodeLocals_Get(int32_t index);
// The record whose code entry has this name, or null.
const CodeLocalsRecord* CodeLocals_Find(const char* codeName);
void CodeLocals_Free();
