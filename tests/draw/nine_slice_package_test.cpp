#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "nine_slice_rules.h"
#include "support/pixel_reads.h"
#include "support/play_package.h"

namespace nine_slice_package {
namespace {

constexpr uint32_t Rgba(uint32_t red, uint32_t green, uint32_t blue) { return red | green << 8 | blue << 16 | 0xFFu << 24; }

// Texel (x, y) of the package's 6 x 6 sprite: blue tells the 2 x 2 slice, red and green the place
// inside it.
uint32_t Texel(int32_t x, int32_t y) {
    const int32_t slice = (y / 2) * 3 + x / 2;
    return Rgba(100 * (x % 2) + 50, 100 * (y % 2) + 50, 25 * slice + 20);
}

// tests/packages/nine_slice.kpk draws its sprite twice over a black screen with the settings its
// script sets, and prints every pixel of a block that holds both. The game draws with its texture
// filter on, so a pixel is held to a texel only where its centre samples that texel's centre
// (every pixel of the tiled draw, and the odd scales of the stretched one put some there); every
// pixel outside both draws must be black.
TEST(NineSlicePackage, PixelsReadBackAreWhatTheSlicingRulesGive) {
    const SliceTrim whole{0, 0, 6, 6};
    const SliceDraw draws[] = {
        {6, 6, 3, 3, {2, 2, 2, 2}, {0, 0, 0, 0, 0}, 4, 4, 30, 22, 0, true, whole},
        {6, 6, 3, 3, {2, 2, 2, 2}, {1, 2, 1, 2, 2}, 40, 4, 31, 21, 0, true, whole},
    };
    std::string output;
    ASSERT_EQ(PlayPackage("nine_slice.kpk", &output), 0) << output;
    const auto atTexelCentre = [](double v) { return std::fabs(v - std::floor(v) - 0.5) < 0.01; };
    int32_t reads = 0, background = 0, inside[2] = {0, 0};
    for (const PixelRead& read : PixelReadsIn(output)) {
        ++reads;
        std::optional<uint32_t> expected = Rgba(0, 0, 0);
        for (int32_t i = 0; i < 2; ++i) {
            const SliceSeen seen = NineSliceSeenAt(draws[i], read.x + 0.5, read.y + 0.5);
            if (seen.kind == SliceSeen::Background) continue;
            expected.reset();
            if (seen.kind == SliceSeen::Texel && atTexelCentre(seen.frameX) && atTexelCentre(seen.frameY)) {
                expected = Texel(seen.x, seen.y);
                ++inside[i];
            }
        }
        if (!expected) continue;
        background += *expected == Rgba(0, 0, 0);
        EXPECT_EQ(read.value, *expected) << read.line;
    }
    EXPECT_EQ(reads, 72 * 26) << output;
    EXPECT_GT(background, 300);
    EXPECT_GE(inside[0], 30);
    EXPECT_GT(inside[1], 400);
}

} // namespace
} // namespace nine_slice_package
