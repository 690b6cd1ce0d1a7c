#pragma once

#include <cstdint>

// The sprite table's routines for sprites made while the game runs (indexes, -1 for none).

// Names that start "http://" or "https://" (exactly so) are loaded from the network.
bool Sprite_IsUrl(const char* name);
// A file whose extension is ".cvs" in any case holds vector shapes.
bool Sprite_IsVectorFile(const char* name);

// A new sprite from an image file of the save area, else the bundle area: its index, or -1 (the
// slot given back, so the next addition takes the same index) when the file is in neither, holds
// no image this engine reads, or is a vector file. The background switch also decides whether
// the image's own alpha is kept (only without it). A URL gives the new index at once, the sprite
// empty until its download ends (with `placeholder`, a download that brings no image leaves the
// placeholder picture); -1 when no URL loader is installed.
int32_t Sprite_AddFromFile(const char* name, int32_t frames, bool precise, bool removeBack, bool smooth,
                           int32_t originX, int32_t originY, bool placeholder);
// The same into an existing slot of the table (made when empty); false for an index outside the
// table, a missing file or an image that does not load, and for a URL, whose download starts
// (the slot made when empty) and fills the sprite later.
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBack, bool smooth,
                    int32_t originX, int32_t originY);
// A copy made at run time, with images of its own: a package sprite's frames are read back from
// its pages. -1 for an invalid index or an empty slot.
int32_t Sprite_Duplicate(int32_t index);
// The destination (made when its slot is empty) becomes a copy of the source; false when either
// lies outside the table or the source slot is empty.
bool Sprite_Assign(int32_t destination, int32_t source);
