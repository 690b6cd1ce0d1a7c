#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/pixel_reads.h"
#include "support/play_package.h"

namespace {

constexpr uint32_t OpaquePixel(uint32_t red, uint32_t green, uint32_t blue) {
    return red | green << 8 | blue << 16 | 0xFFu << 24;
}

// tests/packages/particles.kpk draws two squares of 16 pixels (the fully covered middle of the
// square shape reaches 6 pixels from the centre) over black: green at alpha 1 about (40, 40), red at
// alpha 0.5 added about (80, 40). Each read pixel is the blend of the square over it, or black.
TEST(ParticlesPackage, SquaresDrawnByTheGameReadBackAsTheirBlends) {
    const uint32_t black = OpaquePixel(0, 0, 0);
    const uint32_t alphaByte = static_cast<uint32_t>(0.5f * 255.0f); // the vertex alpha, cut to a byte
    const struct {
        int32_t cx, cy;
        uint32_t colour;
    } squares[] = {{40, 40, OpaquePixel(0, 255, 0)}, {80, 40, OpaquePixel(255 * alphaByte / 255, 0, 0)}};
    std::string output;
    const int status = PlayPackage("particles.kpk", &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("count 2\n"), std::string::npos) << output;
    int32_t reads = 0, inside = 0;
    for (const PixelRead& read : PixelReadsIn(output)) {
        uint32_t expected = black;
        for (const auto& s : squares)
            if (std::abs(read.x - s.cx) <= 6 && std::abs(read.y - s.cy) <= 6) expected = s.colour, ++inside;
        EXPECT_EQ(read.value, expected) << read.line;
        ++reads;
    }
    EXPECT_EQ(reads, 8) << output;
    EXPECT_EQ(inside, 5);
}

} // namespace
