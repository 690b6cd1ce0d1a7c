/*
 * Tests glyph lookup, kerning and line measuring on small fonts built in memory. Each list of
 * glyph specs is packed into one byte buffer, a font is pointed at the records inside it, and the
 * queries run against that font. The buffer has to stay alive and unmoved while the font is used.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/font.h"

namespace font_glyphs {

struct GlyphSpec {
    uint16_t code;
    int16_t shift;
    int16_t height;
    std::vector<std::pair<uint16_t, int16_t>> kerning; // sorted by preceding code
};

// A font whose records lie one after another with their kerning pairs, as in a package.
class GlyphFont {
public:
    explicit GlyphFont(const std::vector<GlyphSpec>& specs, float xScale = 1.0f, float yScale = 1.0f) {
        // Offsets are noted instead of pointers, because the buffer may move each time it grows.
        std::vector<size_t> at;
        for (const GlyphSpec& spec : specs) {
            at.push_back(m_bytes.size());
            FontGlyph record{};
            record.code = spec.code;
            record.w = spec.shift;
            record.h = spec.height;
            record.shift = spec.shift;
            // Tells how many 4-byte pairs follow the record: the preceding code, then the amount,
            // 2 bytes each.
            record.kerningCount = static_cast<int16_t>(spec.kerning.size());
            // One odd byte before each record keeps the reads honest about alignment.
            m_bytes.push_back(0);
            at.back() += 1;
            const auto* raw = reinterpret_cast<const uint8_t*>(&record);
            m_bytes.insert(m_bytes.end(), raw, raw + sizeof(record));
            for (const auto& [code, amount] : spec.kerning) {
                uint8_t pair[4];
                std::memcpy(pair, &code, 2);
                std::memcpy(pair + 2, &amount, 2);
                m_bytes.insert(m_bytes.end(), pair, pair + 4);
            }
        }
        font.m_glyphCount = static_cast<int32_t>(specs.size());
        font.m_glyphs = new FontGlyph*[specs.size()];
        for (size_t i = 0; i < specs.size(); ++i) {
            // Safe to form only now that the last byte has been added and the buffer no longer
            // moves.
            font.m_glyphs[i] = reinterpret_cast<FontGlyph*>(m_bytes.data() + at[i]);
            if (specs[i].height > font.m_maxGlyphHeight) font.m_maxGlyphHeight = specs[i].height;
        }
        font.m_xScale = xScale;
        font.m_yScale = yScale;
    }

    std::vector<uint8_t> m_bytes; // declared first: the font's pointers go before the bytes
    CFontVT font;
};

// The codes ascend, and appending 0x25AF for the boxed font keeps them so.
const std::vector<GlyphSpec> kLetters = {
    {'A', 7, 10, {}},
    {'B', 8, 12, {{'A', -2}, {'B', 1}, {'V', 3}}},
    {'C', 9, 11, {{'A', -1}}},
    {'V', 6, 9, {}},
};

// A missing code gives the glyph of 0x25AF where the font has one, and null otherwise. The whole
// code counts: 0x10041 does not find 'A' (0x41).
TEST(FontGlyphs, LooksUpCodesWithTheFallback) {
    std::vector<GlyphSpec> withBox = kLetters;
    withBox.push_back({0x25AF, 5, 10, {}});
    GlyphFont plain(kLetters);
    GlyphFont boxed(withBox);
    const struct {
        uint32_t code;
        int plainShift; // -1: no glyph
        int boxedShift;
    } cases[] = {
        {'A', 7, 7}, {'C', 9, 9}, {'V', 6, 6}, {'Z', -1, 5}, {'0', -1, 5},
        {0x25AF, -1, 5}, {0x10041, -1, 5}, {0x1F600, -1, 5}, {0, -1, 5},
    };
    for (const auto& c : cases) {
        const FontGlyph* a = plain.font.GetGlyph(c.code);
        const FontGlyph* b = boxed.font.GetGlyph(c.code);
        EXPECT_EQ(a != nullptr ? a->shift : -1, c.plainShift) << std::hex << c.code;
        EXPECT_EQ(b != nullptr ? b->shift : -1, c.boxedShift) << std::hex << c.code;
        EXPECT_EQ(plain.font.GetShift(c.code), c.plainShift < 0 ? 0 : c.plainShift) << std::hex << c.code;
    }
}

// Pairs are stored with the second character and searched by the one before it. Unlike glyph
// lookup, the preceding code is matched by its low 16 bits, so 0x10041 finds the pair of 'A', -2.
TEST(FontGlyphs, FindsKerningPairs) {
    GlyphFont font(kLetters);
    const struct {
        uint32_t previous;
        uint32_t code;
        bool found;
        int32_t amount;
    } cases[] = {
        {'A', 'B', true, -2}, {'B', 'B', true, 1}, {'V', 'B', true, 3}, {'C', 'B', false, 0},
        {'A', 'C', true, -1}, {'B', 'C', false, 0}, {'A', 'A', false, 0}, {0x10041, 'B', true, -2},
    };
    for (const auto& c : cases) {
        int32_t amount = 0;
        EXPECT_EQ(font.font.FindKerning(c.previous, font.font.GetGlyph(c.code), &amount), c.found)
            << c.previous << " " << c.code;
        EXPECT_EQ(amount, c.amount) << c.previous << " " << c.code;
    }
    int32_t amount = 0;
    // Lookup can return null, so a null glyph must simply have no pair.
    EXPECT_FALSE(font.font.FindKerning('A', nullptr, &amount));
}

// Widths truncate after every character and add the spacing between characters; a prefix's
// width also counts the spacing before the character that follows it.
TEST(FontGlyphs, MeasuresLines) {
    // At scale 1.5, A B C runs 10.5 to 10, then 22, then 35.5 to 35, while the two-character
    // prefix stays untruncated at 22.5. Kerning plays no part: at scale 1 the width is 7 + 8 + 9 =
    // 24 despite the A B pair. Z has no glyph and adds nothing.
    const struct {
        std::vector<uint32_t> text;
        float xScale;
        float spacing;
        int32_t width;
        float widthN2;
    } cases[] = {
        {{}, 1.0f, 0.0f, 0, 0.0f},
        {{'A', 'B', 'C'}, 1.0f, 0.0f, 24, 15.0f},
        {{'A', 'B', 'C'}, 1.5f, 0.0f, 35, 22.5f},
        {{'A', 'A', 'A'}, 1.5f, 0.0f, 30, 21.0f},
        {{'A', 'B', 'C'}, 1.0f, 2.5f, 28, 20.0f},
        {{'A', 'Z', 'C'}, 1.0f, 0.0f, 16, 7.0f},
        {{'V'}, 1.0f, 4.0f, 6, 6.0f},
    };
    for (const auto& c : cases) {
        GlyphFont font(kLetters, c.xScale);
        std::vector<uint32_t> text = c.text;
        // Measuring stops at this zero, so asking for 2 characters of V alone gives 6, without
        // spacing.
        text.push_back(0);
        EXPECT_EQ(font.font.TextWidth(text.data(), c.spacing), c.width) << text.size();
        EXPECT_FLOAT_EQ(font.font.TextWidthN(text.data(), 2, c.spacing), c.widthN2) << text.size();
        EXPECT_EQ(StrLenU32(text.data()), static_cast<int32_t>(c.text.size()));
    }
    GlyphFont tall(kLetters, 1.0f, 1.5f);
    // The tallest glyph is 12, and 12 * 1.5 = 18.
    EXPECT_EQ(tall.font.GetHeight(), 18);
    EXPECT_EQ(tall.font.TextWidth(nullptr, 0.0f), 0);
    EXPECT_EQ(StrLenU32(nullptr), 0);
}

} // namespace font_glyphs
