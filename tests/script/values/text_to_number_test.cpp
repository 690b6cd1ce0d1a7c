/*
 * Checks how the start of a text is read as a real, an integer, hexadecimal bits or a bool. The
 * Text_Parse functions are tested first: they return the count of characters read and store the
 * value, and a count of 0 means that no number was found. The String_ forms follow, which tell of
 * failure by a raised message, a flag or a false return. The last test holds the parsers against
 * strtod, strtoll and strtoull, on chosen edge values and on random texts.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "script/errors/runtime_error.h"
#include "script/script_fixture.h"
#include "script/values/text_to_number.h"

namespace {

// The prefix rules, case by case: how much of the text is read and what it reads as.
TEST(TextToNumber, RealPrefixRules) {
    // Infinity is what an overflowing number must read as. The whole value decides, not the
    // exponent alone: 0.0001e400 is 1e396 and overflows, while 1000e-326 is 1e-323 and is still a
    // nonzero subnormal.
    const double inf = HUGE_VAL;
    const struct {
        const char* text;
        // Counted from the start of the text with leading white space included, so "  -42" gives
        // 5. An incomplete exponent is left unread: "1e+" gives 1.
        size_t read;
        double value;
    } cases[] = {
        {"12abc", 2, 12},       {"abc", 0, 0},          {"  -42", 5, -42},      {"+5", 2, 5},
        {"--5", 0, 0},          {"+-5", 0, 0},          {"-+5", 0, 0},          {".5", 2, 0.5},
        {"5.", 2, 5},           {".", 0, 0},            {"-.", 0, 0},           {"1e3", 3, 1000},
        {"1e", 1, 1},           {"1e+", 1, 1},          {"1E-2x", 4, 0.01},     {"0x1F", 4, 31},
        {"0x", 1, 0},           {"0xg", 1, 0},          {"-0x10", 5, -16},      {"0x.8", 4, 0.5},
        {"0x1p3", 5, 8},        {"0x1p", 3, 1},         {"inf", 3, inf},        {"-Infinity", 9, -inf},
        {"INFINITE", 3, inf},   {"in", 0, 0},           {"1e400", 5, inf},      {"-1e400", 6, -inf},
        {"1e-400", 6, 0},       {"0.0001e400", 10, inf}, {"1000e-326", 9, 1e-323}, {"\t\n\v\f\r 7", 7, 7},
        {"0x1p99999", 9, inf},  {"0x1p-99999", 10, 0},   {"", 0, 0},
        // An exponent takes one sign at most: the number ends before a doubled one.
        {"0x1p+-1", 3, 1},      {"0x1P-+1", 3, 1},      {"0x1p--1", 3, 1},      {"1e+-1", 1, 1},
        {"0x1.8p+1", 8, 3},     {"0x1p-1", 6, 0.5},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that failure stores a value too: the rows that read nothing expect
        // 0, not the old content.
        double value = -1;
        EXPECT_EQ(Text_ParseRealPrefix(c.text, &value), c.read) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    double value = -1;
    // The parenthesised letters, digits and underscores after nan belong to the number: 3
    // characters and 5 more make 8, and the z stays unread.
    EXPECT_EQ(Text_ParseRealPrefix("nan(x_1)z", &value), 8u);
    EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(Text_ParseRealPrefix("-nan", &value), 4u);
    // A NaN equals nothing, itself included, so its sign has to be tested through signbit.
    EXPECT_TRUE(std::isnan(value) && std::signbit(value));
    // A null text behaves as an empty one: nothing is read and 0 is stored.
    EXPECT_EQ(Text_ParseRealPrefix(nullptr, &value), 0u);
    EXPECT_EQ(value, 0);
}

TEST(TextToNumber, IntegerPrefixRules) {
    const struct {
        const char* text;
        size_t read;
        int64_t value64;
        // The 32-bit form reads as many characters as the 64-bit one and then clamps: 2147483648
        // is 10 characters for both, but is stored as INT32_MAX here.
        int32_t value32;
    } cases[] = {
        {"  -42", 5, -42, -42},
        {"3.9", 1, 3, 3},
        {"+7x", 2, 7, 7},
        {"x7", 0, 0, 0},
        {"-", 0, 0, 0},
        {"- 1", 0, 0, 0},
        {"99999999999999999999", 20, INT64_MAX, INT32_MAX},
        {"-99999999999999999999", 21, INT64_MIN, INT32_MIN},
        {"9223372036854775807", 19, INT64_MAX, INT32_MAX},
        {"-9223372036854775808", 20, INT64_MIN, INT32_MIN},
        {"-9223372036854775809", 20, INT64_MIN, INT32_MIN},
        {"2147483648", 10, 2147483648LL, INT32_MAX},
        {"-2147483648", 11, -2147483648LL, INT32_MIN},
        {"-2147483649", 11, -2147483649LL, INT32_MIN},
        {"0x10", 1, 0, 0},
    };
    for (const auto& c : cases) {
        int64_t value64 = -1;
        int32_t value32 = -1;
        EXPECT_EQ(Text_ParseInt64Prefix(c.text, &value64), c.read) << c.text;
        EXPECT_EQ(value64, c.value64) << c.text;
        EXPECT_EQ(Text_ParseInt32Prefix(c.text, &value32), c.read) << c.text;
        EXPECT_EQ(value32, c.value32) << c.text;
    }
    uint64_t bits = 0;
    // The 0x is optional and counts as read: 2 characters and 16 digits make 18.
    EXPECT_EQ(Text_ParseHexPrefix("0xFFFFFFFF12345678", &bits), 18u);
    EXPECT_EQ(bits, 0xFFFFFFFF12345678ull);
    // A minus sign negates modulo 2^64, as strtoull does, so -1f becomes 2^64 - 31.
    EXPECT_EQ(Text_ParseHexPrefix(" -1f", &bits), 4u);
    EXPECT_EQ(bits, 0ull - 0x1f);
    EXPECT_EQ(Text_ParseHexPrefix("0xg", &bits), 1u);
    EXPECT_EQ(bits, 0u);
    EXPECT_EQ(Text_ParseHexPrefix("1ffffffffffffffff", &bits), 17u);
    EXPECT_EQ(bits, UINT64_MAX);
    // Overflow is judged by the value and not by the digit count: the leading zero makes 17
    // digits, yet the number still fits in 64 bits.
    EXPECT_EQ(Text_ParseHexPrefix("-0ffffffffffffffff", &bits), 18u);
    EXPECT_EQ(bits, 1u) << "2^64 - 1 exactly is negated; only a value past it saturates";
    // Saturation wins over the sign: the result stays UINT64_MAX and is not negated to 1.
    EXPECT_EQ(Text_ParseHexPrefix("-1ffffffffffffffff", &bits), 18u);
    EXPECT_EQ(bits, UINT64_MAX);
}

// The reporting and silent forms, with the failure texts.
TEST(TextToNumber, ReportingAndSilentForms) {
    // Set to true first, so that a success has to clear it.
    bool failed = true;
    EXPECT_EQ(String_ToReal("12abc", true, &failed), 12);
    EXPECT_FALSE(failed);
    EXPECT_EQ(String_ToReal("abc", false, &failed), 0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(RaisedMessage([] { bool f; String_ToReal("abc", true, &f); }), "unable to convert string \"abc\" to float");
    EXPECT_EQ(String_ToInt64("  -42", true, &failed), -42);
    EXPECT_FALSE(failed);
    // Overflow is no failure here: the clamped value comes back and nothing is raised.
    EXPECT_EQ(String_ToInt64("99999999999999999999", true, &failed), INT64_MAX);
    EXPECT_EQ(RaisedMessage([] { bool f; String_ToInt64("z", true, &f); }), "unable to convert string \"z\" to int64");

    // A numeric text is true only past 0.5, so 0.6 is true and 0.5 is false. The words match in
    // any mix of case but must be the whole text: the space that ends "true " makes it fail.
    const struct {
        const char* text;
        bool value;
        bool failed;
    } bools[] = {{"0.6", true, false},  {"0.5", false, false}, {"TRUE", true, false},  {"fAlSe", false, false},
                 {"yes", false, true},  {"true ", false, true}, {"1e1", true, false},  {"", false, true}};
    for (const auto& c : bools) {
        EXPECT_EQ(String_ToBool(c.text, false, &failed), c.value) << c.text;
        EXPECT_EQ(failed, c.failed) << c.text;
    }
    EXPECT_EQ(RaisedMessage([] { bool f; String_ToBool("yes", true, &f); }), "unable to convert string \"yes\" to bool");

    // A caller may preload a default for the bool form, since failure leaves it in place. The
    // integer and real forms below overwrite theirs with 0.
    bool flag = true;
    EXPECT_FALSE(String_TryBool("maybe", &flag));
    EXPECT_TRUE(flag) << "a failed bool leaves the out value";
    EXPECT_TRUE(String_TryBool("False", &flag));
    EXPECT_FALSE(flag);
    int32_t i32 = -1;
    EXPECT_TRUE(String_TryInt32("3.9", &i32));
    EXPECT_EQ(i32, 3);
    EXPECT_FALSE(String_TryInt32("x", &i32));
    EXPECT_EQ(i32, 0) << "the integer forms write 0 on failure";
    double real = -1;
    EXPECT_FALSE(String_TryReal("x", &real));
    EXPECT_EQ(real, 0);
    int64_t i64 = -1;
    EXPECT_TRUE(String_TryInt64("-9", &i64));
    EXPECT_EQ(i64, -9);
}

// Numbers written many ways read exactly as the C library's own conversions read them: the same
// value and the same length read.
TEST(TextToNumber, AgreesWithTheCLibrary) {
    // The fixed seed gives the same texts on every run, so a failing one can be reproduced.
    std::mt19937_64 random(20240611);
    // Joined at random, these pieces often make almost valid numbers, such as a 0x without digits,
    // an exponent with two signs or an unclosed nan(.
    const char* pieces[] = {" ",  "\t", "+", "-",   "0",  "1",  "9",  "7", ".",  "e", "E", "x", "X",
                            "p",  "f",  "a", "inf", "nan", "(", ")", "_", "e+", "e-", "0x", "00"};
    // Values at the edges of rounding and range: 9007199254740993 is 2^53 + 1 and lies halfway
    // between two doubles, and 0x1p-1075 is half the smallest subnormal, a tie that goes to 0.
    std::vector<std::string> texts = {"1e308", "1.7976931348623157e308", "1.7976931348623159e308",
                                      "2.2250738585072011e-308", "4.9406564584124654e-324", "2.4703282292062328e-324",
                                      "2.4703282292062327e-324", "0x1.fffffffffffffp1023", "0x1p-1074", "0x1p-1075",
                                      "123456789012345678901234567890", "0.1", "9007199254740993"};
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        int count = 1 + static_cast<int>(random() % 8);
        for (int k = 0; k < count; ++k) text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        if (random() % 3 == 0) text += std::to_string(random() % 100000);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        char* end = nullptr;
        // The C library leaves end at the first unread character, so its distance from the start
        // is the expected count. Each of the three conversions sets end anew before it is used.
        double expected = std::strtod(text.c_str(), &end);
        double value = -1;
        size_t read = Text_ParseRealPrefix(text.c_str(), &value);
        ASSERT_EQ(read, static_cast<size_t>(end - text.c_str())) << text;
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(value)) << text;
        } else {
            // Comparing the bytes tells -0 from 0, which == would take as equal.
            EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text << " " << value << " " << expected;
        }

        long long expected64 = std::strtoll(text.c_str(), &end, 10);
        int64_t value64 = -1;
        ASSERT_EQ(Text_ParseInt64Prefix(text.c_str(), &value64), static_cast<size_t>(end - text.c_str())) << text;
        EXPECT_EQ(value64, expected64) << text;

        unsigned long long expectedHex = std::strtoull(text.c_str(), &end, 16);
        uint64_t hex = 1;
        ASSERT_EQ(Text_ParseHexPrefix(text.c_str(), &hex), static_cast<size_t>(end - text.c_str())) << text;
        EXPECT_EQ(hex, expectedHex) << text;
    }
}

} // namespace
