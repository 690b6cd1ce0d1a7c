/*
 * Draws the icon at compile time by testing each pixel's centre against a disc and three thick
 * line segments, then hands out a pointer to the finished constant array. The array lives as long
 * as the program, so callers neither free nor change it.
 */
#include "system/window/window_icon.h"

#include <array>
#include <cstddef>

namespace {

constexpr uint32_t kClear = 0x00000000u;
constexpr uint32_t kDisc = 0xFF1F5F6Bu;
constexpr uint32_t kMark = 0xFFF4E9D8u;

// Squared distance from a pixel's centre to a segment.
constexpr float SegmentDistance2(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax;
    const float dy = by - ay;
    // The projection's place along the segment, 0 at a and 1 at b, is clamped so that strokes get
    // round ends. The ends must differ, or this divides by zero.
    float t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const float ex = ax + t * dx - px;
    const float ey = ay + t * dy - py;
    return ex * ex + ey * ey;
}

// A disc with a light "K" on it: a stem and two strokes meeting at its middle.
constexpr std::array<uint32_t, kWindowIconSize * kWindowIconSize> MakeIcon() {
    std::array<uint32_t, kWindowIconSize * kWindowIconSize> pixels{};
    for (int32_t y = 0; y < kWindowIconSize; ++y) {
        for (int32_t x = 0; x < kWindowIconSize; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;
            const float cx = px - 16.0f;
            const float cy = py - 16.0f;
            // Column 0 stays clear: its centres lie 15.5 left of the middle and at least 0.5 above
            // or below.
            uint32_t colour = cx * cx + cy * cy <= 15.5f * 15.5f ? kDisc : kClear;
            const float stroke = 1.6f * 1.6f;
            if (SegmentDistance2(px, py, 11.0f, 8.0f, 11.0f, 24.0f) <= stroke ||
                SegmentDistance2(px, py, 12.0f, 17.0f, 21.0f, 8.0f) <= stroke ||
                SegmentDistance2(px, py, 14.0f, 15.0f, 21.5f, 24.0f) <= stroke)
                colour = kMark;
            pixels[static_cast<std::size_t>(y * kWindowIconSize + x)] = colour;
        }
    }
    return pixels;
}

constexpr std::array<uint32_t, kWindowIconSize * kWindowIconSize> kIcon = MakeIcon();

} // namespace

const uint32_t* WindowIcon_Pixels() { return kIcon.data(); }
