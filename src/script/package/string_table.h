#pragma once

#include <cstdint>

// STRG: u32 n, then n u32 offsets of string records; a record is a u32 byte length, the UTF-8
// bytes and a NUL. Text references everywhere point at the bytes (record offset + 4).

// The header scan's reader: checks every record and remembers the table.
bool STRG_Scan(uint8_t* body, uint32_t length);

// The text of string-table entry `index`, used in place; null for an entry without text or an
// index beyond the table.
const char* Strings_Get(uint32_t index);
uint32_t Strings_Count();
