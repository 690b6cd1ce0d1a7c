#pragma once

#include <cstdint>

class CSprite;

// A vector sprite's frame on screen: the frame's items in order, each shape's pre-tessellated fill
// and stroke triangles transformed by the item's matrix and the frame's placement (origin, scale,
// angle in degrees, position) and coloured by the item's colour transform over the draw colour
// (0xBBGGRR, -1 white) and alpha. Frames wrap, -1 is the last. An item with a clip depth is a mask:
// it draws only into the stencil, and the items after it up to that depth show only where every
// open mask covers them (a target without a stencil shows them unclipped). With anti-aliasing on
// (draw_state.h), each outline edge of the items that are not masks gets a fringe of one pixel
// times the level that fades to transparent. Every state the draw changes is
// set back when it ends. A sprite without vector records draws nothing.
void Sprite_DrawVectorFrame(CSprite* sprite, int32_t frame, float originX, float originY, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour, float alpha);

// The frame repeated over the area (left, top, width, height), one row at y when not tiling
// vertically and one column at x when not tiling horizontally; nothing at a scale of 0.
void Sprite_DrawVectorTiled(CSprite* sprite, int32_t frame, float x, float y, float xScale, float yScale,
                            bool tileHorizontally, bool tileVertically, float areaLeft, float areaTop, float areaWidth,
                            float areaHeight, uint32_t colour, float alpha);
