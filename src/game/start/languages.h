#pragma once

#include <cstdint>

// The game's localised texts from its LANG chunk: a list of keys and, per language, its name, its
// region and one text per key. The texts stay in the package; the manager keeps pointers to them.
// The first language is selected when the chunk is read.

// Reads a LANG body: u32 (not read), u32 language count n, u32 key count m, m key-name text
// offsets, then n records of m + 2 text offsets (name, region, the texts in key order). No
// languages or no keys leave an empty table with the current index -1. A body too short for its
// counts, or a text outside the package, is reported and leaves the table empty; false then.
bool Language_Load(uint8_t* body, uint32_t length, uint8_t* image);

// Copies (new texts of the memory manager) of the current language's name and region; both null
// when no language is current. Nothing happens when either output is missing.
void Language_GetCurrent(char** name, char** region);

// Selects by exact name and region. Without an exact match: among the languages of that name the
// first, replaced by a later one whose region is empty; with no language of that name, language 0.
// Nothing for a null argument or an empty table.
void Language_Select(const char* name, const char* region);

int32_t Language_Count();
int32_t Language_KeyCount();
int32_t Language_CurrentIndex();
// The current language's text for key index k, or null.
const char* Language_Text(int32_t key);
const char* Language_KeyName(int32_t key);

// Empties the table (shut-down, tests).
void Language_Free();
