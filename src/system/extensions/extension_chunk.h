#pragma once

#include <cstdint>

// The EXTN chunk: a count of package slots and the offset of each package record (0 leaves the
// slot empty). Offsets count from the package's first byte. A package record holds three text
// offsets (internal name, name, auxiliary text) and the offsets of its file list and option list;
// a list is a count and the offsets of its records (0 leaves an entry at its defaults, and a list
// offset of 0 is an empty list). A file record holds its file name, finalisation and
// initialisation names, kind and function list; a function record its name, id, kind, return
// type, external name, argument count and the types of its first 16 arguments; an option record
// its name, value text and type. Every record and list lies inside the chunk and every text inside
// the package, and no function id is larger than the number of function records the chunk can
// hold (the start sizes two tables by the highest id); anything else is damage, reported with the
// chunk and the field. The chunk is read
// before the function names resolve, so that the code's calls find the extensions' functions.
bool Extension_LoadChunk(uint8_t* body, uint32_t length, uint8_t* image);
