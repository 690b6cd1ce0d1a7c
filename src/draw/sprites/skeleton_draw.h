#pragma once

#include <cstdint>

#include "assets/skeleton/skeleton_data.h"

class CSkeletonSprite;
struct SkBounds;
struct SkSkeleton;

// A posed skeleton on screen: its slots, in draw order, go into the vertex batch as textured
// triangles of the 24-byte format at the current draw depth, one reservation per drawn attachment
// (consecutive slots on one atlas page join one draw). The assets floor owns the skeleton sprite
// but cannot draw, so its drawing lives here as free functions over it.

// The source and destination blend factors (the device's numbering) a slot's blend mode draws
// with while skeleton blend modes are on; both the colour and the alpha states take them.
struct SkeletonBlendFactors {
    uint32_t source;
    uint32_t destination;
};
SkeletonBlendFactors SkeletonDraw_BlendFactors(SkBlendMode mode, bool premultiplied);

// The slot loop every skeleton draw ends in. Colour is 0xBBGGRR, alpha 0 to 1. Each channel of a
// vertex's colour is the product of the skeleton's, the slot's, the attachment's and the draw's
// channel times 255, truncated. While skeleton blend modes are on, each slot draws with its own
// blend mode and the four blend states in force before are put back afterwards. Under a shader
// with a "vt_SpineTintBlackColour" uniform, the uniform takes each slot's dark colour times the
// draw colour; it is rewritten (after a flush) only when the shader or the tint changes. A
// clipping attachment clips the slots after it, up to its end slot, through the sprite's clipper.
void SkeletonDraw_Skeleton(CSkeletonSprite& sprite, const SkSkeleton* skeleton, uint32_t colour, float alpha);

// The outline of the bounds' box and then of each bounding polygon: through the line primitive
// without a shader, as two vertices of a line list on the white texture under one.
void SkeletonDraw_Bounds(const SkBounds* bounds);
