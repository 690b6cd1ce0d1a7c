#pragma once

#include <cstdint>

#include "assets/textures/tpage_entry.h"

// Textured quads of frames on texture pages, named by their page entry (assets/textures/tpage_entry.h), with
// the conventions of the whole-texture quads (texture_draw.h). A frame's pixels lie on the page at
// (sourceX, sourceY), sourceWidth x sourceHeight, and at (targetX, targetY), targetWidth x
// targetHeight within the frame of frameWidth x frameHeight (trimming took off the rest). Each
// answers false for a null entry or one whose texture is not a valid id. An entry with a target
// size of 0 is given 1, and keeps it.

// The frame about its origin, scaled and turned about (x, y).
bool TPageEntry_Draw(TPageEntry* entry, float originX, float originY, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha);
// A part of the frame in frame pixels, clipped to the frame's trimmed region (true, nothing drawn,
// when nothing of it is left), its top-left at (x, y).
bool TPageEntry_DrawPart(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour, float alpha);
// A part with a colour at each corner (with the corner ids while they are on); clipped at the
// region's top-left corner and to the region's size.
bool TPageEntry_DrawGeneral(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colourTopLeft, uint32_t colourTopRight,
                            uint32_t colourBottomRight, uint32_t colourBottomLeft, float alpha);
// The frame at (x, y), untinted, in the draw alpha.
bool TPageEntry_DrawSimple(TPageEntry* entry, float x, float y);
// The frame's region on the four corners given (top-left, top-right, bottom-right, bottom-left).
bool TPageEntry_DrawPos(TPageEntry* entry, const float cornerX[4], const float cornerY[4], uint32_t colour, float alpha);
// The frame repeated over the current culling rectangle in the directions asked for, unturned; with
// neither direction (or in the newer package format under a camera that is not 2-D) the frame once.
// False for a scale below 0.0001, and for more tiles than one draw writes.
bool TPageEntry_DrawTiled(TPageEntry* entry, float originX, float originY, float x, float y, float xScale,
                          float yScale, bool tileHorizontally, bool tileVertically, uint32_t colour, float alpha);
