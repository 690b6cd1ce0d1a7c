#pragma once

#include <cstdint>

struct TPageEntry;

// Frames that the package names for the engine's own use (EMBI): a name and a page entry each.
struct EmbeddedImage {
    const char* name;  // in the package
    TPageEntry* entry; // in the package; null for a zero offset
};

// The EMBI chunk reader: version 1, a count, then (name, page entry) offset pairs. Every name and
// entry must lie in the package; otherwise the load fails with a message naming the chunk and field.
bool EmbeddedImages_Load(uint8_t* body, uint32_t length, uint8_t* image);
int32_t EmbeddedImages_Count();
EmbeddedImage* EmbeddedImage_Get(int32_t index);
// By substring: the first image whose name contains the text; otherwise the first whose name
// equals it. Null for a null name or when none matches.
EmbeddedImage* EmbeddedImage_Find(const char* name, bool bySubstring);
// The table goes at the next package load and when the package goes (it points into the image).
void EmbeddedImages_Free();
