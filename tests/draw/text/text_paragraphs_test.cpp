/*
 * Lays out short texts as paragraphs and compares each resulting line's text, position, spacing
 * and word count, then the widest line and the total height. Line is a plain copy of the fields
 * under test, with the equality and printing that gtest needs to compare whole vectors and show a
 * mismatch. The fixture supplies a font of constant advance and selects the newer package format,
 * restoring the earlier one afterwards. The tables hold hand-worked numbers, so they depend on the
 * font's two constants.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/font.h"
#include "draw/text/text_paragraphs.h"
#include "draw/uniform_font.h"
#include "foundation/run/run_settings.h"

namespace text_paragraphs {

// The expected positions and widths below are written as literals worked out from 10 and 15;
// changing either constant means reworking the tables.
constexpr uint8_t kAdvance = 10;
constexpr uint8_t kHeight = 15;

struct Line {
    std::string text;
    // wordSpacing is the extra added to each gap by justification, and width leaves it out: "aa
    // bb" justified to 55 has width 50 and wordSpacing 5.
    float x, y, wordSpacing, width;
    bool paragraphEnd;
    // Stays 0 for unwrapped text; the wrapped cases expect the number of words on the line.
    int32_t words;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Line.
void PrintTo(const Line& l, std::ostream* os) {
    *os << "{\"" << l.text << "\" x " << l.x << " y " << l.y << " spacing " << l.wordSpacing << " width "
        << l.width << (l.paragraphEnd ? " end" : "") << " words " << l.words << "}";
}

// Floats are compared exactly, which works because the expected values, such as 42.5, have exact
// binary forms.
bool operator==(const Line& a, const Line& b) {
    return a.text == b.text && a.x == b.x && a.y == b.y && a.wordSpacing == b.wordSpacing &&
           a.width == b.width && a.paragraphEnd == b.paragraphEnd && a.words == b.words;
}

class TextParagraphs : public testing::Test {
  protected:
    void SetUp() override {
        // Must come before the next line, or TearDown would restore the value set here instead of
        // the earlier one.
        m_newer = RunSettings_NewPackageFormat();
        RunSettings_SetNewPackageFormat(true);
        m_font.InitFromByteTable(UniformTable(kAdvance, kHeight), 32, 126, nullptr);
    }
    void TearDown() override { RunSettings_SetNewPackageFormat(m_newer); }

    CFontVT m_font;
    bool m_newer = false;
};

// Lines are measured with the font's advances: a word of n letters is 10 n wide, the gap between
// words a space's advance, a line 15 high.
TEST_F(TextParagraphs, LaysOutParagraphsLinesAndAlignment) {
    // Vertical alignment starts at bit 8 of the alignment value.
    constexpr int32_t kMiddle = 1 << 8, kBottom = 2 << 8;
    // Height sums every line's 15 plus line spacing and each paragraph's spacing, then drops the
    // final pair: 17 + 17 + 5 - 2 - 5 = 32. Wrapping compares the words without their gaps: at
    // width 40, "aa bb" fits as 20 + 20 though its reported width is 50, and "cc" would make 60.
    // Right alignment of "ab" under "abcd" gives x = 40 - 20, and centring it in 60 gives (60 -
    // 20) / 2. Bottom places two lines at 100 - 30 = 70, middle one line at (100 - 15) / 2 = 42.5.
    const struct {
        const char* what;
        const char* text;
        // Members a case does not name keep their defaults, so a case without .wrap is unwrapped.
        // Designated initialisers must follow the order in which ParagraphLayout declares its
        // members.
        ParagraphLayout layout;
        std::vector<Line> lines;
        float widest, height;
    } cases[] = {
        {"unwrapped paragraphs: only the last ends one, and the paragraph spacing follows it",
         "ab\ncde",
         {.lineSpacing = 2, .paragraphSpacing = 5},
         {{"ab", 0, 0, 0, 20, false, 0}, {"cde", 0, 17, 0, 30, true, 0}},
         30,
         17 + 17 + 5 - 2 - 5},
        {"a run of breaks makes no empty paragraph; a trailing one none either",
         "ab\r\n\n\rc\n",
         {},
         {{"ab", 0, 0, 0, 20, false, 0}, {"c", 0, 15, 0, 10, true, 0}},
         20,
         30},
        {"a leading break, unwrapped: an empty first line",
         "\nab",
         {.lineSpacing = 2, .paragraphSpacing = 5},
         {{"", 0, 0, 0, 0, false, 0}, {"ab", 0, 17, 0, 20, true, 0}},
         20,
         17 + 17 + 5 - 2 - 5},
        {"a leading break, wrapped: a line and the paragraph spacing, and no line",
         "\nab",
         {.wrapWidth = 100, .wrap = true, .lineSpacing = 2, .paragraphSpacing = 5},
         {{"ab", 0, 22, 0, 20, true, 1}},
         20,
         22 + 17 + 5 - 2 - 5},
        {"runs of spaces are kept as one, leading ones dropped",
         "  a   b",
         {.wrapWidth = 100, .wrap = true},
         {{"a b", 0, 0, 0, 30, true, 2}},
         30,
         15},
        {"words wrap once the next one does not fit; the gap is not counted",
         "aa bb cc",
         {.wrapWidth = 40, .wrap = true},
         {{"aa bb", 0, 0, 0, 50, false, 2}, {"cc", 0, 15, 0, 20, true, 1}},
         50,
         30},
        {"a word wider than the width stands alone, the next starts a line",
         "abcdefgh ij",
         {.wrapWidth = 50, .wrap = true},
         {{"abcdefgh", 0, 0, 0, 80, false, 1}, {"ij", 0, 15, 0, 20, true, 1}},
         80,
         30},
        {"a wide last word ends its paragraph without an empty line after it",
         "abcdefgh\nab",
         {.wrapWidth = 50, .wrap = true},
         {{"abcdefgh", 0, 0, 0, 80, true, 1}, {"ab", 0, 15, 0, 20, true, 1}},
         80,
         30},
        {"justified: the room left spread over the gaps, never on a paragraph's last line",
         "aa bb cc dd\nee ff",
         {.wrapWidth = 55, .alignment = kParagraphAlignJustify, .wrap = true},
         {{"aa bb", 0, 0, 5, 50, false, 2},
          {"cc dd", 0, 15, 0, 50, true, 2},
          {"ee ff", 0, 30, 0, 50, true, 2}},
         50,
         45},
        {"a one-word line is never justified",
         "abcd ef",
         {.wrapWidth = 50, .alignment = kParagraphAlignJustify, .wrap = true},
         {{"abcd", 0, 0, 0, 40, false, 1}, {"ef", 0, 15, 0, 20, true, 1}},
         40,
         30},
        {"right against the widest line when unwrapped",
         "ab\nabcd",
         {.alignment = kParagraphAlignRight},
         {{"ab", 20, 0, 0, 20, false, 0}, {"abcd", 0, 15, 0, 40, true, 0}},
         40,
         30},
        {"centred against the wrap width when wrapped",
         "ab",
         {.wrapWidth = 60, .alignment = kParagraphAlignCentre, .wrap = true},
         {{"ab", 20, 0, 0, 20, true, 1}},
         20,
         15},
        {"bottom: every line moved down by the box height less the total",
         "ab\ncd",
         {.wrapWidth = 100, .boxHeight = 100, .alignment = kBottom, .wrap = true},
         {{"ab", 0, 70, 0, 20, true, 1}, {"cd", 0, 85, 0, 20, true, 1}},
         20,
         30},
        {"middle: by half of it",
         "ab",
         {.wrapWidth = 100, .boxHeight = 100, .alignment = kMiddle, .wrap = true},
         {{"ab", 0, 42.5f, 0, 20, true, 1}},
         20,
         15},
        {"no vertical alignment without wrapping",
         "ab",
         {.boxHeight = 100, .alignment = kBottom},
         {{"ab", 0, 0, 0, 20, true, 0}},
         20,
         15},
        {"character spacing widens words and the gap",
         "ab cd",
         {.wrapWidth = 100, .wrap = true, .characterSpacing = 1},
         // Every character another one follows takes the spacing: 4 x 11 + 10.
         {{"ab cd", 0, 0, 0, 54, true, 2}},
         54,
         15},
    };
    for (const auto& c : cases) {
        // The checks below do not stop the loop, so the trace tells which case a failure belongs
        // to.
        SCOPED_TRACE(c.what);
        TStringList list;
        // No case expects -1, so an output the call fails to write shows up as a mismatch.
        float widest = -1, height = -1;
        Text_LayoutParagraphs(c.text, list, c.layout, m_font, &widest, &height);
        std::vector<Line> got;
        for (const TextLine& l : list.lines)
            got.push_back({Utf8Of(l.text), l.x, l.y, l.wordSpacing, l.width, l.paragraphEnd, l.wordCount});
        EXPECT_EQ(got, c.lines);
        EXPECT_FLOAT_EQ(widest, c.widest);
        EXPECT_FLOAT_EQ(height, c.height);
    }
}

// The older format reads '#' as a line break; the newer keeps it.
TEST_F(TextParagraphs, HashBreaksOnlyInTheOlderFormat) {
    // Overrides the newer format that SetUp selected; TearDown still restores the value from
    // before the test.
    for (const bool newer : {false, true}) {
        RunSettings_SetNewPackageFormat(newer);
        TStringList list;
        // The default layout does not wrap, so the line count depends on breaks alone. Null is
        // passed for both measures, which this test does not need.
        Text_LayoutParagraphs("a#b", list, {}, m_font, nullptr, nullptr);
        EXPECT_EQ(list.Count(), newer ? 1 : 2) << (newer ? "newer" : "older");
    }
}

} // namespace text_paragraphs
