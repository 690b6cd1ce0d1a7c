/*
 * Checks the lookups by code point (white space, case mapping, category), the tables behind them
 * and the encoding to UTF-16. UnicodeStage1 gives, for a block of 256 code points, where its row
 * starts in UnicodeStage2, and the entry there is an index into UnicodeRecords. Code points are
 * signed 32-bit values, so negative ones and those past 0x10FFFF are tried too and must get the
 * default answer.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <tuple>

#include "script/values/unicode.h"

namespace {

TEST(Unicode, WhiteSpace) {
    // The fixed list up to U+00A0; above it the categories Mc, Zs, Zl, Zp, Cc, Cf, Cs and Co.
    for (int32_t codePoint : {32, 9, 10, 11, 12, 13, 160, 8232, 0x3000, 0x2029, 0xFEFF, 0x00AD, 0x0903, 0xE000,
                              0x200B, 0x1680, 0xD800, 0x10FFFD, 0xE0001})
        EXPECT_TRUE(Unicode_IsWhiteSpace(codePoint)) << std::hex << codePoint;
    // Below U+00A0 only the listed characters count: 0x85 is a control character, category Cc, and
    // still no white space. The negative values make sure that -160 is not taken for 160.
    for (int32_t codePoint : {0x85, 0xA1, 0x61, 0, 8, 14, 31, -1, -160, 0x1F600, 0x110000, 0x0300, 0xA7AE, 0xFFFF})
        EXPECT_FALSE(Unicode_IsWhiteSpace(codePoint)) << std::hex << codePoint;
}

TEST(Unicode, CaseMappings) {
    // The mappings need not be inverse: 0x1E9E goes down to 0x00DF, which has no single upper form
    // and stays itself. The titlecase letter 0x01C5 changes in both directions.
    const struct {
        int32_t codePoint, upper, lower;
    } cases[] = {
        {'a', 'A', 'a'},       {'Z', 'Z', 'z'},       {0x0130, 0x0130, 0x0069}, {0x00DF, 0x00DF, 0x00DF},
        {0x1E9E, 0x1E9E, 0x00DF}, {0x13F8, 0x13F0, 0x13F8}, {0x01C5, 0x01C4, 0x01C6}, {0x10428, 0x10400, 0x10428},
        {0x0031, 0x0031, 0x0031}, {0xA7AE, 0xA7AE, 0xA7AE}, {-5, -5, -5},          {0x110000, 0x110000, 0x110000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Unicode_ToUpper(c.codePoint), c.upper) << std::hex << c.codePoint;
        EXPECT_EQ(Unicode_ToLower(c.codePoint), c.lower) << std::hex << c.codePoint;
    }
}

TEST(Unicode, PropertyRecords) {
    // Addresses are compared, so unassigned and out-of-range code points must share record 0
    // itself and not merely an equal one.
    EXPECT_EQ(Unicode_GetProperty(0xA7AE), &UnicodeRecords[0]) << "assigned only in 9.0";
    EXPECT_EQ(Unicode_GetProperty(0x110000), &UnicodeRecords[0]);
    EXPECT_EQ(Unicode_GetProperty(-1), &UnicodeRecords[0]);
    EXPECT_EQ(UnicodeRecords[0].category, UCAT_CN);
    // A -1 stands for no mapping. It must not reach the caller: Unicode_ToUpper gives 0x110000
    // back unchanged although its record is this one.
    EXPECT_EQ(UnicodeRecords[0].upper, -1);
    EXPECT_EQ(UnicodeRecords[0].lower, -1);
    const struct {
        int32_t codePoint;
        int16_t category;
    } cases[] = {
        {'A', UCAT_LU},    {'a', UCAT_LL},    {0x01C5, UCAT_LT}, {0x02B0, UCAT_LM}, {0x4E00, UCAT_LO},
        {0x9FD5, UCAT_LO}, {0x0300, UCAT_MN}, {0x0903, UCAT_MC}, {0x0488, UCAT_ME}, {'7', UCAT_ND},
        {0x2160, UCAT_NL}, {0x00B2, UCAT_NO}, {'_', UCAT_PC},    {'-', UCAT_PD},    {'(', UCAT_PS},
        {')', UCAT_PE},    {0x00AB, UCAT_PI}, {0x00BB, UCAT_PF}, {'!', UCAT_PO},    {'+', UCAT_SM},
        {'$', UCAT_SC},    {'^', UCAT_SK},    {0x00A9, UCAT_SO}, {' ', UCAT_ZS},    {0x2028, UCAT_ZL},
        {0x2029, UCAT_ZP}, {0x0085, UCAT_CC}, {0x200B, UCAT_CF}, {0xDBFF, UCAT_CS}, {0xF0000, UCAT_CO},
        {0x1F600, UCAT_SO}, {0x0378, UCAT_CN}, {0x10FFFF, UCAT_CN}, {0xAC00, UCAT_LO}, {0xD7A3, UCAT_LO},
    };
    for (const auto& c : cases) EXPECT_EQ(Unicode_GetProperty(c.codePoint)->category, c.category) << std::hex << c.codePoint;
}

// Stage 1 covers the code space block by block, each entry the start of a row of stage 2; rows and
// records are stored once each.
TEST(Unicode, TableShape) {
    // 4352 blocks of 256 code points make 0x110000, the whole code space.
    EXPECT_EQ(UNICODE_STAGE1_COUNT, 4352);
    ASSERT_EQ(UnicodeStage2Count % 256, 0);
    // The set drops repeated row starts, so its size times 256 equals the length of stage 2 only
    // if the rows in use fill it.
    std::set<uint16_t> rows(std::begin(UnicodeStage1), std::end(UnicodeStage1));
    EXPECT_EQ(static_cast<int32_t>(rows.size()) * 256, UnicodeStage2Count) << "every row used, none twice";
    for (uint16_t row : rows) EXPECT_EQ(row % 256, 0);
    // An index past the last record would make a lookup read beyond the table.
    for (int32_t i = 0; i < UnicodeStage2Count; ++i) ASSERT_LT(UnicodeStage2[i], UnicodeRecordCount);
    std::set<std::tuple<int16_t, int32_t, int32_t>> records;
    for (int32_t i = 0; i < UnicodeRecordCount; ++i)
        records.insert({UnicodeRecords[i].category, UnicodeRecords[i].upper, UnicodeRecords[i].lower});
    EXPECT_EQ(static_cast<int32_t>(records.size()), UnicodeRecordCount) << "identical records are stored once";
}

TEST(Unicode, Utf16Encode) {
    uint16_t first = 0, second = 0;
    // 0x1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, are added to 0xD800 and its lower
    // ten, 0x200, to 0xDC00. The return value is the number of units written.
    EXPECT_EQ(Utf16_Encode(0x1F600, &first, &second), 2);
    EXPECT_EQ(first, 0xD83D);
    EXPECT_EQ(second, 0xDE00);
    second = 0x1234;
    EXPECT_EQ(Utf16_Encode(0xFFFF, &first, &second), 1);
    EXPECT_EQ(first, 0xFFFF);
    EXPECT_EQ(second, 0x1234) << "the second unit is not written";
    EXPECT_EQ(Utf16_Encode(0x10000, &first, &second), 2);
    EXPECT_EQ(first, 0xD800);
    EXPECT_EQ(second, 0xDC00);
    EXPECT_EQ(Utf16_Encode(0x10FFFF, &first, &second), 2);
    EXPECT_EQ(first, 0xDBFF);
    EXPECT_EQ(second, 0xDFFF);
}

} // namespace
