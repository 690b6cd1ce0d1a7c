/*
 * Runs short strings through the line splitter and the two measuring calls, using a font whose
 * advances are all 10 and whose lines are 15 high, so every expected figure can be worked out by
 * hand. The fixture builds that font and puts back the process-wide package format after each
 * test, because the format decides how '#' is read. Each test walks a table of cases; the last
 * needs no font and checks single character codes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/font.h"
#include "draw/text/text_lines.h"
#include "draw/uniform_font.h"
#include "foundation/run/run_settings.h"
#include "support/console_capture.h"

namespace text_lines {

// The text is taken by value so that the splitter gets a writable, terminated buffer of its own,
// not the caller's literal.
std::vector<std::string> Split(std::string text, int32_t width, const CFontVT& font) {
    TStringList list;
    Text_SplitLines(text.data(), width, list, font);
    std::vector<std::string> lines;
    for (const TextLine& line : list.lines) lines.push_back(Utf8Of(line.text));
    return lines;
}

class TextLines : public testing::Test {
protected:
    void SetUp() override {
        // Read before a test changes the setting, so that TearDown can restore it for later tests.
        m_newer = RunSettings_NewPackageFormat();
        m_font.InitFromByteTable(UniformTable(10, 15), 32, 126, nullptr);
    }
    void TearDown() override { RunSettings_SetNewPackageFormat(m_newer); }

    CFontVT m_font;
    bool m_newer = false;
};

// Line breaks, the '#' rule of each format, wrapping by the font's advances, and the measures.
TEST_F(TextLines, SplitsAtBreaksAndWidths) {
    // Either order of CR and LF counts as one break, and a break at the very end adds no empty
    // line. At width 25, "ab  cd" loses only the space it wraps at: "ab" is 20, "ab " would be 30,
    // so the second space opens the next line.
    const struct {
        const char* text;
        int32_t width;
        bool newer;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb", -1, true, {"a", "b"}},
        {"a\n\rb", -1, true, {"a", "b"}},
        {"a\rb", -1, true, {"a", "b"}},
        {"a\nb", -1, true, {"a", "b"}},
        {"a\n\nb", -1, true, {"a", "", "b"}},
        {"a\r\n\nb", -1, true, {"a", "b"}},
        {"a\n", -1, true, {"a"}},
        {"", -1, true, {}},
        {"a#b", -1, false, {"a", "b"}},
        {"a\\#b", -1, false, {"a#b"}},
        {"a#b", -1, true, {"a#b"}},
        // Wrapping with every advance 10 wide.
        {"abcd efgh", 40, true, {"abcd", "efgh"}},
        {"abcde", 40, true, {"abcde"}},
        {"ab cd", 35, true, {"ab", "cd"}},
        {"ab  cd", 35, true, {"ab", "cd"}},
        {"ab  cd", 25, true, {"ab", " cd"}},
        {"abc", 30, true, {"abc"}},
        {"abc", 29, true, {"abc"}},
        {"ab\r\ncd", 100, true, {"ab", "cd"}},
        {"ab\ncd ef", 30, true, {"ab", "cd", "ef"}},
        {"a b c d", 35, true, {"a b", "c d"}},
        // A no-break space does not end a line; the word overflows to the next break.
        {"ab\xC2\xA0" "cd ef", 30, true, {"ab\xC2\xA0" "cd", "ef"}},
    };
    for (const auto& c : cases) {
        // Set for each row, since older and newer rows share the table.
        RunSettings_SetNewPackageFormat(c.newer);
        EXPECT_EQ(Split(c.text, c.width, m_font), c.lines) << c.text << " width " << c.width;
    }
}

// A line whose first character cannot fit stops the split with its message; what was made stays.
TEST_F(TextLines, UnfitTextStopsWithAMessage) {
    RunSettings_SetNewPackageFormat(true);
    const struct {
        const char* text;
        int32_t width;
        std::vector<std::string> lines;
    } cases[] = {
        {"abc", 0, {}},
        {"abc", 5, {}},
        {"a\nbcd", 0, {}},
        {"", 0, {}},
        {"   ", 0, {""}},
    };
    for (const auto& c : cases) {
        ConsoleCapture console;
        EXPECT_EQ(Split(c.text, c.width, m_font), c.lines) << c.text;
        // The width is part of the text searched for, so a message quoting another width does not
        // count.
        const bool reported = console.Error().find("with width " + std::to_string(c.width) + " - unable to fit") !=
                              std::string::npos;
        // A message is expected only if some character is not a space: "   " at width 0 gives one
        // empty line silently.
        EXPECT_EQ(reported, std::string(c.text).find_first_not_of(' ') != std::string::npos) << c.text;
    }
}

// Widths are the widest line's; heights count lines with the font's height or the separation.
TEST_F(TextLines, MeasuresWidthAndHeight) {
    RunSettings_SetNewPackageFormat(true);
    // A separation of -1 uses the font's height. Otherwise it is the step between lines, and the
    // last line still adds 15: three lines at 20 give 20 + 20 + 15 = 55.
    const struct {
        const char* text;
        int32_t separation;
        int32_t width;
        int32_t expectWidth;
        int32_t expectHeight;
    } cases[] = {
        {"", -1, -1, 0, 0},
        {"abc", -1, -1, 30, 15},
        {"abc\nde", -1, -1, 30, 30},
        {"ab\nabcd\na", 20, -1, 40, 55},
        {"abcd efgh ij", 7, 45, 40, 29},
        {"ab  cd", -1, 25, 30, 30},
        {"\n\n", -1, -1, 0, 30},
    };
    for (const auto& c : cases) {
        // Each call gets a fresh copy, so neither can see changes the other makes to its buffer.
        std::string forWidth = c.text, forHeight = c.text;
        EXPECT_EQ(Text_MeasureWidth(forWidth.data(), c.width, m_font), c.expectWidth) << c.text;
        EXPECT_EQ(Text_MeasureHeight(forHeight.data(), c.separation, c.width, m_font), c.expectHeight) << c.text;
    }
}

TEST(TextBreakSpaces, OnlyTheBreakingSpacesBreak) {
    // The codes sit on the edges of ranges: 0x0009 and 0x000D break while 0x0008 and 0x000E do
    // not, and 0x2007 is a hole between 0x2006 and 0x2008.
    const struct {
        uint32_t code;
        bool breaks;
    } cases[] = {
        {0x0000, true},  {0x0009, true},  {0x000D, true},  {0x0020, true},  {0x0085, true},  {0x1680, true},
        {0x180E, true},  {0x2000, true},  {0x2006, true},  {0x2008, true},  {0x200D, true},  {0x2028, true},
        {0x2029, true},  {0x205F, true},  {0x3000, true},  {0x00A0, false}, {0x2007, false}, {0x202F, false},
        {0x0008, false}, {0x000E, false}, {0x200E, false}, {0x0041, false}, {0x1F600, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Text_IsBreakSpace(c.code), c.breaks) << std::hex << c.code;
}

} // namespace text_lines
