/*
 * Checks the two ways a value becomes text: RValue_ToText, which fills a buffer, and
 * Console_PrintValue, which writes to a console. They differ in form: 2.5 is 2.50 in the first and
 * 2.500000 in the second, and arrays have other brackets and separators. The first also follows
 * nested arrays and structs down to VALUE_NESTING_LIMIT, raises an error past it, and asks a
 * struct's own toString for its text. String_Repeat is tested at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <limits>
#include <string>

#include "script/errors/runtime_error.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/script_fixture.h"
#include "script/structs/function_object.h"
#include "script/values/ref_array.h"
#include "script/values/value_nesting.h"
#include "script/values/value_text.h"
#include "support/console_capture.h"

namespace {

std::string TextOf(const RValue& value) {
    ScopedTextBuffer buffer(16);
    RValue_ToText(buffer.Get(), &value);
    // The return value copies the characters before the scoped buffer goes away.
    return buffer->start;
}

TEST(ValueText, Numbers) {
    // Whole numbers print without decimals and the rest with two. Negative zero is whole and loses
    // its sign on the way through an integer.
    const std::pair<double, const char*> cases[] = {
        {3, "3"}, {2.5, "2.50"}, {-0.0, "0"}, {-7, "-7"}, {std::nan(""), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-inf"}, {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (auto [number, text] : cases) EXPECT_EQ(TextOf(Number(number)), text) << number;
    // 301 digits, the point and two decimals, 304 characters in all, far more than the 16 the
    // buffer is created with.
    EXPECT_EQ(TextOf(Number(1e300)).size(), 301u + 3u) << "1e300 in full, with two decimals";
    // Whole numbers print as integers exactly while they survive the 64-bit truncation.
    EXPECT_EQ(TextOf(Number(9.22e18)), "9220000000000000000");
    // -2^63 is the smallest 64-bit integer and prints as one. 2^63 is one past the largest, so it
    // keeps its decimals.
    EXPECT_EQ(TextOf(Number(-9223372036854775808.0)), "-9223372036854775808");
    EXPECT_EQ(TextOf(Number(9223372036854775808.0)), "9223372036854775808.00");
    // 0.125 is exact in binary and so a true tie between 0.12 and 0.13, which goes to the even
    // digit.
    EXPECT_EQ(TextOf(Number(0.125)), "0.12") << "printf's rounding of the exact binary value";
}

// Whole numbers through "%lld", others through "%.2f": the C library's printf is the reference.
TEST(ValueText, NumbersAgreeWithPrintf) {
    std::mt19937_64 random(77);
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = random();
        double number;
        std::memcpy(&number, &bits, sizeof number);
        // Raw random bits mostly give huge or tiny numbers, so every second round takes a whole
        // number of at most a million in size and scales it by 2^-40 to 2^39. That gives a mix of
        // whole and fractional values of ordinary size.
        if (i % 2 == 0) number = std::ldexp(static_cast<double>(random() % 2000001) - 1000000.0, static_cast<int>(random() % 80) - 40);
        // Infinities and NaN have texts of their own, checked above.
        if (!std::isfinite(number)) continue;
        // Room for the longest case: a sign, 309 digits, the point, two decimals and the
        // terminator.
        char expected[400];
        // The bound keeps the number below 2^63, where the cast to long long is defined.
        if (number == std::trunc(number) && std::fabs(number) < 9.2e18) {
            std::snprintf(expected, sizeof expected, "%lld", static_cast<long long>(number));
        } else {
            std::snprintf(expected, sizeof expected, "%.2f", number);
        }
        ASSERT_EQ(TextOf(Number(number)), expected) << number;
    }
}

TEST(ValueText, OtherKinds) {
    EXPECT_EQ(TextOf(BoolValue(std::nan(""))), "1") << "a bool holding NaN";
    EXPECT_EQ(TextOf(RawValue(KIND_INT32, -4)), "-4");
    EXPECT_EQ(TextOf(RawValue(KIND_INT64, INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(TextOf(RawValue(KIND_REF, 12)), "ref 12");
    EXPECT_EQ(TextOf(RawValue(KIND_UNDEFINED, 0)), "undefined");
    EXPECT_EQ(TextOf(RawValue(KIND_PTR, 0)), "null");
    EXPECT_EQ(TextOf(RawValue(KIND_PTR, 0x10)), "0x10");
    EXPECT_EQ(TextOf(RawValue(KIND_OBJECT, 0)), "null");
    // These kinds add nothing to the text and raise no error, unlike an unset value.
    for (uint32_t kind : {KIND_VEC3, KIND_VEC4, KIND_VEC44, KIND_ACCESSOR, KIND_NULL, KIND_ITERATOR})
        EXPECT_EQ(TextOf(RawValue(kind, 0)), "") << kind;
}

TEST(ValueText, ContainersQuoteStringsAndStopAtThemselves) {
    RValue array{};
    CreateArrayOfReals(&array, 1, 1.0);
    RValue text = String("s");
    RValue half = Number(2.5);
    ArrayPushValue(&array, &text);
    ArrayPushValue(&array, &half);
    // A string is quoted inside an array but not when it is converted by itself.
    EXPECT_EQ(TextOf(array), "[ 1,\"s\",2.50 ]");
    EXPECT_EQ(TextOf(text), "s");

    RValue loop{};
    CreateArrayOfReals(&loop, 0);
    // The array now holds itself; the walk must notice that and put a warning in place of the
    // inner array instead of running on to the nesting limit.
    ArrayPushValue(&loop, &loop);
    EXPECT_EQ(TextOf(loop), "[ \"Warning: recursive array found\" ]");
    RValue_SetUndefined(&text);

    RValue unset{};
    RValue_InitUnset(&unset);
    EXPECT_EQ(RaisedMessage([&] { TextOf(unset); }), "STRING argument is unset");
}

// Nested arrays are followed with a work list: the limit, not the native stack, ends a deep walk.
TEST(ValueText, ArraysNestedToTheLimitAndPastIt) {
    RValue deepest = NestedArrays(VALUE_NESTING_LIMIT);
    const std::string text = TextOf(deepest);
    std::string expected;
    // Each level adds "[ " before and " ]" after the innermost 1, so 10000 levels make 40001
    // characters.
    for (int32_t level = 0; level < VALUE_NESTING_LIMIT; ++level) expected += "[ ";
    expected += "1";
    for (int32_t level = 0; level < VALUE_NESTING_LIMIT; ++level) expected += " ]";
    // Compared inside EXPECT_TRUE so that a failure does not print both long texts.
    EXPECT_TRUE(text == expected) << "the text of " << VALUE_NESTING_LIMIT << " nested arrays";

    for (int32_t depth : {VALUE_NESTING_LIMIT + 1}) {
        RValue deeper = NestedArrays(depth);
        EXPECT_EQ(RaisedMessage([&] { TextOf(deeper); }), "string: values nested deeper than 10000 levels") << depth;
        // The failed walk left nothing behind: the next conversion starts afresh.
        EXPECT_EQ(TextOf(Number(2)), "2");
        RValue_SetUndefined(&deeper);
    }
    // The array at the limit still converts after the failed walk, so no level count was carried
    // over.
    EXPECT_EQ(TextOf(deepest), text);
    RValue_SetUndefined(&deepest);
}

// Adds a member to a fresh struct.
CVObjectBase* StructWith(const char* name, const RValue& value) {
    CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    InitPlainObject(&object);
    object->SetMemberValue(name, &value, 7);
    return object;
}

// A native function that leaves its answer in result and ignores its other arguments.
void AnswerName(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) { RValue_SetString(result, "named"); }

TEST(ValueText, StructsUseTheirOwnToString) {
    TestGlobalRoots();
    CVObjectBase* named = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    InitPlainObject(&named);
    named->SetMemberObject("toString", CreateNativeFunctionObject(AnswerName, 0, false), 7);
    EXPECT_EQ(TextOf(ObjectValue(named)), "named");
    // The member list is not used as a fallback: a struct with a toString of 3 gives an empty
    // text.
    EXPECT_EQ(TextOf(ObjectValue(StructWith("toString", Number(3)))), "") << "a toString that is not callable";

    RValue array{};
    CreateArrayOfReals(&array, 0);
    RValue member = ObjectValue(named);
    ArrayPushValue(&array, &member);
    // A struct's text goes into the array without quotes, although it came from a string.
    EXPECT_EQ(TextOf(array), "[ named ]");
}

// Structs nest through their "toString": the limit ends the text of structs nested too deeply.
TEST(ValueText, StructsNestedPastTheLimit) {
    TestGlobalRoots();
    // Nothing collects while the chain is built; the outermost struct holds the rest.
    auto nested = [](int32_t depth) {
        RValue value = Number(1);
        // Built from the inside out: the value so far becomes member a of a new struct, so the
        // last struct made is the outermost.
        for (int32_t level = 0; level < depth; ++level) value = ObjectValue(StructWith("a", value));
        // The hold keeps the chain from the collector until TestReleaseValue is called for the
        // same value.
        TestHoldValue(&value);
        return value;
    };
    const RValue fine = nested(VALUE_NESTING_LIMIT);
    const std::string text = TextOf(fine);
    EXPECT_EQ(text.substr(0, 12), "{ a : { a : ");
    // A level writes "{ a : " and " }", 8 characters, and the innermost 1 adds one more.
    EXPECT_EQ(text.size(), static_cast<size_t>(VALUE_NESTING_LIMIT) * 8 + 1);
    const RValue deeper = nested(VALUE_NESTING_LIMIT + 1);
    EXPECT_EQ(RaisedMessage([&] { TextOf(deeper); }), "string: values nested deeper than 10000 levels");
    TestReleaseValue(&fine);
    TestReleaseValue(&deeper);
}

std::string PrintedLines(const RValue& value) {
    // Has to exist before the print, since it collects what the console receives.
    ConsoleCapture consoles;
    Console_PrintValue(OutputConsole, &value);
    return consoles.Take();
}

TEST(ValueText, ConsolePrintForm) {
    EXPECT_EQ(PrintedLines(Number(3)), "3");
    // Whole numbers print as integers only within the 32-bit range: -2147483648 just fits, while
    // 2147483648 is one too large and gets six decimals.
    EXPECT_EQ(PrintedLines(Number(-2147483648.0)), "-2147483648");
    EXPECT_EQ(PrintedLines(Number(2147483648.0)), "2147483648.000000");
    EXPECT_EQ(PrintedLines(Number(2.5)), "2.500000");
    RValue text = String("s");
    // The console form quotes a string even at the top level, which RValue_ToText does not.
    EXPECT_EQ(PrintedLines(text), "\"s\"");
    RValue array{};
    CreateArrayOfReals(&array, 0);
    // 31 items are one more than the print shows: it lists 0 to 29 and ends with dots.
    for (int i = 0; i < 31; ++i) {
        RValue n = Number(i);
        ArrayPushValue(&array, &n);
    }
    std::string expected = "{ 0";
    for (int i = 1; i < 30; ++i) expected += " ," + std::to_string(i);
    EXPECT_EQ(PrintedLines(array), expected + " ...  }");
    RValue small{};
    CreateArrayOfReals(&small, 2, 1.0, 2.0);
    ArrayPushValue(&small, &text);
    EXPECT_EQ(PrintedLines(small), "{ 1 ,2 ,\"s\" }");
    RValue_SetUndefined(&text);

    EXPECT_EQ(PrintedLines(BoolValue(std::nan(""))), "true");
    EXPECT_EQ(PrintedLines(RawValue(KIND_UNDEFINED, 0)), "undefined");
    EXPECT_EQ(PrintedLines(RawValue(KIND_INT64, -5)), "-5");
    EXPECT_EQ(PrintedLines(RawValue(KIND_REF, 9)), "9");
    EXPECT_EQ(PrintedLines(RawValue(KIND_ITERATOR, 0)), "iterator");
    // An unset value is printed by name here, where RValue_ToText raises an error.
    EXPECT_EQ(PrintedLines(RawValue(KIND_UNSET, 0)), "unset");
    EXPECT_EQ(PrintedLines(RawValue(KIND_NULL, 0)), "UNKNOWN TYPE!!!");
    EXPECT_EQ(PrintedLines(RawValue(KIND_NUMBER | RVALUE_MARK_NESTED_LIST, 0)), "UNKNOWN TYPE!!!") << "a marked number";
}

TEST(ValueText, StringRepeat) {
    RValue value = Number(3);
    RValue piece = String("ab");
    // The first argument is both input and output: it holds the count on entry and the repeated
    // string afterwards.
    String_Repeat(&value, &piece);
    EXPECT_STREQ(RValue_GetText(&value), "ababab");
    // The next line assigns over the value directly, which releases nothing, so the string has to
    // go first.
    RValue_SetUndefined(&value);
    // A negative count counts as zero and still gives a string, an empty one.
    value = Number(-2);
    String_Repeat(&value, &piece);
    EXPECT_STREQ(RValue_GetText(&value), "");
    RValue_SetUndefined(&value);
    value = Number(4);
    RValue notText = Number(1);
    String_Repeat(&value, &notText);
    EXPECT_STREQ(RValue_GetText(&value), "") << "a piece that is not a string repeats nothing";
    RValue_SetUndefined(&value);
    RValue_SetUndefined(&piece);
}

} // namespace
