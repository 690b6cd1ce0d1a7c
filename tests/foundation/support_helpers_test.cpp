/*
 * Checks the bit arithmetic helpers against fixed tables and std::bit_width, and the conversion of
 * '#' to line breaks, which edits its text in place and returns a count of code points. The
 * package format switch decides whether that conversion changes anything, so the text test sets it
 * before each half and leaves it off at the end.
 */
#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "foundation/run/run_settings.h"
#include "foundation/support_helpers.h"

namespace {

TEST(SupportHelpers, PowersOfTwoAndLogarithms) {
    struct {
        uint32_t value;
        // 0 for an input of 0, and also when the next power would be 2^32, which 32 bits cannot
        // hold.
        uint32_t next;
    } const cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {8, 8}, {1000, 1024}, {0x80000000u, 0x80000000u}, {0x80000001u, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c.value), c.next) << c.value;

    EXPECT_EQ(Log2Floor(0), 0u);
    EXPECT_EQ(Log2Floor(1), 0u);
    EXPECT_EQ(Log2Floor(0x80000000u), 31u);
    uint32_t v = 12345;
    for (int i = 0; i < 2000; ++i) {
        v = v * 1664525u + 1013904223u;
        uint32_t value = v >> (i % 32);
        // std::bit_width(0) - 1 would be -1, while Log2Floor gives 0 for 0.
        if (value == 0) continue;
        EXPECT_EQ(Log2Floor(value), static_cast<uint32_t>(std::bit_width(value) - 1)) << value;
    }
    for (int bit = 0; bit < 32; ++bit) {
        EXPECT_EQ(Log2Floor(1u << bit), static_cast<uint32_t>(bit));
        EXPECT_EQ(Log2Floor((1u << bit) | ((1u << bit) - 1)), static_cast<uint32_t>(bit));
    }
}

TEST(SupportHelpers, HashNewlinesOfTheOlderFormat) {
    struct {
        const char* text;
        const char* converted;
        // Counted after conversion: the accented case ends as 9 bytes but 6 code points.
        int32_t codePoints;
    } const cases[] = {
        {"a#b", "a\nb", 3},
        {"a\\#b", "a#b", 3},
        {"\\\\#", "\\#", 2},
        {"##", "\n\n", 2},
        {"\\##", "#\n", 2},
        {"#", "\n", 1},
        {"caf\xC3\xA9#\xE2\x82\xAC", "caf\xC3\xA9\n\xE2\x82\xAC", 6},
        {"", "", 0},
    };
    RunSettings_SetNewPackageFormat(false);
    for (const auto& c : cases) {
        char text[32];
        std::strcpy(text, c.text);
        EXPECT_EQ(Text_ConvertHashNewlines(text), c.codePoints) << c.text;
        EXPECT_STREQ(text, c.converted) << c.text;
    }
    EXPECT_EQ(Text_ConvertHashNewlines(nullptr), 0);

    RunSettings_SetNewPackageFormat(true);
    char text[] = "caf\xC3\xA9 a#b \\#";
    // The newer format leaves '#' and "\#" alone but still counts, the two-byte letter as one.
    EXPECT_EQ(Text_ConvertHashNewlines(text), 11);
    EXPECT_STREQ(text, "caf\xC3\xA9 a#b \\#");
    RunSettings_SetNewPackageFormat(false);
    EXPECT_FALSE(Platform_NeedsVertexUpdate());
}

} // namespace
