#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "foundation/text/utf8.h"

namespace {

// a, é, €, 😀: one code point each of 1, 2, 3 and 4 bytes.
constexpr char kMixed[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";

TEST(Utf8, DecodesAndCountsByLeadByte) {
    EXPECT_EQ(Utf8_Length(""), 0);
    EXPECT_EQ(Utf8_Length(kMixed), 4);
    const char* cursor = kMixed;
    const uint32_t expected[] = {0x61, 0xE9, 0x20AC, 0x1F600};
    const int advance[] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        const char* before = cursor;
        EXPECT_EQ(Utf8_GetChar(&cursor), expected[i]);
        EXPECT_EQ(cursor - before, advance[i]);
    }
    EXPECT_EQ(*cursor, 0);
    EXPECT_EQ(Utf8_PeekChar(kMixed + 1), 0xE9u);
    // Bytes that cannot start a sequence are read by the same rule: 0x80 as a 2-byte lead,
    // 0xA0 and 0xFF as 3-byte leads, without looking at the continuation bytes' top bits.
    EXPECT_EQ(Utf8_PeekChar("\x80\x41"), 0x01u);
    EXPECT_EQ(Utf8_PeekChar("\xA0\x41\x42"), 0x42u);
    EXPECT_EQ(Utf8_PeekChar("\xC0\x80"), 0u) << "overlong forms are accepted";
}

// A sequence cut short by the terminator ends there: the cursor stops on the zero byte, so a
// walk never reads the bytes that lie beyond the text.
TEST(Utf8, TruncatedSequencesStopAtTheTerminator) {
    const char* cases[] = {"\xC3", "\xE2\x82", "\xE2", "\xF0\x9F\x98", "\xF0", "ab\xF0\x9F"};
    for (const char* text : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        // Guard bytes after the terminator that a careless decoder would consume.
        char buffer[16];
        std::memset(buffer, 'Z', sizeof buffer);
        std::memcpy(buffer, text, std::strlen(text) + 1);
        const char* end = buffer + std::strlen(text);
        const char* cursor = buffer;
        int steps = 0;
        while (*cursor != 0 && steps < 8) {
            Utf8_GetChar(&cursor);
            ++steps;
        }
        EXPECT_EQ(cursor, end);
        EXPECT_EQ(Utf8_Length(buffer), steps);
        EXPECT_EQ(Utf8_GetChar(&cursor), 0u) << "the terminator reads as 0";
        EXPECT_EQ(cursor, end) << "and the cursor stays on it";
        EXPECT_EQ(Utf8_FindLast(buffer, 'Z', 'Z'), nullptr);
        EXPECT_EQ(Utf8_Compare(buffer, buffer), 0);
    }
    // The missing bytes read as 0: a lone 0xC3 is 0xC3 & 0x1F shifted by one continuation.
    EXPECT_EQ(Utf8_PeekChar("\xC3"), 0xC0u);
}

// The count is the walk's by lead bytes, wherever ASCII runs of any length begin and end: before
// and after sequences of every length, sequences cut short, bytes that cannot start one and words
// that straddle the terminator; the same with the text's end known.
TEST(Utf8, TheLengthIsTheWalksOverAsciiRunsOfAnyLength) {
    const std::string pieces[] = {"", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80", "\xA0\x41", "\xFF",
                                  "\xC3", "\xF0\x9F"};
    for (size_t before = 0; before <= 17; ++before) {
        for (const std::string& piece : pieces) {
            for (size_t after = 0; after <= 9; after += 3) {
                const std::string text = std::string(before, 'a') + piece + std::string(after, 'b');
                SCOPED_TRACE(testing::PrintToString(text));
                const char* cursor = text.c_str();
                int steps = 0;
                while (*cursor != 0) {
                    Utf8_GetChar(&cursor);
                    ++steps;
                }
                EXPECT_EQ(Utf8_Length(text.c_str()), steps);
                // Counted with the end known, as a string record's length gives it: the same,
                // and a zero byte inside the bytes still ends the count.
                EXPECT_EQ(Utf8_LengthOfBytes(text.c_str(), text.size()), steps);
                const std::string zeroInside = text + std::string(1, '\0') + "xyzxyzxyz";
                EXPECT_EQ(Utf8_LengthOfBytes(zeroInside.c_str(), zeroInside.size()), steps);
            }
        }
    }
}

TEST(Utf8, PutCharWritesTheShortestFormAndRoundTrips) {
    struct Case {
        uint32_t cp;
        const char* bytes;
    } cases[] = {{0x41, "A"},
                 {0x7F, "\x7F"},
                 {0x80, "\xC2\x80"},
                 {0x7FF, "\xDF\xBF"},
                 {0x800, "\xE0\xA0\x80"},
                 {0x20AC, "\xE2\x82\xAC"},
                 {0xD800, "\xED\xA0\x80"}, // surrogates by the same masks
                 {0xFFFF, "\xEF\xBF\xBF"},
                 {0x10000, "\xF0\x90\x80\x80"},
                 {0x1F600, "\xF0\x9F\x98\x80"},
                 {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        char buffer[8] = {};
        char* cursor = buffer;
        Utf8_PutChar(&cursor, c.cp);
        EXPECT_EQ(cursor - buffer, static_cast<ptrdiff_t>(std::strlen(c.bytes)));
        EXPECT_EQ(Utf8_CharLength(c.cp), static_cast<int>(std::strlen(c.bytes)));
        EXPECT_STREQ(buffer, c.bytes);
        EXPECT_EQ(Utf8_PeekChar(buffer), c.cp);
    }
}

TEST(Utf8, Compare) {
    EXPECT_EQ(Utf8_Compare(kMixed, kMixed), 0);
    EXPECT_EQ(Utf8_Compare("abc", "ab"), 'c') << "text against its proper prefix: next code point minus 0";
    EXPECT_EQ(Utf8_Compare("ab", "abc"), -'c');
    EXPECT_EQ(Utf8_Compare("a\xE2\x82\xAC", "a\xC3\xA9"), 0x20AC - 0xE9) << "differences of code points, not bytes";
    EXPECT_EQ(Utf8_CompareNoCase("ABC", "abc"), 0);
    EXPECT_EQ(Utf8_CompareNoCase("ABD", "abc"), 'D' - 'c') << "the result uses the code points as they stand";
    EXPECT_NE(Utf8_CompareNoCase("\xC3\x89", "\xC3\xA9"), 0) << "only the C library's case mapping applies";
    EXPECT_EQ(Utf8_CompareN("abX", "abY", 2), 0);
    EXPECT_EQ(Utf8_CompareN("abX", "abY", 3), 'X' - 'Y');
    EXPECT_EQ(Utf8_CompareN("abX", "abY", 0), 0);
    EXPECT_EQ(Utf8_CompareN("ab", "abc", 2), 0) << "n matched characters are equal whatever follows";
    EXPECT_EQ(Utf8_CompareN("ab", "abc", 3), -'c');
}

TEST(Utf8, Find) {
    const char text[] = "a\xC3\xA9" "b";
    EXPECT_EQ(Utf8_Find(text, "\xC3\xA9" "b"), text + 1);
    EXPECT_EQ(Utf8_Find(text, "\xC3\xA9"), text + 1) << "a part that ends before the text does";
    EXPECT_EQ(Utf8_Find(text, text), text);
    EXPECT_EQ(Utf8_Find(text, "a\xC3\xA9" "bc"), nullptr) << "longer part";
    EXPECT_EQ(Utf8_Find(text, "x"), nullptr);
    EXPECT_EQ(Utf8_Find(text, ""), text) << "an empty part matches at the first position";
    EXPECT_EQ(Utf8_Find("", ""), nullptr);
    // A match only starts at a character: the bytes A9 62 inside é b are not a position.
    EXPECT_EQ(Utf8_Find("\xE2\x82\xAC", "\x82\xAC"), nullptr);
}

TEST(Utf8, FindLast) {
    const char path[] = "a/b\\c";
    EXPECT_EQ(Utf8_FindLast(path, '\\', '/'), path + 3);
    EXPECT_EQ(Utf8_FindLast(path, '/', '/'), path + 1);
    EXPECT_EQ(Utf8_FindLast(path, 'x', 'y'), nullptr);
    EXPECT_EQ(Utf8_FindLast(path, 0, 'x'), path + 5) << "0 finds the terminator, examined first";
    EXPECT_EQ(Utf8_FindLast("", '/', '/'), nullptr);
    const char accented[] = "dir/\xC3\xA9t\xC3\xA9";
    EXPECT_EQ(Utf8_FindLast(accented, '/', '\\'), accented + 3);
    const char euro[] = "x.\xE2\x82\xAC";
    EXPECT_EQ(Utf8_FindLast(euro, '.', '.'), euro + 1);
    const char slash[] = "/";
    EXPECT_EQ(Utf8_FindLast(slash, '/', '/'), slash) << "the first character is examined too";
}

} // namespace
