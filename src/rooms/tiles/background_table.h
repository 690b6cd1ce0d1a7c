#pragma once

#include <cstdint>

class CBackground;

// The backgrounds of the package, by index (asset kinds 4 and 9; scripts call them tile sets). A
// slot may be empty. Lookups never grow the table.
CBackground* Background_Find(int32_t index); // null outside the table or for an empty slot
bool Background_Exists(int32_t index);
const char* Background_GetName(int32_t index); // "<undefined>" unless it exists
int32_t Background_FindByName(const char* name); // first of that exact name (bytes compared), -1 none
int32_t Background_Count();                      // slots, empty ones included

// Empties the table (before a package is read, and when it goes).
void Background_Init();
void Background_Free();

// The BGND chunk's reader: a count, then that many record offsets (0: an empty slot). Every offset
// and count is checked against the chunk and the package first.
bool Background_Load(uint8_t* body, uint32_t length, uint8_t* image);
