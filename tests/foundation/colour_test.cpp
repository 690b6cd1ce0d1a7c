/*
 * Checks the conversions between packed colours, RGB records and HSV triples, and the blending of
 * two colours. A packed colour holds red in its low byte, then green, then blue, and hue,
 * saturation and value all run from 0 to 255, so a full turn of 360 degrees is a hue of 255. Fixed
 * cases pin the edges: greys, wrapped hues, rounding and overflow. The last test then sends
 * generated cases through Python's colorsys in one run and reads the answers back in the order the
 * cases were written.
 */
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/colour.h"
#include "support/external_tools.h"

namespace {

void ExpectHSV(ColourHSV got, float h, float s, float v) {
    EXPECT_FLOAT_EQ(got.hue, h);
    EXPECT_FLOAT_EQ(got.saturation, s);
    EXPECT_FLOAT_EQ(got.value, v);
}

TEST(Colour, ToHSVOfPrimariesAndGreys) {
    ExpectHSV(Colour_ToHSV(0x0000FF), 0, 255, 255);
    // Green is 120 degrees, and 120 * 255 / 360 is 85; blue at 240 degrees gives 170 in the same
    // way.
    ExpectHSV(Colour_ToHSV(0x00FF00), 85, 255, 255);
    ExpectHSV(Colour_ToHSV(0xFF0000), 170, 255, 255);
    ExpectHSV(Colour_ToHSV(0x000000), 0, 0, 0);
    ExpectHSV(Colour_ToHSV(0x808080), 0, 0, 128);
    ExpectHSV(Colour_ToHSV(0xFF00FF), 255.0f * 300 / 360, 255, 255); // magenta: a negative hue wrapped
    // The record is set as red, green, blue, so these bytes are the packed colour 0x345678.
    ColourRGB rgb = ColourRGB_Set(0x78, 0x56, 0x34);
    ExpectHSV(ColourRGB_ToHSV(rgb), Colour_ToHSV(0x345678).hue, Colour_ToHSV(0x345678).saturation,
              Colour_ToHSV(0x345678).value);
}

TEST(Colour, FromHSV) {
    EXPECT_EQ(ColourHSV_ToColour({0, 255, 255}), 0x0000FFu);
    EXPECT_EQ(ColourHSV_ToColour({255, 255, 255}), 0x0000FFu) << "a hue of 255 is 360 degrees, taken as 0";
    EXPECT_EQ(ColourHSV_ToColour({0, 0, 128}), 0x808080u);
    EXPECT_EQ(ColourHSV_ToColour({85, 255, 255}), 0x00FF00u);
    EXPECT_EQ(ColourHSV_ToColour({170, 255, 255}), 0xFF0000u);
    // A hue of -100 is about -141 degrees, or -2.35 sixths of a turn, which truncates to -2. The
    // braces fill the triple directly, without the limits that ColourHSV_Set applies below.
    EXPECT_EQ(ColourHSV_ToColour({-100, 255, 255}), 0xFF00FFu)
        << "a hue that truncates to a negative row takes the last row; channels are limited to 255";
    ColourRGB rgb = ColourHSV_ToRGB({170, 255, 255});
    EXPECT_EQ(rgb.blue, 255);
    EXPECT_EQ(rgb.green, 0);
    EXPECT_EQ(rgb.red, 0);
    ColourHSV limited = ColourHSV_Set(300, -5, 128);
    ExpectHSV(limited, 255, 0, 128);
}

TEST(Colour, MergeRoundsHalfToEvenAndWraps) {
    EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, 0.5f), 0x808080u) << "127.5 rounds to 128";
    EXPECT_EQ(Colour_Merge(0x000000, 0x000001, 0.5f), 0u) << "0.5 rounds to 0";
    EXPECT_EQ(Colour_Merge(0x000000, 0x000003, 0.5f), 2u) << "1.5 rounds to 2";
    EXPECT_EQ(Colour_Merge(0x000000, 0x0000FF, 2.0f), 0xFEu) << "510 keeps its low 8 bits";
    EXPECT_EQ(Colour_Merge(0x102030, 0x405060, 0.0f), 0x102030u);
    EXPECT_EQ(Colour_Merge(0x102030, 0x405060, 1.0f), 0x405060u);
    // 255 + (0 - 255) * -1 is 510, or 0x1FE, whose low 8 bits are 0xFE.
    EXPECT_EQ(Colour_Merge(0x0000FF, 0, -1.0f), 0xFEu) << "t below 0 also wraps";
    // Converting a float that the integer type cannot hold is undefined in C++, so the merge must
    // deal with such values itself.
    EXPECT_EQ(Colour_Merge(0x0000FF, 0, 1e30f), 0u) << "far out of range is defined, not a crash";
    // Green goes from 0 to 1, so its half is 0.5 and rounds to 0, while red and blue reach 127.5
    // and round to 128.
    ColourRGB a = ColourRGB_Set(0, 0, 0), b = ColourRGB_Set(0xFF, 0x01, 0xFF);
    ColourRGB m = ColourRGB_Merge(a, b, 0.5f);
    EXPECT_EQ(ColourRGB_ToColour(m), 0x800080u);
}

