/*
 * Computes the box of an instance from its sprite or posed skeleton and decides whether two
 * instances touch. Boxes are computed lazily: a change marks them out of date, and the next test
 * recomputes them through Instance_UpdateBoundingBox. A pair test goes from cheap to costly, from
 * boxes to rotated rectangles to masks or skeleton polygons, and stops at the first step that
 * settles it. The legacy switch in g_rules affects both the making of boxes and the margins of the
 * tests, so a box made under one setting must not be tested under the other.
 */
#include "objects/collision/bounding_box.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "assets/assets_hooks.h"
#include "assets/sprites/nine_slice.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "foundation/profiler.h"
#include "objects/collision/collision_state.h"
#include "objects/collision/collision_tree.h"
#include "objects/collision/separating_axis.h"
#include "objects/instances/instance.h"
#include "objects/skeleton/skeleton_instance.h"
#include "rooms/room.h"

namespace {

constexpr float kPi = 3.1415927f;

// The edge rules the game's options chose; the options put them back whenever they are read or
// reset, so this record has no reset of its own.
struct CollisionRules {
    bool legacy = false;
};
CollisionRules g_rules;

// The shape rectangle relative to the instance's position, before any rotation: the nine-slice
// box when the sprite has nine-slice settings (with the legacy rules its right and bottom made
// exclusive again when `exclusiveEdges`), else the sprite's box scaled about its origin.
SpriteBox ShapeRectangle(const CInstance* instance, const CSprite* sprite, bool legacy, bool exclusiveEdges,
                         bool* nineSlice) {
    *nineSlice = sprite->m_nineSlice != nullptr;
    if (*nineSlice) {
        SpriteBox box = sprite->GetNineSliceBBox(instance->i_imagescalex, instance->i_imagescaley, legacy);
        // The added 1 is taken off again at the end of Compute_BoundingBox: a right side of 31
        // becomes 32 here and 31 there.
        if (legacy && exclusiveEdges) {
            box.right += 1.0f;
            box.bottom += 1.0f;
        }
        return box;
    }
    const float ox = static_cast<float>(sprite->m_originX), oy = static_cast<float>(sprite->m_originY);
    const SpriteBox& b = sprite->m_bbox;
    // The +1 counts the last pixel as covered. A box from 0 to 31 with origin 16 and scale 2 gives
    // -32 and 32, which is 64 wide. A negative scale leaves left greater than right, so callers
    // must not rely on their order.
    return SpriteBox{(std::min(b.left, b.right) - ox) * instance->i_imagescalex,
                     (std::min(b.top, b.bottom) - oy) * instance->i_imagescaley,
                     (std::max(b.left, b.right) - ox + 1.0f) * instance->i_imagescalex,
                     (std::max(b.top, b.bottom) - oy + 1.0f) * instance->i_imagescaley};
}

// Cosine and sine of an angle in degrees. The users turn a point (px, py) into (c*px + s*py, c*py
// - s*px), so 90 degrees takes (1, 0) to (0, -1).
struct Turn {
    float c, s;
    explicit Turn(float degrees) {
        const float radians = degrees * kPi / 180.0f;
        c = std::cos(radians);
        s = std::sin(radians);
    }
};

// The shape sprite when it has frames to test; null otherwise.
CSprite* FramedShape(const CInstance* instance) {
    CSprite* sprite = Instance_ShapeSprite(instance);
    return sprite != nullptr && sprite->m_frameCount > 0 ? sprite : nullptr;
}

// Casting a float outside the integer range is undefined, so such values give frame 0, as does
// NaN, which fails both comparisons. Otherwise the fraction is cut: 2.9 gives 2.
int32_t FrameOf(float imageIndex) {
    const float frame = std::trunc(imageIndex);
    return frame > -2147483648.0f && frame < 2147483520.0f ? static_cast<int32_t>(frame) : 0;
}

// Copies the box as it stands, so it must be up to date before this is called. The position keeps
// its fraction here; Instance_MaskPose is the rounded form.
SpritePose PoseOf(const CInstance* instance) {
    return SpritePose{FrameOf(instance->ImageIndex()),
                      SpriteBox{instance->i_bbox[0], instance->i_bbox[1], instance->i_bbox[2], instance->i_bbox[3]},
                      instance->i_x,
                      instance->i_y,
                      instance->i_imagescalex,
                      instance->i_imagescaley,
                      instance->i_imageangle};
}

// The overlap of two edges rounds to no pixel.
bool NoPixelBetween(float low, float high) { return std::floor(low + 0.5f) == std::floor(high + 0.5f); }

// Sprite changes are rare beside the frame, so they walk the room rather than keep a list of each
// sprite's users.
template <typename Uses>
void MarkRoomBoxes(Uses uses) {
    if (Room_Current() == nullptr) return;
    for (const RoomInstanceList* list : {&Room_Current()->m_active, &Room_Current()->m_inactive})
        for (CInstance* instance = list->first; instance != nullptr; instance = instance->m_roomNext)
            if (uses(instance)) {
                // The flag makes the next Instance_UpdateBoundingBox recompute the box; the tree
                // is told separately because it does its own tracking.
                instance->m_instanceFlags |= INSTANCE_BBOX_DIRTY;
                CollisionTree_MarkDirty(instance);
            }
}

} // namespace

