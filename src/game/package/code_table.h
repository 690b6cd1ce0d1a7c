#pragma once

#include <cstdint>

// CODE: u32 count, then count u32 offsets of code entries (0 for none). The code entries
// themselves are built by the script runtime from this table.

// The header scan's reader: remembers the table.
bool CODE_Scan(uint8_t* body, uint32_t length);

// The chunk walk's reader: packages of a header version below 15 number their opcodes the older
// way; their code is rewritten in place once, before any of it runs. Newer packages are left as
// they are. An entry of the older layout is {u32 name, u32 bytecode length, bytecode}.
bool CODE_Load(uint8_t* body, uint32_t length, uint8_t* image);
