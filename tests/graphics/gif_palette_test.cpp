#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/images/gif_recording.h"
#include "graphics/images/neuquant.h"

namespace {

// The fixed palette's known entries, and every entry's own colour mapping back to it.
TEST(GifPalette, FixedPaletteEntries) {
    const struct {
        uint8_t r, g, b;
        int32_t index;
    } cases[] = {
        {255, 255, 255, 255}, {0, 0, 0, 0}, {255, 0, 0, 224}, {0, 255, 0, 28}, {0, 0, 255, 3}, {31, 31, 63, 0},
        {32, 32, 64, 37},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Gif_FixedPaletteIndex(c.r, c.g, c.b), c.index) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    for (int32_t i = 0; i < 256; ++i) {
        uint8_t rgb[3];
        Gif_FixedPaletteColour(i, rgb);
        EXPECT_EQ(Gif_FixedPaletteIndex(rgb[0], rgb[1], rgb[2]), i);
    }
    uint8_t white[3];
    Gif_FixedPaletteColour(255, white);
    EXPECT_EQ(std::vector<int>(white, white + 3), (std::vector<int>{239, 239, 223}));
}

// The sampling step skips the primes that divide the pixel count.
TEST(GifPalette, SamplingStep) {
    const struct {
        int32_t n, step;
    } cases[] = {{1000, 499}, {998, 491}, {499 * 491, 487}, {499 * 491 * 487, 503}, {491, 499}};
    for (const auto& c : cases) EXPECT_EQ(NeuQuant::StepFor(c.n), c.step) << c.n;
}

// Frames of every size the quantiser takes, down to those whose schedule would step by zero
// samples: black and white and the first pixel come back exactly, the other colours near.
TEST(GifPalette, QuantiserKeepsItsReservedColoursAndLandsNearTheRest) {
    const uint32_t first = 0x123456;
    const uint32_t others[] = {0x000000, 0xFFFFFF, 0x2080E0, 0xC03010};
    for (int32_t n : {503, 2999, 3000, 20000}) {
        SCOPED_TRACE(n);
        std::vector<uint32_t> pixels(static_cast<size_t>(n));
        pixels[0] = first;
        for (int32_t i = 1; i < n; ++i) pixels[static_cast<size_t>(i)] = others[(i / 7) % 4];
        NeuQuant quantiser(pixels.data(), n);
        quantiser.Run();
        for (uint32_t pixel : {first, others[0], others[1], others[2], others[3]}) {
            const int32_t r = pixel & 0xFF, g = pixel >> 8 & 0xFF, b = pixel >> 16 & 0xFF;
            const int32_t found = quantiser.Search(r, g, b);
            ASSERT_GE(found, 0);
            uint8_t rgb[3];
            quantiser.Colour(found, rgb);
            const int32_t error = std::abs(rgb[0] - r) + std::abs(rgb[1] - g) + std::abs(rgb[2] - b);
            const bool reserved = pixel == first || pixel == 0 || pixel == 0xFFFFFF;
            EXPECT_LE(error, reserved ? 0 : 24) << std::hex << pixel;
        }
    }
}

} // namespace