bool Collision_LegacyMode() { return g_rules.legacy; }

void Collision_SetLegacyMode(bool legacy) { g_rules.legacy = legacy; }

// With the legacy rules a right side of 31 meets a left side of 31 but not one of 32, since 32 >=
// 31 + 1. Without them sides at 32 and 32 already miss each other.
float Collision_Margin() { return Collision_LegacyMode() ? 1.0f : -0.00001f; }

// Depends on the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4.
float Collision_Round(float value) { return std::nearbyint(value); }

CSprite* Instance_ShapeSprite(const CInstance* instance) {
    // A mask index of 0 or more decides alone; if it names no sprite, the instance's own sprite is
    // not tried.
    return Sprite_Data(instance->i_maskindex >= 0 ? instance->i_maskindex : instance->i_spriteindex);
}

void Compute_BoundingBox(CInstance* instance, bool notifyTree) {
    KESTLE_PROFILE_SCOPE(PROFILE_COMPUTE_BOUNDING_BOX);
    float old[4];
    // The old box is saved before the sides are overwritten, because the tree is given it at the
    // end.
    std::copy(std::begin(instance->i_bbox), std::end(instance->i_bbox), old);
    float* box = instance->i_bbox;
    const CSprite* sprite = Instance_ShapeSprite(instance);
    if (sprite == nullptr) {
        // The box shrinks to a point, and the precise flag goes too since no mask is left to test.
        box[0] = box[2] = instance->i_x;
        box[1] = box[3] = instance->i_y;
        instance->m_instanceFlags &= ~(INSTANCE_BBOX_DIRTY | INSTANCE_PRECISE_COLLISION);
        return;
    }
    const bool legacy = Collision_LegacyMode();
    const float x = instance->i_x, y = instance->i_y;
    bool nineSlice;
    const SpriteBox shapeBox = ShapeRectangle(instance, sprite, legacy, true, &nineSlice);
    if (instance->i_imageangle != 0.0f) {
        const Turn turn(instance->i_imageangle);
        const float c = turn.c, s = turn.s;
        // Taking the smaller or larger product per axis gives the extremes of the four turned
        // corners, whatever the signs of scale, sine and cosine. At 90 degrees a shape from -16 to
        // 16 across and -8 to 8 down becomes about -8 to 8 across and -16 to 16 down.
        box[0] = x + std::min(c * shapeBox.left, c * shapeBox.right) + std::min(s * shapeBox.top, s * shapeBox.bottom);
        box[2] = x + std::max(c * shapeBox.left, c * shapeBox.right) + std::max(s * shapeBox.top, s * shapeBox.bottom);
        box[1] = y + std::min(c * shapeBox.top, c * shapeBox.bottom) - std::max(s * shapeBox.right, s * shapeBox.left);
        box[3] = y + std::max(c * shapeBox.top, c * shapeBox.bottom) - std::min(s * shapeBox.right, s * shapeBox.left);
        // Rounding comes before the subtraction, which makes the edge inclusive: a right side of
        // 48.2 becomes 48, then 47.
        if (legacy) {
            box[0] = Collision_Round(box[0]);
            box[1] = Collision_Round(box[1]);
            box[2] = Collision_Round(box[2]) - 1.0f;
            box[3] = Collision_Round(box[3]) - 1.0f;
        }
    } else {
        if (nineSlice) {
            box[0] = shapeBox.left + x;
            box[1] = shapeBox.top + y;
            box[2] = shapeBox.right + x;
            box[3] = shapeBox.bottom + y;
        } else {
            const SpriteBox& b = sprite->m_bbox;
            const float ox = static_cast<float>(sprite->m_originX), oy = static_cast<float>(sprite->m_originY);
            // The far side is built from the near one plus the scaled size. With x 100, origin 16,
            // sides 0 and 31 and scale 2, the left is 68 and the right 132.
            box[0] = (b.left - ox) * instance->i_imagescalex + x;
            box[2] = instance->i_imagescalex * (b.right - b.left + 1.0f) + box[0];
            box[1] = (b.top - oy) * instance->i_imagescaley + y;
            box[3] = instance->i_imagescaley * (b.bottom - b.top + 1.0f) + box[1];
        }
        if (legacy)
            for (int i = 0; i < 4; ++i) box[i] = Collision_Round(box[i]);
        // A negative scale puts the sides the wrong way round. With x 100, origin 0, sides 0 and
        // 31 and scale -1 they are 100 and 68 and get swapped. This must come before the legacy
        // subtraction, which has to reduce the larger side: 100 becomes 99.
        if (box[0] > box[2]) std::swap(box[0], box[2]);
        if (box[3] < box[1]) std::swap(box[1], box[3]);
        if (legacy) {
            box[2] -= 1.0f;
            box[3] -= 1.0f;
        }
    }
    if (sprite->m_precise)
        instance->m_instanceFlags |= INSTANCE_PRECISE_COLLISION;
    else
        instance->m_instanceFlags &= ~INSTANCE_PRECISE_COLLISION;
    // Cleared before the tree is told, so the instance already counts as up to date during that
    // call.
    instance->m_instanceFlags &= ~INSTANCE_BBOX_DIRTY;
    if (notifyTree) CollisionTree_Update(instance, old);
}

