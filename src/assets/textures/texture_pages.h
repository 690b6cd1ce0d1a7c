#pragma once

#include <cstdint>

struct TPageEntry;

// The texture pages of the package (TXTR) and the page entries that place frames on them (TPAG).
// The package loader keeps the TPAG body as it passes; reading TXTR makes one texture per page
// (its header read, its pixels decoded when a device first asks), keeps the TPAG entries and
// rewrites each entry's page index into its texture id, and maps the texture groups' page lists.

// The TXTR chunk reader. Every entry, page and TPAG entry must lie in the package, and a "RAW "
// page must hold its pixels; otherwise the load fails with a message naming the chunk and field.
bool TXTR_Load(uint8_t* body, uint32_t length, uint8_t* image);

// The texture id made for TXTR entry `index`, or -1.
int32_t TexturePages_Id(int32_t index);
int32_t TexturePages_Count();
// The TPAG entries kept when the pages were read; null for an index outside them or a zero offset.
TPageEntry* TPageEntries_Get(int32_t index);
int32_t TPageEntries_Count();

// A package is about to be read: the pages and entries of an earlier one are forgotten.
void TexturePages_Reset();
// The package goes: its page textures are freed (they point into its image) and the entries
// forgotten.
void TexturePages_Free();
