// The bounding box of a sprite drawn with its nine-slice settings.
#include <cmath>

#include "assets/sprites/nine_slice.h"
#include "assets/sprites/sprite.h"

namespace {

// One axis: the insets before and after keep their size inside the drawn size, the part between
// stretches to fill the rest.
struct SliceAxis {
    float before, after, size, scaledSize, stretch, firstPart;

    SliceAxis(float before_, float after_, float size_, float scaledSize_)
        : before(before_), after(after_), size(size_), scaledSize(scaledSize_) {
        if (before > scaledSize) {
            firstPart = scaledSize;
            stretch = 0.0f;
        } else if (before + after > scaledSize) {
            firstPart = before;
            stretch = 0.0f;
        } else {
            firstPart = before;
            stretch = scaledSize - (before + after);
        }
    }

    float Map(float v) const {
        if (v <= before) return v;
        if (v >= size - after) return v - (size - after) + (stretch + firstPart);
        return (v - before) / (size - after - before) * stretch + firstPart;
    }
};

// Puts a pair back in order when a negative scale turned it round; the new far edge is the old
// near one truncated toward zero.
void Order(float& low, float& high) {
    if (low > high) {
        const float oldLow = low;
        low = high;
        high = std::trunc(oldLow);
    }
}

} // namespace

SpriteBox CSprite::GetNineSliceBBox(float xscale, float yscale, bool legacy) const {
    const float e = legacy ? 1.0f : 0.0f;
    const float L = m_bbox.left, T = m_bbox.top, R1 = m_bbox.right + 1.0f, B1 = m_bbox.bottom + 1.0f;
    const float sx = std::fabs(xscale), sy = std::fabs(yscale);
    const float ox = static_cast<float>(m_originX), oy = static_cast<float>(m_originY);
    float left, top, right, bottom;
    if (m_nineSlice == nullptr || !m_nineSlice->m_enabled) {
        left = (L - ox) * sx;
        right = (R1 - ox) * sx;
        top = (T - oy) * sy;
        bottom = (B1 - oy) * sy;
    } else {
        const float w = static_cast<float>(m_width), h = static_cast<float>(m_height);
        if (L == 0.0f && T == 0.0f && static_cast<int32_t>(R1) == static_cast<int32_t>((w - 1.0f) + e) &&
            static_cast<int32_t>(B1) == static_cast<int32_t>((h - 1.0f) + e)) {
            left = top = 0.0f;
            right = R1 * sx;
            bottom = B1 * sy;
        } else {
            const SliceAxis across(static_cast<float>(m_nineSlice->m_left), static_cast<float>(m_nineSlice->m_right), w,
                                   w * sx);
            const SliceAxis down(static_cast<float>(m_nineSlice->m_top), static_cast<float>(m_nineSlice->m_bottom), h,
                                 h * sy);
            left = std::fmin(across.Map(L), across.scaledSize);
            right = std::fmin(across.Map(R1), across.scaledSize);
            top = std::fmin(down.Map(T), down.scaledSize);
            bottom = std::fmin(down.Map(B1), down.scaledSize);
        }
        left -= ox * sx;
        right -= ox * sx;
        top -= oy * sy;
        bottom -= oy * sy;
    }
    if (xscale < 0.0f) {
        left = -left;
        right = -right;
    }
    if (yscale < 0.0f) {
        top = -top;
        bottom = -bottom;
    }
    Order(left, right);
    Order(top, bottom);
    return SpriteBox{left, top, right - e, bottom - e};
}