TEST(Colour, RgbRecords) {
    EXPECT_EQ(ColourRGB_ToColour(ColourRGB_Set(0x11, 0x22, 0x33)), 0x332211u);
    ColourRGB r = ColourRGB_Reverse(ColourRGB_Set(0x11, 0x22, 0x33));
    EXPECT_EQ(r.blue, 0x11);
    EXPECT_EQ(r.green, 0x22);
    EXPECT_EQ(r.red, 0x33);
}

// Random colours and triples against Python's colorsys (in double precision): the hue and
// saturation and value agree to single-precision rounding, and each channel agrees exactly unless
// the double value sits within a hair of a rounding boundary.
TEST(Colour, AgreesWithPythonColorsys) {
    // The fixed seed repeats the same engine sequence on each run, so a failure can be reproduced.
    std::mt19937 engine(5);
    std::ostringstream input;
    std::vector<uint32_t> colours;
    std::vector<ColourHSV> triples;
    for (int i = 0; i < 400; ++i) {
        uint32_t c = engine() & 0xFFFFFF;
        // The largest factor is 19, and 19 * 0x0D is 247, so no byte carries into the next and the
        // three channels stay equal.
        if (i < 20) c = (i * 0x0D0D0D) & 0xFFFFFF; // greys and near-greys
        colours.push_back(c);
        input << "c " << (c & 0xFF) << ' ' << ((c >> 8) & 0xFF) << ' ' << ((c >> 16) & 0xFF) << '\n';
    }
    std::uniform_real_distribution<float> d(0.0f, 255.0f);
    for (int i = 0; i < 400; ++i) {
        ColourHSV hsv{d(engine), d(engine), d(engine)};
        // Zero saturation and a hue of exactly 255 would hardly ever come up at random, so they
        // are planted at regular steps; at 0, 170 and 340 both apply.
        if (i % 10 == 0) hsv.saturation = 0;
        if (i % 17 == 0) hsv.hue = 255;
        triples.push_back(hsv);
        char line[128];
        // Nine significant digits are enough to give back the same float, so both sides work from
        // equal inputs.
        std::snprintf(line, sizeof line, "h %.9g %.9g %.9g\n", hsv.hue, hsv.saturation, hsv.value);
        input << line;
    }
    ScratchDir dir;
    std::string file = dir.Write("cases", input.str());
    // The first letter of a line picks the direction: 'c' goes from RGB to HSV, anything else from
    // HSV to RGB. Channels are printed with 0.5 added, so that taking the floor later rounds them
    // to the nearest whole number.
    std::string script = dir.Write("colorsys_cases.py", R"(import colorsys, sys
for line in open(sys.argv[1]):
    k, a, b, c = line.split()
    if k == 'c':
        h, s, v = colorsys.rgb_to_hsv(int(a) / 255, int(b) / 255, int(c) / 255)
        print(repr(h * 255), repr(s * 255), repr(v * 255))
    else:
        r, g, b = colorsys.hsv_to_rgb(float(a) / 255, float(b) / 255, float(c) / 255)
        print(repr(r * 255 + 0.5), repr(g * 255 + 0.5), repr(b * 255 + 0.5))
)");
    // The answers come three to a line, all colours first and then all triples, so the two loops
    // below must keep that order.
    std::istringstream out(RunTool(std::string(kPython) + " " + script + " " + file));
    for (uint32_t c : colours) {
        double h, s, v;
        out >> h >> s >> v;
        ColourHSV ours = Colour_ToHSV(c);
        EXPECT_NEAR(ours.hue, h, 1e-3) << std::hex << c;
        EXPECT_NEAR(ours.saturation, s, 1e-3) << std::hex << c;
        EXPECT_NEAR(ours.value, v, 1e-3) << std::hex << c;
    }
    for (const ColourHSV& hsv : triples) {
        double channel[3];
        out >> channel[0] >> channel[1] >> channel[2];
        uint32_t ours = ColourHSV_ToColour(hsv);
        int got[3] = {int(ours & 0xFF), int((ours >> 8) & 0xFF), int((ours >> 16) & 0xFF)};
        for (int k = 0; k < 3; ++k) {
            double expected = std::floor(channel[k]);
            double fraction = channel[k] - expected;
            // With 128.0004 the double rounds to 128, but a single-precision result a little lower
            // gives 127; within this margin a difference of one is accepted.
            bool nearBoundary = fraction < 1e-3 || fraction > 1 - 1e-3;
            if (nearBoundary) EXPECT_NEAR(got[k], expected, 1.0);
            else EXPECT_EQ(got[k], expected) << hsv.hue << ' ' << hsv.saturation << ' ' << hsv.value << " channel " << k;
        }
    }
    // Too little output from the script would have failed a read and left the stream bad; the
    // newline after the last number keeps it short of its end.
    EXPECT_TRUE(out.good());
}

} // namespace
