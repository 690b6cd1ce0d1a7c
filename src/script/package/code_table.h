#pragma once

#include <cstdint>

// CODE: u32 count, then count u32 offsets of code entries (0 for none). The code entries
// themselves are built by the script runtime from this table (script/calls/code_entry.h).
//
// Entry, header version 15 on (20 bytes): {u32 name, u32 length, u16 locals, u16 argument word,
// i32 offset of the bytecode from this field, u32 start offset}; functions nested in another
// code share its bytecode. Below 15: {u32 name, u32 length, bytecode}.

// The header scan's reader: remembers the table and where the chunk lies.
bool CODE_Scan(uint8_t* body, uint32_t length);

// Run by the header scan once every chunk is known (the layout depends on the header version):
// every entry, its name and its bytecode must lie inside the image, and a start offset must be
// 4-aligned within its bytecode. False, reported, otherwise.
bool CODE_CheckEntries();

// The chunk walk's reader: packages of a header version below 15 number their opcodes the older
// way; their code is rewritten in place once, before any of it runs (each bytecode once, however
// many entries share it). Then every bytecode is checked: each instruction lies within the
// code's length and each string push names an entry of the string table.
bool CODE_Load(uint8_t* body, uint32_t length, uint8_t* image);

// A code entry as it stands in the image. The older layout has no counts, flags or start offset
// (all 0) and its bytecode follows the entry.
struct CodeEntryView {
    const uint8_t* entry;
    const char* name; // null for none
    uint8_t* bytecode;
    uint32_t length;
    uint32_t start;
    uint16_t locals;
    uint16_t argumentWord; // bits 12-0 the argument count, 15-13 flags
};

// Reads code entry `index` once the scan has checked the table, checking again everything it
// points at (chains patched into CODE after the scan may have changed the entries of a damaged
// package). False for an index outside the table, an entry offset of 0, or an entry that no
// longer lies inside the image.
bool CODE_ReadEntry(uint32_t index, CodeEntryView* view);

// The name of the code entry whose code holds image offset `at` (where a chain of FUNC or VARI
// starts): of the entries sharing one bytecode, the nested one whose code starts last at or before
// it. Null when no entry holds it or the entry has no name.
const char* CODE_EntryNameAt(uint32_t at);
