/*
 * Answers script questions about sprites and lets scripts change their origin, box and collision
 * mask. The getters go through AnswerField, which looks the sprite up and gives -1 without one.
 * The setters look it up themselves, leave quietly when it is missing, change it, and end with
 * Instances_SpriteChanged, because instances keep boxes computed from the sprite and would go on
 * colliding with the old shape.
 */
#include "objects/builtins_sprites.h"

#include <cmath>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "objects/collision/bounding_box.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"

namespace {

// Answers a field of the sprite the first argument names, or -1 without one.
template <typename Read>
void AnswerField(RValue* result, const RValue* args, Read read) {
    // The lookup is done once here, so the readers passed in can take a reference and need no null
    // check.
    const CSprite* sprite = Sprite_Data(ArgGetInt32(args, 0));
    RValue_SetReal(result, sprite == nullptr ? -1.0 : static_cast<double>(read(*sprite)));
}

// Box sides are kept as floats; scripts see them cut toward zero (a side set by a script may lie
// beyond any integer, so the cut stays in floating point).
double Side(float side) { return std::trunc(static_cast<double>(side)); }

} // namespace

BUILTIN(F_SpriteExists, 1) { RValue_SetReal(result, Sprite_Exists(ArgGetInt32(args, 0)) ? 1.0 : 0.0); }

BUILTIN(F_SpriteGetName, 1) { RValue_SetString(result, Sprite_Name(ArgGetInt32(args, 0))); }

BUILTIN(F_SpriteGetNumber, 1) {
    // A skeleton sprite answers a fixed count, whatever its m_frameCount holds.
    AnswerField(result, args, [](const CSprite& s) {
        return s.m_kind == SPRITE_KIND_SKELETON ? kSkeletonFrameCount : s.m_frameCount;
    });
}

BUILTIN(F_SpriteGetWidth, 1) { AnswerField(result, args, [](const CSprite& s) { return s.m_width; }); }
BUILTIN(F_SpriteGetHeight, 1) { AnswerField(result, args, [](const CSprite& s) { return s.m_height; }); }
BUILTIN(F_SpriteGetXOffset, 1) { AnswerField(result, args, [](const CSprite& s) { return s.m_originX; }); }
BUILTIN(F_SpriteGetYOffset, 1) { AnswerField(result, args, [](const CSprite& s) { return s.m_originY; }); }
BUILTIN(F_SpriteGetBBoxMode, 1) { AnswerField(result, args, [](const CSprite& s) { return s.m_bboxMode; }); }
BUILTIN(F_SpriteGetBBoxLeft, 1) { AnswerField(result, args, [](const CSprite& s) { return Side(s.m_bbox.left); }); }
BUILTIN(F_SpriteGetBBoxRight, 1) { AnswerField(result, args, [](const CSprite& s) { return Side(s.m_bbox.right); }); }
BUILTIN(F_SpriteGetBBoxTop, 1) { AnswerField(result, args, [](const CSprite& s) { return Side(s.m_bbox.top); }); }
BUILTIN(F_SpriteGetBBoxBottom, 1) {
    AnswerField(result, args, [](const CSprite& s) { return Side(s.m_bbox.bottom); });
}

// Textures are kept whole, so there is no cache to size and no page entry to hand out one by one.
BUILTIN(F_SpriteSetCacheSize, 0) { RValue_SetReal(result, 0.0); }
BUILTIN(F_SpriteSetCacheSizeExt, 0) { RValue_SetReal(result, 0.0); }
BUILTIN(F_SpriteGetTPE, 0) { RValue_SetReal(result, 0.0); }

BUILTIN(F_SpriteSetOffset, 3) {
    const int32_t index = ArgGetInt32(args, 0);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return;
    sprite->m_originX = ArgGetInt32(args, 1);
    sprite->m_originY = ArgGetInt32(args, 2);
    // The bounds are refreshed after both origin fields are set and before the instances are
    // marked.
    sprite->UpdateBounds();
    // An instance's box is offset by the origin, so moving the origin moves the box of each user
    // of this sprite.
    Instances_SpriteChanged(index);
}

BUILTIN(F_SpriteSetBBoxMode, 2) {
    const int32_t index = ArgGetInt32(args, 0);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return;
    sprite->SetBBoxMode(ArgGetInt32(args, 1));
    Instances_SpriteChanged(index);
}

BUILTIN(F_SpriteSetBBox, 5) {
    const int32_t index = ArgGetInt32(args, 0);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return;
    // The sides go in the order left, top, right, bottom and may carry fractions, which the
    // getters cut: a side held as 3.7 reads 3, and -2.5 reads -2.
    sprite->SetBBox(SpriteBox{ArgGetFloat(args, 1), ArgGetFloat(args, 2), ArgGetFloat(args, 3), ArgGetFloat(args, 4)});
    Instances_SpriteChanged(index);
}

BUILTIN(F_SpriteCollisionMask, 8) {
    const int32_t index = ArgGetInt32(args, 0);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr || sprite->m_frameCount <= 0) return;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        ReportRuntimeError("sprite_collision_mask: not supported for vector sprites");
        return;
    }
    // The optional ninth argument is moved into the top byte: 1 becomes 0x01000000 and 255 becomes
    // 0xFF000000. Bits above the low eight fall off, so 256 gives 0.
    const uint32_t tolerance = argc >= 9 ? static_cast<uint32_t>(ArgGetInt32(args, 8)) << 24 : 0u;
    // This makes Collision_Instance go on to the masks instead of stopping at the boxes.
    sprite->m_precise = true;
    // The second argument counts as true only above zero, so 0.4 is true and -1 is false.
    sprite->BuildCollisionMask(ArgGetReal(args, 1) > 0.0, ArgGetInt32(args, 2),
                               SpriteBox{ArgGetFloat(args, 3), ArgGetFloat(args, 4), ArgGetFloat(args, 5), ArgGetFloat(args, 6)},
                               ArgGetInt32(args, 7), tolerance);
    // Recomputing the boxes also copies the precise setting into each instance's flags.
    Instances_SpriteChanged(index);
}
