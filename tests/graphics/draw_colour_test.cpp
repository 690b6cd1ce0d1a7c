#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "graphics/draw_colour.h"

namespace {

// Each case starts from the state's start.
class DrawColour : public testing::Test {
protected:
    void SetUp() override { Draw_ResetColour(); }
    void TearDown() override { Draw_ResetColour(); }
};

// The alpha is kept as a byte: limited to 0..1, times 255, truncated; the colour word carries it on
// top and reads it back over 255.
TEST_F(DrawColour, TheAlphaIsKeptAsATruncatedByte) {
    const struct {
        float alpha;
        uint32_t byte;
    } cases[] = {
        {1.5f, 255}, {1.0f, 255}, {0.5f, 127}, {0.999f, 254}, {0.0f, 0},
        {-0.5f, 0},  {std::numeric_limits<float>::quiet_NaN(), 0},   {0.01f, 2},
    };
    for (const auto& c : cases) {
        Draw_SetAlpha(c.alpha);
        EXPECT_EQ(Draw_GetColour() >> 24, c.byte) << c.alpha;
        EXPECT_EQ(Draw_GetAlpha(), static_cast<float>(c.byte) / 255.0f) << c.alpha;
        EXPECT_EQ(Alpha_ToByte(c.alpha), c.byte) << c.alpha;
    }
}

// Setting the colour keeps the alpha byte, and setting the alpha keeps the colour; the byte setters
// pack blue, green, red and keep the alpha unless given one.
TEST_F(DrawColour, ColourAndAlphaAreSetApart) {
    EXPECT_EQ(Draw_GetColour(), 0xFF000000u) << "opaque black at the start";
    Draw_SetAlpha(0.0f);
    Draw_SetColour(0xFFFFFF);
    EXPECT_EQ(Draw_GetColour(), 0x00FFFFFFu);
    Draw_SetColour(0xAB123456);
    EXPECT_EQ(Draw_GetColour(), 0x00123456u) << "the colour's own top byte is not the alpha";
    Draw_SetAlpha(0.5f);
    EXPECT_EQ(Draw_GetColour(), 0x7F123456u);
    EXPECT_EQ(Draw_GetRed(), 0x56);
    EXPECT_EQ(Draw_GetGreen(), 0x34);
    EXPECT_EQ(Draw_GetBlue(), 0x12);
    Draw_SetColourBytes(0x1AB, 0x2CD, 0x3EF);
    EXPECT_EQ(Draw_GetColour(), 0x7FABCDEFu);
    Draw_SetColourBytesAlpha(1, 2, 3, 1.0f);
    EXPECT_EQ(Draw_GetColour(), 0xFF010203u);
}

TEST_F(DrawColour, ColourWordsPackTheirBytes) {
    EXPECT_EQ(Draw_MakeColour(0x112, 0x234, 0x356), 0x563412u);
    EXPECT_EQ(Colour_WithAlpha(0xAB123456u, 0x80), 0x80123456u);
    EXPECT_EQ(Colour_PackWithAlpha(0x1AB, 0x2CD, 0x3EF, 0x40), 0x40ABCDEFu);
    EXPECT_EQ(Colour_Identity(0xDEADBEEFu), 0xDEADBEEFu);
}

// The quads' own alpha bytes: truncated (255 from 256 on), or rounded, both 0 below 0 and for NaN.
TEST_F(DrawColour, QuadAlphaBytesTruncateOrRound) {
    const struct {
        float alpha;
        uint32_t truncated;
        uint32_t rounded;
    } cases[] = {
        {0.5f, 127, 128}, {1.0f, 255, 255}, {1.003f, 255, 255}, {2.0f, 255, 255}, {0.0019f, 0, 0},
        {0.003f, 0, 1},   {-1.0f, 0, 0},    {std::numeric_limits<float>::quiet_NaN(), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Alpha_ToQuadByte(c.alpha), c.truncated) << c.alpha;
        EXPECT_EQ(Alpha_ToRoundedByte(c.alpha), c.rounded) << c.alpha;
    }
}

// White quads come from a cache keyed on the alpha: an alpha within 0.0001 of the cached one answers
// the cached words (even where its own byte would differ), a farther one rebuilds them. Other
// colours are computed every time.
TEST_F(DrawColour, WhiteQuadColoursAreCachedOnTheAlpha) {
    // Just below 128 / 255, and past it by less than the tolerance.
    const float belowByte = 127.99f / 255.0f;
    const float pastByte = belowByte + 0.00008f;
    ASSERT_EQ(Alpha_ToQuadByte(pastByte), 128u);
    const struct {
        const char* name;
        uint32_t colour;
        float first;
        float second;
        float cachedAfter;
        uint32_t secondByte;
    } cases[] = {
        {"within the tolerance", 0xFFFFFFFFu, 0.5f, 0.50005f, 0.5f, 127},
        {"past it", 0xFFFFFFFFu, 0.5f, 0.5002f, 0.5002f, 127},
        {"a hit keeps the cached byte", 0x00FFFFFFu, belowByte, pastByte, belowByte, 127},
        {"a colour is never cached", 0x00FFFFFEu, belowByte, pastByte, 1.0f, 128},
    };
    for (const auto& c : cases) {
        Draw_ResetColour();
        Draw_GetQuadColours(c.colour, c.first);
        const uint32_t* words = Draw_GetQuadColours(c.colour, c.second);
        EXPECT_EQ(Draw_GetQuadColourCacheAlpha(), c.cachedAfter) << c.name;
        for (int corner = 0; corner < 4; ++corner) {
            EXPECT_EQ(words[corner], (c.secondByte << 24) | (c.colour & 0xFFFFFFu)) << c.name << " corner " << corner;
        }
    }
}

// With the corner ids on, the four corners differ only in the lowest bit of red and of blue: both
// clear, red, blue, both, in corner order; everything else is the plain colour's.
TEST_F(DrawColour, CornerIdsSitInTheLowestBitsOfRedAndBlue) {
    const struct {
        uint32_t colour;
        float alpha;
    } cases[] = {{0xFFFFFFFFu, 1.0f}, {0xFFFFFFu, 0.25f}, {0x123456u, 0.5f}, {0x010101u, 1.0f}, {0xFEFEFEu, 0.75f}};
    static constexpr uint32_t kBits[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& c : cases) {
        Draw_SetCornerIds(false);
        const uint32_t plain = Draw_GetQuadColours(c.colour, c.alpha)[0];
        Draw_SetCornerIds(true);
        const uint32_t* words = Draw_GetQuadColours(c.colour, c.alpha);
        for (int corner = 0; corner < 4; ++corner) {
            EXPECT_EQ(words[corner] & 0xFFFEFFFEu, plain & 0xFFFEFFFEu) << std::hex << c.colour << " corner " << corner;
            EXPECT_EQ(words[corner] & 1u, kBits[corner][0]) << std::hex << c.colour << " corner " << corner;
            EXPECT_EQ((words[corner] >> 16) & 1u, kBits[corner][1]) << std::hex << c.colour << " corner " << corner;
        }
    }
}

// The reset puts every part back: colour, alpha, default, corner ids and the white cache.
TEST_F(DrawColour, TheResetPutsEverythingBack) {
    Draw_SetAlpha(0.25f);
    Draw_SetColour(0x123456);
    Draw_SetDefaultColour(0xFF654321u);
    Draw_SetCornerIds(true);
    Draw_GetQuadColours(0xFFFFFFFFu, 0.25f);
    EXPECT_EQ(Draw_GetDefaultColour(), 0x654321u) << "the default has no alpha byte";
    Draw_ResetColour();
    EXPECT_EQ(Draw_GetColour(), 0xFF000000u);
    EXPECT_EQ(Draw_GetAlpha(), 1.0f);
    EXPECT_EQ(Draw_GetDefaultColour(), 0u);
    EXPECT_FALSE(Draw_GetCornerIds());
    EXPECT_EQ(Draw_GetQuadColourCacheAlpha(), 1.0f);
    EXPECT_EQ(Draw_GetQuadColours(0xFFFFFFFFu, 1.0f)[3], 0xFFFFFFFFu);
}

} // namespace
