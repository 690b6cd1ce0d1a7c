/*
 * Checks Sprite_WrapFrame against one table of whole, fractional, negative, huge and non-finite
 * frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "draw/sprites/sprite_draw.h"

namespace {

// Frame indexes wrap into the frame count: floor first, never negative.
TEST(SpriteFrames, IndexesWrapIntoTheFrameCount) {
    // With 3 frames, -0.5 floors to -1 and wraps to 2; NaN, infinity and counts of zero or below
    // must give 0.
    const struct {
        float frame;
        int32_t count, wrapped;
    } cases[] = {{3, 3, 0},         {-1, 3, 2},   {2.7f, 3, 2}, {-0.5f, 3, 2}, {4, 3, 1},
                 {-7, 3, 2},        {0, 1, 0},    {1e9f, 7, 6}, {NAN, 3, 0},   {5, 0, 0},
                 {2.9999998f, 3, 2}, {-0.0f, 3, 0}, {-1e-8f, 3, 2}, {INFINITY, 3, 0}, {0.5f, -2, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Sprite_WrapFrame(c.frame, c.count), c.wrapped) << c.frame << " of " << c.count;
}

} // namespace
