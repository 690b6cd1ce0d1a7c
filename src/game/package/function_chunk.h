#pragma once

#include <cstdint>

// FUNC names every function the code calls, each with a chain through its call sites (see
// occurrence_chain.h); the chunk walk resolves it with `Function_Find` (scripts, then extension
// functions, then built-ins), so the scripts must have been read before it.
//
// Newer layout (header version 15 on): u32 count, count entries {u32 name, u32 occurrence count,
// u32 offset of the first occurrence's operand word}, then the code-locals table (code_locals.h).
// Older layout: 12-byte entries filling the body, whose chains run through the call
// instructions (the operand word follows 4 bytes later).

// Patches every call site with its function index. A damaged chunk fails with its reason; a
// name that names no function ends the process ("Error on load\nUnable to find function %s\n").
bool FUNC_Load(uint8_t* body, uint32_t length, uint8_t* image);
