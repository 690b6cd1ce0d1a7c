#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/pixel_reads.h"
#include "support/play_package.h"

namespace {

// What one frame of tests/packages/filters.kpk printed from its Draw GUI event.
struct FrameSeen {
    int32_t number = 0;
    int32_t app = -1;
    std::vector<PixelRead> pixels;
    std::set<int32_t> surfaces;
};

std::vector<FrameSeen> FramesIn(const std::string& output) {
    std::vector<FrameSeen> frames;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        if (word == "frame") {
            frames.emplace_back();
            fields >> frames.back().number;
            continue;
        }
        if (frames.empty()) continue;
        if (word == "app") {
            fields >> frames.back().app;
        } else if (word == "pixel") {
            for (const PixelRead& read : PixelReadsIn(line)) frames.back().pixels.push_back(read);
        } else if (word == "surfaces") {
            for (int32_t id = 0; fields >> id;) frames.back().surfaces.insert(id);
        }
    }
    return frames;
}

// Channels as 0..255, red first.
struct Colour {
    double channel[4];
};
Colour Unpack(uint32_t value) {
    return {{double(value & 0xFF), double(value >> 8 & 0xFF), double(value >> 16 & 0xFF), double(value >> 24)}};
}

constexpr double kInk[3] = {20, 40, 240};
constexpr double kPaper[3] = {200, 100, 50};

// The sprite's coverage at a pixel of its corner: half at (2, 0), none at (3, 0), whole elsewhere
// inside it; outside it, none.
double CoverageAt(int32_t x, int32_t y) {
    if (x >= 4 || y >= 4) return 0;
    if (y == 0 && x == 2) return 128;
    if (y == 0 && x == 3) return 0;
    return 255;
}

// The pixel with both filters on. Into the Ink layer's transparent surface the sprite leaves its
// colour times its coverage with the coverage as alpha; the filter turns that colour over and
// premultiplies it again, and lands on the paper with factors one and inverse source alpha, in
// colour and alpha alike. The whole-target filter then turns everything over once more, alpha
// kept.
Colour Filtered(int32_t x, int32_t y) {
    const double a = CoverageAt(x, y);
    Colour out{};
    for (int i = 0; i < 3; ++i) {
        const double stored = std::round(kInk[i] * a / 255);
        const double landed = (255 - stored) * a / 255 + kPaper[i] * (1 - a / 255);
        out.channel[i] = 255 - landed;
    }
    out.channel[3] = a + 255 * (1 - a / 255);
    return out;
}

// The pixel with both filters off: the sprite over the paper by source alpha and its inverse, in
// colour and alpha alike.
Colour Plain(int32_t x, int32_t y) {
    const double a = CoverageAt(x, y) / 255;
    Colour out{};
    for (int i = 0; i < 3; ++i) out.channel[i] = kInk[i] * a + kPaper[i] * (1 - a);
    out.channel[3] = 255 * a * a + 255 * (1 - a);
    return out;
}

// The game's Step event of frame 3 switches both effects off; the effects phase takes a switch at
// the next frame's start, so frames 1 to 3 are filtered. The one pooled surface (both layers ask
// for the target's size, and the Ink layer gives its surface back before the Whole layer takes
// one) is made in frame 1, reused in every filtered frame, and freed by the third trim after its
// last release (the trims run at the effects phase, before the frame's drawing).
TEST(LayerFiltersPackage, FiltersOnTheApplicationSurfaceAndThePooledSurface) {
    constexpr int32_t kSwitchedOffInStepOf = 3;
    constexpr int32_t kLastFiltered = kSwitchedOffInStepOf;
    constexpr int32_t kTrimsKeepingIt = 2;
    std::string output;
    ASSERT_EQ(PlayPackage("filters.kpk", &output), 0) << output;
    const std::vector<FrameSeen> frames = FramesIn(output);
    ASSERT_EQ(frames.size(), 7u) << output;
    const std::set<int32_t> first = frames[0].surfaces;
    ASSERT_EQ(first.size(), 2u) << "the application surface and one pooled surface";
    ASSERT_EQ(first.count(frames[0].app), 1u);
    int32_t pooled = -1;
    for (int32_t id : first)
        if (id != frames[0].app) pooled = id;
    for (const FrameSeen& frame : frames) {
        SCOPED_TRACE(testing::Message() << "frame " << frame.number);
        const bool filtered = frame.number <= kLastFiltered;
        ASSERT_EQ(frame.pixels.size(), 4u);
        for (const PixelRead& read : frame.pixels) {
            const Colour got = Unpack(read.value);
            const Colour want = filtered ? Filtered(read.x, read.y) : Plain(read.x, read.y);
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(got.channel[i], want.channel[i], 2.0) << read.line << " channel " << i;
        }
        std::set<int32_t> expected = {frame.app};
        if (frame.number <= kLastFiltered + kTrimsKeepingIt) expected.insert(pooled);
        EXPECT_EQ(frame.surfaces, expected);
    }
}

} // namespace
