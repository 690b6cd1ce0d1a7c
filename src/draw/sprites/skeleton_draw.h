#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/skeleton/skeleton_data.h"

class CInstance;
class CSkeletonInstance;
class CSkeletonSprite;
class CSprite;
struct SkBounds;
struct SkSkeleton;

// A posed skeleton on screen: its slots, in draw order, go into the vertex batch as textured
// triangles of the 24-byte format at the current draw depth, reserved for the whole skeleton at
// once: a new reservation only where the atlas page, a slot's blend or the tint changes, or an
// attachment needs more than was left (consecutive slots on one atlas page join one draw). The assets floor owns the skeleton sprite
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

// The four ways a skeleton sprite is drawn. Each turns the runtime's y axis down (the screen's).
// Frames count as the skeleton state counts them (objects/skeleton/skeleton_instance.h); angles are degrees.
//
// As a sprite (every sprite draw of a skeleton sprite comes here): the instance being drawn, when
// it has a skeleton state, is posed (its animation update and events run) and drawn, with its
// bounds after it while its collision drawing is on; otherwise as DrawNamed with neither names nor
// instance.
void SkeletonSprite_Draw(CSkeletonSprite& sprite, float frame, float x, float y, float xScale, float yScale,
                         float angle, uint32_t colour, float alpha);
// By animation and skin name (null: the first animation, the default skin), on the instance's
// state when one is given and has one, else on a state made for this draw.
void SkeletonSprite_DrawNamed(CSkeletonSprite& sprite, const char* animation, const char* skin, float frame, float x,
                              float y, float xScale, float yScale, float angle, uint32_t colour, float alpha,
                              CInstance* instance);
// At a time in seconds into the animation, on a state made for this draw.
void SkeletonSprite_DrawAtTime(CSkeletonSprite& sprite, const char* animation, const char* skin, float time, float x,
                               float y, float xScale, float yScale, float angle, uint32_t colour, float alpha);
// A copy of another instance's state, its slots showing the copy's created attachments of the
// names the original shows.
void SkeletonSprite_DrawCopyOf(CSkeletonSprite& sprite, const CSkeletonInstance& state, const char* animation,
                               const char* skin, float frame, float x, float y, float xScale, float yScale, float angle,
                               uint32_t colour, float alpha);
// Only the bounds of the pose, in the draw colour; frames counted at the sprite's own speed.
void SkeletonSprite_DrawCollision(CSkeletonSprite& sprite, const char* animation, float frame, float x, float y,
                                  float xScale, float yScale, float angle, const CSprite* owner);
// The slots under (px, py) of the pose, topmost first: on the instance's state when one is given
// (its animation and skin set when named), else on a state made for the search.
std::vector<std::string> SkeletonSprite_FindSlotsAtPoint(CSkeletonSprite& sprite, CInstance* instance,
                                                         const char* animation, const char* skin, float frame, float x,
                                                         float y, float xScale, float yScale, float angle, float px,
                                                         float py);
