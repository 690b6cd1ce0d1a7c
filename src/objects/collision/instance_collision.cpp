// An instance against a point, a rectangle, the ellipse inscribed in a rectangle and a segment.
#include <algorithm>
#include <cmath>

#include "assets/sprites/sprite.h"
#include "objects/collision/bounding_box.h"
#include "objects/collision/separating_axis.h"
#include "objects/instances/instance.h"
#include "objects/skeleton/skeleton_instance.h"

namespace {

// The four box rejections of the ellipse and line tests: the rectangle (x1, y1, x2, y2) misses the
// box with margin e.
bool MissesBox(const float* box, float x1, float y1, float x2, float y2, float e) {
    // Near edges are closed and far edges open at the margin: for a box spanning 10 to 20, a
    // rectangle starting at 20 misses with e = 0, but with e = 1 it misses only from 21 on. The
    // corners may come in either order.
    return std::min(x1, x2) >= box[2] + e || box[0] > std::max(x1, x2) || std::min(y1, y2) >= box[3] + e ||
           box[1] > std::max(y1, y2);
}

// When this is false, the caller's box and rotated-rectangle tests have the last word.
bool MaskAsked(const CInstance* instance, bool precise) {
    return precise && (instance->m_instanceFlags & INSTANCE_PRECISE_COLLISION) != 0;
}

int32_t ToInt(float value) {
    const float r = Collision_Round(value);
    // Casting a float outside the int32_t range is undefined, so such values saturate.
    // Not-a-number fails both comparisons and ends as INT32_MAX.
    return r > -2147483648.0f && r < 2147483520.0f ? static_cast<int32_t>(r) : (r < 0.0f ? INT32_MIN : INT32_MAX);
}

} // namespace

// Tests run from cheap to costly: upright box, turned box, then skeleton or mask, each able only
// to reject what the earlier ones let through.
bool CInstance::CollidesWithPoint(float px, float py, bool precise) {
    CSprite* sprite = Instance_CollisionStart(this);
    if (sprite == nullptr) return false;
    const float e = Collision_Margin();
    if (px >= i_bbox[2] + e || px < i_bbox[0] || py >= i_bbox[3] + e || py < i_bbox[1]) return false;
    if (sprite->m_rotatedRectangle && !SeparatingAxis_BoxPoint(GetOrientedBox(), px, py)) return false;
    if (precise && sprite->m_precise) {
        if (CSkeletonInstance* skeleton = GetSkeletonInstance())
            return skeleton->CollidesWithPoint(GetImageIndex(), i_x, i_y, i_imagescalex, i_imagescaley,
                                               i_imageangle, px, py);
        // The mask takes whole pixels, while the skeleton above gets the point unrounded.
        return sprite->CollisionPoint(Instance_MaskPose(this), ToInt(px), ToInt(py));
    }
    return true;
}

