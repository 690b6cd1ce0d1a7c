#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "support/play_package.h"

namespace {
namespace played_vertex_buffers {

constexpr uint32_t Rgba(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha = 255) {
    return red | green << 8 | blue << 16 | alpha << 24;
}

// A script colour (0xBBGGRR) as an opaque pixel.
constexpr uint32_t FromScript(uint32_t colour) { return Rgba(colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF); }

// What tests/packages/vertex_buffers.kpk draws: its texture's four 2 x 2 blocks, the one vertex
// colour, the quad's place and the clear colour.
constexpr uint32_t kBlocks[2][2] = {{FromScript(0x3020E0), FromScript(0x20C040)},
                                    {FromScript(0xF04010), FromScript(0xFFFFFF)}};
constexpr uint32_t kVertexColour = FromScript(0xC080FF);
constexpr uint32_t kClear = FromScript(0x102030);
constexpr int32_t kQuad = 4;

// A pixel of the quad is the texel under it times the vertex colour (the shader's product, in
// bytes); around it the clear colour shows.
uint32_t Expected(int32_t x, int32_t y) {
    if (x < kQuad || y < kQuad || x >= kQuad + 4 || y >= kQuad + 4) return kClear;
    const uint32_t texel = kBlocks[(y - kQuad) / 2][(x - kQuad) / 2];
    uint32_t pixel = 0;
    for (int c = 0; c < 4; ++c) {
        const double a = static_cast<double>(texel >> (8 * c) & 0xFF) / 255.0;
        const double b = static_cast<double>(kVertexColour >> (8 * c) & 0xFF) / 255.0;
        pixel |= static_cast<uint32_t>(std::lround(a * b * 255.0)) << (8 * c);
    }
    return pixel;
}

// The game builds the quad in its own vertex format, submits it as built and frozen, and prints
// what draw_getpixel_ext reads around and on it: both passes give the values of the vertices.
TEST(VertexBuffersPackage, TheQuadDrawsItsTexelsTimesItsColourUnfrozenAndFrozen) {
    std::string output;
    ASSERT_EQ(PlayPackage("vertex_buffers.kpk", &output), 0) << output;
    std::istringstream lines(output);
    int32_t reads[2] = {0, 0};
    int32_t freezes = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string head;
        fields >> head;
        if (head == "freeze") {
            double result = -2;
            fields >> result;
            EXPECT_EQ(result, 0) << line;
            ++freezes;
        } else if (head == "pixel") {
            int32_t pass = -1, x = -1, y = -1;
            double value = -1;
            ASSERT_TRUE(fields >> pass >> x >> y >> value) << line;
            ASSERT_TRUE(pass == 0 || pass == 1) << line;
            const uint32_t expected = Expected(x, y);
            const auto actual = static_cast<uint32_t>(value);
            for (int c = 0; c < 4; ++c) {
                const int a = static_cast<int>(actual >> (8 * c) & 0xFF);
                const int e = static_cast<int>(expected >> (8 * c) & 0xFF);
                EXPECT_LE(std::abs(a - e), 1) << line << " channel " << c << " expected " << expected;
            }
            ++reads[pass];
        }
    }
    EXPECT_EQ(reads[0], 36) << output;
    EXPECT_EQ(reads[1], 36) << output;
    EXPECT_EQ(freezes, 1) << output;
}

} // namespace played_vertex_buffers
} // namespace
