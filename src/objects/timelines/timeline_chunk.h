#pragma once

#include <cstdint>

// The TMLN chunk: a count of timeline slots and the offset of each timeline's record (0 leaves
// the slot empty). A record holds the name, a moment count and per moment its step and the
// offset of its action list, whose first action record names the moment's code at +32. Moments
// are taken in the record's order. Every record, list and action lies inside the chunk, every
// name inside the package, and every code index in the code table; anything else, or a negative
// moment count, is damage, reported with the chunk and the field.
bool TMLN_Load(uint8_t* body, uint32_t length, uint8_t* image);