bool CInstance::CollidesWithRectangle(float x1, float y1, float x2, float y2, bool precise) {
    CSprite* sprite = Instance_CollisionStart(this);
    if (sprite == nullptr) return false;
    const bool legacy = Collision_LegacyMode();
    const float e = legacy ? 1.0f : 0.0f;
    if (MissesBox(i_bbox, x1, y1, x2, y2, e)) return false;
    if (sprite->m_rotatedRectangle && !SeparatingAxis_BoxBox(GetOrientedBox(), OrientedBox_FromRectangle(x1, y1, x2, y2)))
        return false;
    // Sides are put in order here because the mask test and the overlap below need left <= right
    // and top <= bottom.
    SpriteBox query{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    if (MaskAsked(this, precise)) {
        if (legacy)
            query = SpriteBox{Collision_Round(query.left), Collision_Round(query.top), Collision_Round(query.right),
                              Collision_Round(query.bottom)};
        if (CSkeletonInstance* skeleton = GetSkeletonInstance())
            return skeleton->CollidesWithRectangle(GetImageIndex(), i_x, i_y, i_imagescalex, i_imagescaley,
                                                   i_imageangle, query.left, query.top, query.right,
                                                   query.bottom);
        return sprite->CollisionRectangle(Instance_MaskPose(this), query);
    }
    if (legacy) return true;
    // Outside legacy mode the overlap must contain a pixel centre on both axes. An overlap from
    // 10.6 to 11.4 gives 11 and 11, so no hit; one from 10.4 to 10.6 gives 10 and 11, so it
    // counts.
    auto samePixel = [](float low, float high) { return std::floor(low + 0.5f) == std::floor(high + 0.5f); };
    return !samePixel(std::max(query.left, i_bbox[0]), std::min(query.right, i_bbox[2])) &&
           !samePixel(std::max(query.top, i_bbox[1]), std::min(query.bottom, i_bbox[3]));
}

bool CInstance::CollidesWithEllipse(float x1, float y1, float x2, float y2, bool precise) {
    CSprite* sprite = Instance_CollisionStart(this);
    if (sprite == nullptr) return false;
    if (MissesBox(i_bbox, x1, y1, x2, y2, Collision_Margin())) return false;
    // An ellipse that rounds to no width or height would make rx or ry zero and the divisions
    // below meaningless, so it is tested as a rectangle.
    if (Collision_Round(x1) == Collision_Round(x2) || Collision_Round(y1) == Collision_Round(y2))
        return CollidesWithRectangle(x1, y1, x2, y2, precise);
    const float g = Collision_Round(std::min(x1, x2)), o = Collision_Round(std::min(y1, y2));
    const float l = Collision_Round(std::max(x1, x2)), u = Collision_Round(std::max(y1, y2));
    const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
    const float* box = i_bbox;
    const bool centreAcross = cx >= box[0] && cx <= box[2];
    const bool centreDown = cy >= box[1] && cy <= box[3];
    // When the centre lies within the box's columns or rows, an axis of the ellipse already
    // reaches the box, and the overlap test above is enough.
    if (!centreAcross && !centreDown) {
        // The box lies off both axes of the ellipse: one of its corners must be inside.
        const float ecx = (l + g) / 2.0f, ecy = (o + u) / 2.0f, rx = (l - g) / 2.0f, ry = (u - o) / 2.0f;
        auto square = [](float v) { return v * v; };
        // Each term is a side's squared distance from the centre in radii, and a corner is inside
        // when its two terms sum to at most 1. For an ellipse filling 0 to 10 both ways, corner
        // (8, 8) gives 0.72 and is inside; (9, 9) gives 1.28 and is not.
        const float F = square((box[0] - ecx) / rx), E = square((box[1] - ecy) / ry);
        const float C = square((box[3] - ecy) / ry), A = square((box[2] - ecx) / rx);
        if (!(E + F <= 1.0f || C + F <= 1.0f || A + E <= 1.0f || A + C <= 1.0f)) return false;
    }
    if (sprite->m_rotatedRectangle &&
        !SeparatingAxis_BoxEllipse(GetOrientedBox(), cx, cy, std::fabs(x1 - x2) / 2.0f, std::fabs(y2 - y1) / 2.0f))
        return false;
    if (MaskAsked(this, precise)) {
        if (CSkeletonInstance* skeleton = GetSkeletonInstance())
            return skeleton->CollidesWithEllipse(GetImageIndex(), i_x, i_y, i_imagescalex, i_imagescaley,
                                                 i_imageangle, g, o, l, u);
        return sprite->CollisionEllipse(Instance_MaskPose(this), SpriteBox{g, o, l, u});
    }
    return true;
}

bool CInstance::CollidesWithLine(float x1, float y1, float x2, float y2, bool precise) {
    CSprite* sprite = Instance_CollisionStart(this);
    if (sprite == nullptr) return false;
    const float e = Collision_Margin();
    const float* box = i_bbox;
    if (MissesBox(box, x1, y1, x2, y2, e)) return false;
    // Both coordinates swap together, so the segment stays the same and runs left to right, as the
    // clipping below assumes.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Clipped to the box's columns; the box tests above keep both divisions away from a vertical
    // line.
    float startX = x1, startY = y1;
    if (box[0] > x1) {
        startY = y1 + (box[0] - x1) * (y2 - y1) / (x2 - x1);
        startX = box[0];
    }
    float endY = y2;
    if (box[2] + e < x2) endY = y1 + (box[2] + e - x1) * (y2 - y1) / (x2 - x1);
    const float endX = std::min(box[2] + e, x2);
    // The clipped ends must not both lie above or both below the box. A line from (0, 0) to (20,
    // 10) against columns 5 to 15 with e = 0 has heights 2.5 and 7.5, so a box whose top is 8 is
    // missed although the bounding rectangles overlap.
    if ((startY < box[1] && endY < box[1]) || (startY >= box[3] + e && endY >= box[3] + e)) return false;
    if (sprite->m_rotatedRectangle && !SeparatingAxis_BoxSegment(GetOrientedBox(), startX, startY, endX, endY))
        return false;
    if (MaskAsked(this, precise)) {
        // Only the clipped part is handed on, rounded to whole pixels for the skeleton as well as
        // for the mask.
        const int32_t sx = ToInt(startX), sy = ToInt(startY), ex = ToInt(endX), ey = ToInt(endY);
        if (CSkeletonInstance* skeleton = GetSkeletonInstance())
            return skeleton->CollidesWithLine(GetImageIndex(), i_x, i_y, i_imagescalex, i_imagescaley,
                                              i_imageangle, static_cast<float>(sx), static_cast<float>(sy),
                                              static_cast<float>(ex), static_cast<float>(ey));
        return sprite->CollisionLine(Instance_MaskPose(this), sx, sy, ex, ey);
    }
    return true;
}
