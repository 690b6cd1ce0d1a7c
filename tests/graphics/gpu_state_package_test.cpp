#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/pixel_reads.h"
#include "support/play_package.h"

namespace {
namespace gpu_state_package {

struct Colour {
    double r, g, b, a; // 0 to 255
};

// A rectangle the game drew (pixels left to right and top to bottom, far edges included) and the
// target's colour there from the one under it.
struct Drawn {
    const char* what;
    int32_t left, top, right, bottom;
    Colour (*over)(Colour target);
};

constexpr Colour kClear = {100, 150, 200, 255};

double Clamp(double v) { return std::clamp(v, 0.0, 255.0); }

// Additive: source x source alpha + target. Subtractive: target x (1 - source), alpha by the
// source's alpha. Normal with fog: the colour moved halfway to the fog colour, blended by alpha 1.
const Drawn kDrawn[] = {
    {"additive", 10, 10, 20, 20,
     [](Colour t) { return Colour{Clamp(t.r + 40), Clamp(t.g + 80), Clamp(t.b + 20), Clamp(t.a + 255)}; }},
    {"subtractive", 30, 10, 40, 20,
     [](Colour t) { return Colour{t.r * (1 - 64 / 255.0), t.g * (1 - 128 / 255.0), t.b * 0, t.a * 0}; }},
    {"fogged", 50, 10, 60, 20,
     [](Colour) { return Colour{200 + 0.5 * (0 - 200), 40 + 0.5 * (100 - 40), 0 + 0.5 * (255 - 0), 255}; }},
    {"fog off", 70, 10, 80, 20, [](Colour) { return Colour{200, 40, 0, 255}; }},
};

int32_t Channel(uint32_t value, int32_t channel) { return static_cast<int32_t>((value >> (8 * channel)) & 0xFF); }

TEST(GpuStatePackage, BlendModesAndFogGiveTheirFormulasColours) {
    std::string output;
    const int status = PlayPackage("gpu_state.kpk", &output);
    EXPECT_EQ(status, 0) << output;
    int32_t reads = 0, inside = 0;
    for (const PixelRead& read : PixelReadsIn(output)) {
        Colour expected = kClear;
        const char* by = "the clear";
        for (const Drawn& d : kDrawn) {
            if (read.x >= d.left && read.x <= d.right && read.y >= d.top && read.y <= d.bottom) {
                expected = d.over(kClear);
                by = d.what;
            }
        }
        const double channels[4] = {expected.r, expected.g, expected.b, expected.a};
        for (int32_t ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(Channel(read.value, ch), channels[ch], 1.0) << read.line << " (" << by << ") channel " << ch;
        ++reads;
        inside += by != std::string("the clear");
    }
    EXPECT_EQ(reads, 11) << output;
    EXPECT_EQ(inside, 8) << output;
}

} // namespace gpu_state_package
} // namespace
