#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/pixel_reads.h"
#include "support/play_package.h"

namespace text_package {

constexpr uint32_t Opaque(uint32_t red, uint32_t green, uint32_t blue) { return red | green << 8 | blue << 16 | 0xFFu << 24; }

// The glyph records of tests/packages/text.kpk's font: code, image on the sheet region, advance,
// offset, and the kerning amount after an "A".
struct Glyph {
    uint32_t code;
    int32_t x, y, w, h;
    int32_t shift;
    int32_t offset;
    int32_t kernAfterA;
};
constexpr Glyph kGlyphs[] = {{'A', 1, 1, 3, 4, 4, 0, 0}, {'B', 6, 1, 2, 4, 3, 1, -1}};
constexpr int32_t kLineHeight = 4; // the tallest glyph

// The page colours each glyph texel (i, j) by its place: red 0x20 + 0x30 i (0x10 more for "B"),
// green 0x30 + 0x28 j, blue 0x80 for "A" and 0xE0 for "B"; everything else is clear.
uint32_t GlyphTexel(const Glyph& glyph, int32_t i, int32_t j) {
    const bool b = glyph.code == 'B';
    return Opaque(0x20 + 0x30 * i + (b ? 0x10 : 0), 0x30 + 0x28 * j, b ? 0xE0 : 0x80);
}

// A line's width: the advances, without kerning.
int32_t LineWidth(const std::string& text) {
    int32_t width = 0;
    for (char ch : text)
        for (const Glyph& g : kGlyphs)
            if (g.code == static_cast<uint32_t>(ch)) width += g.shift;
    return width;
}

// One text the game drew: its place, alignments and angle, as the package's calls give them.
struct DrawnText {
    const char* what;
    double x, y;
    int32_t hAlign, vAlign;
    double degrees;
    std::string text = "AB";

    // The colour the text leaves at the pixel centre, if a glyph texel covers it.
    bool Covers(double cx, double cy, uint32_t* colour) const {
        const double a = degrees * 3.14159265358979 / 180.0;
        const double s = std::sin(a), c = std::cos(a);
        const int32_t width = LineWidth(text);
        const double along0 = hAlign == 1 ? -(width / 2) : hAlign == 2 ? -width : 0;
        const double lift = vAlign == 2 ? kLineHeight : vAlign == 1 ? kLineHeight / 2 : 0;
        // The pen starts on the baseline direction (c, -s), lifted against the down direction (s, c).
        const double dx = cx - (x - lift * s), dy = cy - (y - lift * c);
        const double along = c * dx - s * dy, down = s * dx + c * dy;
        double pen = along0;
        const Glyph* previous = nullptr;
        for (char ch : text) {
            const Glyph* glyph = nullptr;
            for (const Glyph& g : kGlyphs)
                if (g.code == static_cast<uint32_t>(ch)) glyph = &g;
            if (glyph == nullptr) continue;
            if (previous != nullptr && previous->code == 'A') pen += glyph->kernAfterA;
            const double i = along - (pen + glyph->offset), j = down;
            if (i >= 0 && i < glyph->w && j >= 0 && j < glyph->h) {
                *colour = GlyphTexel(*glyph, static_cast<int32_t>(i), static_cast<int32_t>(j));
                return true;
            }
            pen += glyph->shift;
            previous = glyph;
        }
        return false;
    }
};

// The package's sprite font: font_add_sprite over spr_letters from "A", proportional, separation 1.
// Frame 0 holds the texels of the sheet's "A", frame 1 those of "B" placed one pixel into its
// 3-pixel frame; a proportional glyph advances by its texels' width + 1 and its frame is drawn
// back by the placement, so its texels start at the pen.
constexpr uint32_t kSpriteCodes[] = {'A', 'B'};

// The colour "AB" leaves at the pixel centre when drawn left and top with the sprite font from
// (x, y), if a frame's texel covers it.
bool SpriteFontCovers(double x, double y, double cx, double cy, uint32_t* colour) {
    double pen = x;
    for (uint32_t code : kSpriteCodes) {
        const Glyph* glyph = nullptr;
        for (const Glyph& g : kGlyphs)
            if (g.code == code) glyph = &g;
        const double i = cx - pen, j = cy - y;
        if (i >= 0 && i < glyph->w && j >= 0 && j < glyph->h) {
            *colour = GlyphTexel(*glyph, static_cast<int32_t>(i), static_cast<int32_t>(j));
            return true;
        }
        pen += glyph->w + 1;
    }
    return false;
}

// tests/packages/text.kpk draws these over a black screen from its Step event and prints the
// pixels around each; every pixel must be a glyph texel of the text over it, or black.
TEST(TextPackage, GlyphPixelsReadBackWhereTheRecordsPlaceThem) {
    const std::vector<DrawnText> drawn = {
        {"left and top", 4, 3, 0, 0, 0},
        {"centred", 30, 3, 1, 0, 0},
        {"right and bottom", 56, 28, 2, 2, 0},
        {"turned a quarter", 10, 28, 0, 0, 90},
    };
    std::string output;
    const int status = PlayPackage("text.kpk", &output);
    EXPECT_EQ(status, 0) << output;
    std::map<std::string, int32_t> readsOf;
    int32_t reads = 0;
    for (const PixelRead& read : PixelReadsIn(output)) {
        uint32_t expected = Opaque(0, 0, 0);
        std::string by = "the clear";
        for (const DrawnText& d : drawn) {
            uint32_t colour = 0;
            if (d.Covers(read.x + 0.5, read.y + 0.5, &colour)) expected = colour, by = d.what;
        }
        uint32_t colour = 0;
        if (SpriteFontCovers(42, 4, read.x + 0.5, read.y + 0.5, &colour)) expected = colour, by = "sprite font";
        EXPECT_EQ(read.value, expected) << read.line << " (" << by << ")";
        ++readsOf[by];
        ++reads;
    }
    EXPECT_EQ(reads, 10 * 7 * 3 + 7 * 11 + 9 * 6) << output;
    // Every text has both glyphs' texels among the reads: 3 x 4 + 2 x 4 each.
    for (const DrawnText& d : drawn) EXPECT_EQ(readsOf[d.what], 20) << d.what;
    EXPECT_EQ(readsOf["sprite font"], 20);
}

} // namespace text_package
