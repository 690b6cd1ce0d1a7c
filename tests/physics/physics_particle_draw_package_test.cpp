#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/pixel_reads.h"
#include "support/play_package.h"

namespace {

constexpr uint32_t Rgb(uint32_t red, uint32_t green, uint32_t blue) { return red | green << 8 | blue << 16; }

int32_t Channel(uint32_t word, int32_t channel) { return static_cast<int32_t>((word >> (8 * channel)) & 0xFF); }

// The particles tests/packages/physics_particle_draw.kpk makes, along y 8.
struct Particle {
    int32_t x;
    uint32_t flags;
    int32_t category;
    uint32_t colour; // red in the low byte
    float alpha;
};
constexpr Particle kParticles[] = {{8, 0, 0, Rgb(255, 0, 0), 1.0f},
                                   {24, 4, 0, Rgb(0, 0, 255), 1.0f},
                                   {40, 0, 3, Rgb(255, 255, 255), 1.0f},
                                   {56, 8, 3, Rgb(255, 255, 0), 1.0f},
                                   {72, 0, 0, Rgb(255, 255, 255), 0.5f}};

// One draw of the package, read at each particle's centre: whom it selects (flags 0 or a bit in
// common with the mask; category 0 or the particle's own) and in what colour (the frame's texels
// times the particle's own colour and alpha, or times the one colour of the _ext form at alpha 1).
struct CentreDraw {
    const char* name;
    uint32_t typeMask;
    int32_t category;
    uint32_t frame; // the frame's texel colour
    bool ownColour;
};
constexpr CentreDraw kDraws[] = {{"own", 0, 0, Rgb(255, 255, 255), true},
                                 {"category", 8, 3, Rgb(255, 255, 255), true},
                                 {"last", 4, 0, Rgb(0, 255, 0), false}};

uint32_t Modulate(uint32_t texel, uint32_t colour, float alpha) {
    // Over black, the vertex alpha (a byte cut from alpha × 255) scales what is drawn.
    const double a = static_cast<int32_t>(alpha * 255.0f) / 255.0;
    uint32_t out = 0;
    for (int32_t c = 0; c < 3; ++c)
        out |= static_cast<uint32_t>(Channel(texel, c) * Channel(colour, c) / 255 * a) << (8 * c);
    return out;
}

struct Expected {
    int32_t x, y;
    uint32_t rgb;
};

// Every pixel the game reads, in its order, worked out from the rules above.
std::vector<Expected> ExpectedReads() {
    const uint32_t black = 0, white = Rgb(255, 255, 255), red = Rgb(255, 0, 0);
    std::vector<Expected> reads;
    for (const CentreDraw& d : kDraws) {
        for (const Particle& p : kParticles) {
            const bool selected =
                (p.flags == 0 || (p.flags & d.typeMask) != 0) && (d.category == 0 || d.category == p.category);
            uint32_t rgb = black;
            if (selected) rgb = d.ownColour ? Modulate(d.frame, p.colour, p.alpha) : Modulate(d.frame, white, 1.0f);
            reads.push_back({p.x, 8, rgb});
        }
        // The first draw also reads about the red particle's quad: pixels 6 to 9 on both axes.
        if (d.ownColour && d.category == 0)
            for (const Expected e : {Expected{6, 6, red}, {9, 9, red}, {5, 8, black}, {10, 8, black}, {8, 5, black},
                                     {8, 10, black}})
                reads.push_back(e);
    }
    // Twice as wide, then turned a quarter: 4 wide (6 to 9) and 8 high (4 to 11).
    for (const Expected e : {Expected{8, 4, white}, {8, 11, white}, {6, 8, white}, {9, 8, white}, {8, 3, black},
                             {8, 12, black}, {5, 8, black}, {10, 8, black}})
        reads.push_back(e);
    // A sprite that does not exist draws nothing.
    reads.push_back({8, 8, black});
    return reads;
}

// The package builds with tools/packbuilder and plays as a game: each particle's quad lands
// centred on it (the room's 0.1 m a pixel undone) with its frame, its colour and its alpha, as the
// selection by type mask and category says; sub-image -1 draws the last frame; the _ext form
// scales and turns the quad; a missing sprite draws nothing and raises nothing.
TEST(PhysicsParticleDrawPackage, ParticlesDrawnByTheGameReadBackAsSelectedAndPlaced) {
    std::string output;
    ASSERT_EQ(PlayPackage("physics_particle_draw.kpk", &output), 0) << output;
    for (const char* name : {"case own", "case category", "case last", "case turned", "case missing"})
        EXPECT_NE(output.find(std::string(name) + "\n"), std::string::npos) << name << "\n" << output;
    const std::vector<PixelRead> reads = PixelReadsIn(output);
    const std::vector<Expected> expected = ExpectedReads();
    ASSERT_EQ(reads.size(), expected.size()) << output;
    for (size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE(reads[i].line);
        EXPECT_EQ(reads[i].x, expected[i].x);
        EXPECT_EQ(reads[i].y, expected[i].y);
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(Channel(reads[i].value, c), Channel(expected[i].rgb, c), 1) << "channel " << c;
    }
}

} // namespace