void Instance_UpdateBoundingBox(CInstance* instance) {
    if ((instance->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(instance, true);
}

// Works from position, scales and angle rather than i_bbox, so it does not need an up-to-date box.
// Without a shape sprite the four corners fall on one point.
OrientedBox CInstance::GetOrientedBox() const {
    SpriteBox r{0.0f, 0.0f, 0.0f, 0.0f};
    if (const CSprite* sprite = Instance_ShapeSprite(this)) {
        bool nineSlice;
        r = ShapeRectangle(this, sprite, Collision_LegacyMode(), false, &nineSlice);
    }
    const Turn turn(i_imageangle);
    // The whole rectangle is shifted by half a pixel: at position (100, 50) and angle 0, a corner
    // at (-16, -8) lands on (83.5, 41.5).
    const float cx = i_x - 0.5f, cy = i_y - 0.5f;
    auto place = [&](float px, float py) {
        return BoxPoint{cx + turn.c * px + turn.s * py, cy - turn.s * px + turn.c * py};
    };
    // The corners run around the rectangle, so neighbours in the list share an edge.
    return OrientedBox{{place(r.left, r.top), place(r.right, r.top), place(r.right, r.bottom), place(r.left, r.bottom)}};
}

bool Instance_PoseSkeletonBox(CInstance* instance) {
    CSkeletonInstance* skeleton = instance->GetSkeletonInstance();
    if (skeleton == nullptr) return false;
    // The pose may run the drawn instance's code, which may raise: the previous one comes back
    // either way.
    struct PosingScope {
        // A reference to the shared slot, so the destructor writes the old instance back on each
        // way out, including an exception.
        CInstance*& current;
        CInstance* previous;
        ~PosingScope() { current = previous; }
    } scope{Collision_State().skeletonCollision, Collision_State().skeletonCollision};
    scope.current = instance;
    int32_t left, top, right, bottom;
    // The sides go into locals first, which is what leaves the box alone on failure.
    if (!skeleton->GetBoundingBox(&left, &top, &right, &bottom, instance->GetImageIndex(), instance->i_x,
                                  instance->i_y, instance->i_imagescalex, instance->i_imagescaley,
                                  instance->i_imageangle))
        return false;
    float* box = instance->i_bbox;
    box[0] = static_cast<float>(left);
    box[1] = static_cast<float>(top);
    box[2] = static_cast<float>(right);
    box[3] = static_cast<float>(bottom);
    // Clearing the out-of-date flag matters: Instance_CollisionStart calls
    // Instance_UpdateBoundingBox next, which would otherwise replace this box with the sprite's.
    instance->m_instanceFlags =
        (instance->m_instanceFlags & ~INSTANCE_BBOX_DIRTY) | INSTANCE_PRECISE_COLLISION;
    return true;
}

CSprite* Instance_CollisionStart(CInstance* instance) {
    Instance_PoseSkeletonBox(instance);
    Instance_UpdateBoundingBox(instance);
    // Asked after posing, because posing may run game code that ends the instance.
    if (Instance_IsGone(instance)) return nullptr;
    return FramedShape(instance);
}

bool Collision_SkeletonPair(CInstance* a, CInstance* b, bool precise) {
    // Both instances are started before any box is read, since starting one may change its box.
    CSprite* shapeA = Instance_CollisionStart(a);
    CSprite* shapeB = Instance_CollisionStart(b);
    CSkeletonInstance* skeleton = a->GetSkeletonInstance();
    if (shapeA == nullptr || shapeB == nullptr || skeleton == nullptr) return false;
    const float e = Collision_Margin();
    const float* ba = a->i_bbox;
    const float* bb = b->i_bbox;
    // With b's right side at 31.5 and a's left at 32 the boxes still count as meeting, because 32
    // is less than 32.5.
    if (bb[0] >= ba[2] + e || ba[0] >= bb[2] + 1.0f || bb[1] >= ba[3] + e || ba[1] >= bb[3] + 1.0f)
        return false;
    if (!precise) return true;
    // The sprites, not the masks, say whether the polygons are asked.
    const CSprite* spriteA = Sprite_Data(a->i_spriteindex);
    const CSprite* spriteB = Sprite_Data(b->i_spriteindex);
    // With neither sprite precise, the overlap of the boxes is the answer.
    if (!((spriteA != nullptr && spriteA->m_precise) || (spriteB != nullptr && spriteB->m_precise)))
        return true;
    const float frame = a->GetImageIndex();
    if (CSkeletonInstance* other = b->GetSkeletonInstance())
        return skeleton->CollidesWithSkeleton(frame, a->i_x, a->i_y, a->i_imagescalex, a->i_imagescaley,
                                              a->i_imageangle, *other, b->GetImageIndex(), b->i_x, b->i_y,
                                              b->i_imagescalex, b->i_imagescaley, b->i_imageangle);
    // The mask tested is that of b's shape sprite, which may differ from the sprite whose precise
    // setting was just checked.
    return skeleton->CollidesWithSprite(frame, a->i_x, a->i_y, a->i_imagescalex, a->i_imagescaley,
                                        a->i_imageangle, shapeB, bb[0], bb[1], bb[2], bb[3],
                                        FrameOf(b->ImageIndex()), b->i_x, b->i_y, b->i_imagescalex,
                                        b->i_imagescaley, b->i_imageangle);
}

bool Collision_Instance(CInstance* a, CInstance* b, bool updateBoxes) {
    KESTLE_PROFILE_SCOPE(PROFILE_COLLISION_INSTANCE);
    if (a == b || Instance_IsGone(a) || Instance_IsGone(b)) return false;
    // The skeleton must come first in Collision_SkeletonPair, hence the swapped order on the next
    // line. That path refreshes both boxes itself, whatever updateBoxes says.
    if (a->i_maskindex < 0 && a->GetSkeletonInstance() != nullptr) return Collision_SkeletonPair(a, b, true);
    if (b->i_maskindex < 0 && b->GetSkeletonInstance() != nullptr) return Collision_SkeletonPair(b, a, true);
    if (updateBoxes) {
        Instance_UpdateBoundingBox(a);
        Instance_UpdateBoundingBox(b);
    }
    const float e = Collision_Margin();
    const float* ba = a->i_bbox;
    const float* bb = b->i_bbox;
    if (ba[0] >= bb[2] + e || bb[0] >= ba[2] + e || ba[1] >= bb[3] + e || bb[1] >= ba[3] + e) return false;
    CSprite* spriteA = FramedShape(a);
    CSprite* spriteB = spriteA != nullptr ? FramedShape(b) : nullptr;
    if (spriteB == nullptr) return false;
    // Turned rectangles can only rule a collision out here; when they overlap, the later steps
    // still decide.
    if ((spriteA->m_rotatedRectangle || spriteB->m_rotatedRectangle) &&
        !SeparatingAxis_BoxBox(a->GetOrientedBox(), b->GetOrientedBox()))
        return false;
    const bool legacy = Collision_LegacyMode();
    // One precise sprite is enough to send both to the mask test.
    if (spriteA->m_precise || spriteB->m_precise) return spriteA->MasksMeet(PoseOf(a), spriteB, PoseOf(b), legacy);
    if (legacy) return true;
    // The overlap must hold a pixel centre on both axes. An overlap from 10.6 to 11.4 rounds to 11
    // at both ends and does not count; one from 10.4 to 11.4 rounds to 10 and 11 and does.
    return !NoPixelBetween(std::max(ba[0], bb[0]), std::min(ba[2], bb[2])) &&
           !NoPixelBetween(std::max(ba[1], bb[1]), std::min(ba[3], bb[3]));
}

SpritePose Instance_MaskPose(const CInstance* instance) {
    SpritePose pose = PoseOf(instance);
    // Only the position is rounded; the box in the pose keeps its sides.
    pose.x = Collision_Round(pose.x);
    pose.y = Collision_Round(pose.y);
    return pose;
}

void Instances_SpriteChanged(int32_t sprite) {
    MarkRoomBoxes([sprite](const CInstance* instance) {
        // An instance with a mask is marked even if only its sprite changed, which costs a
        // needless recompute at most.
        return instance->i_spriteindex == sprite || instance->i_maskindex == sprite;
    });
}

void Instances_NineSliceChanged(const CNineSliceData* settings) {
    MarkRoomBoxes([settings](const CInstance* instance) {
        const CSprite* shape = Instance_ShapeSprite(instance);
        // Settings are matched by address, so equal settings held by another sprite do not count.
        return shape != nullptr && shape->m_nineSlice == settings;
    });
}

void Collision_InstallHooks() {
    // The table is static because its address is handed over and must stay valid after this
    // returns.
    static constexpr NineSliceBoxMarking kMarking = {Instances_SpriteChanged, Instances_NineSliceChanged};
    AssetsHooks_SetNineSliceBoxMarking(&kMarking);
}
