/*
 * Checks how JS_ToNumber turns texts, plain kinds and structs into numbers, and which code points
 * count as white space. One helper runs the conversion and expects it to return 0; a second builds
 * a text, converts it through the first, frees it and expects a plain number. Cases with another
 * outcome, an int64 or a refused struct, go around the second helper or both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "script/conversions.h"
#include "script/function_object.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/script_fixture.h"
#include "script/unicode.h"

namespace {

// The result starts out undefined, so a conversion that leaves it alone shows as KIND_UNDEFINED,
// which the array case below relies on.
RValue ToNumber(const RValue& value, bool int64Result = false) {
    RValue out;
    RValue_InitUndefined(&out);
    EXPECT_EQ(JS_ToNumber(&out, &value, int64Result), 0);
    return out;
}

double TextNumber(const char* text) {
    RValue value = String(text);
    RValue number = ToNumber(value);
    RValue_SetUndefined(&value);
    EXPECT_EQ(number.kind, KIND_NUMBER) << text;
    return number.real;
}

TEST(Conversions, TextToNumber) {
    const double inf = HUGE_VAL;
    // The literals are split before a digit because a hexadecimal escape would swallow it: "\x80"
    // "7" is two characters. The bytes spell U+3000, U+2029 and U+00A0.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"  12  ", 12},   {"", 0},           {"   ", 0},           {"0x1F", 31},      {"-Infinity", -inf},
        {"+Infinity", inf}, {"Infinity", inf}, {"1e3", 1000},     {"-2.5", -2.5},    {".5", 0.5},
        {"\xE3\x80\x80" "7\xE2\x80\xA9", 7}, {"\xC2\xA0" "8", 8}, {"0x7FFFFFFF", 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(TextNumber(c.text), c.value) << c.text;
    // NaN equals nothing, itself included, so these compare bits, which also pins the one pattern
    // expected.
    for (const char* text : {"12px", "0x", "0xg", "Infinityx", "inf", "abc", "1 2", "\xC2\x85" "1"}) {
        double number = TextNumber(text);
        uint64_t bits;
        std::memcpy(&bits, &number, sizeof bits);
        EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull) << text;
    }

    // 0x7FFFFFFF above still came back as a plain number; this one, 4294967295, no longer fits an
    // int32 and comes as an int64.
    RValue hex = String("0xFFFFFFFF");
    RValue wide = ToNumber(hex);
    EXPECT_EQ(wide.kind, KIND_INT64);
    EXPECT_EQ(wide.i64, 4294967295);
    RValue small = String("0x10");
    EXPECT_EQ(ToNumber(small).kind, KIND_NUMBER);
    RValue forced = ToNumber(small, true);
    EXPECT_EQ(forced.kind, KIND_INT64) << "every hexadecimal text when an int64 is asked for";
    EXPECT_EQ(forced.i64, 16);
    RValue_SetUndefined(&hex);
    RValue_SetUndefined(&small);
}

void AnswerNine(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) { *result = Number(9); }
// "0x20" is 32, so the answer shows whether this method ran and whether its text was converted in
// turn.
void AnswerText(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) { RValue_SetString(result, "0x20"); }

TEST(Conversions, KindsAndStructs) {
    EXPECT_EQ(ToNumber(RawValue(KIND_INT32, static_cast<uint32_t>(-6))).real, -6);
    EXPECT_EQ(ToNumber(RawValue(KIND_INT64, int64_t{1} << 53)).real, 9007199254740992.0);
    EXPECT_EQ(ToNumber(RawValue(KIND_UNDEFINED, 0)).real, 0);
    EXPECT_EQ(ToNumber(RawValue(KIND_NULL, 0)).real, 0);
    EXPECT_EQ(ToNumber(RawValue(KIND_OBJECT, 0)).real, 0) << "a null struct counts as null";
    EXPECT_EQ(ToNumber(RawValue(KIND_ARRAY, 0)).kind, KIND_UNDEFINED) << "no number: out is left";

    TestGlobalRoots();
    CVObjectBase* both = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    InitPlainObject(&both);
    both->SetMemberObject("valueOf", CreateNativeFunctionObject(AnswerNine, 0, false), 7);
    both->SetMemberObject("toString", CreateNativeFunctionObject(AnswerText, 0, false), 7);
    EXPECT_EQ(ToNumber(ObjectValue(both)).real, 9) << "valueOf first";

    CVObjectBase* textOnly = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    InitPlainObject(&textOnly);
    textOnly->SetMemberObject("toString", CreateNativeFunctionObject(AnswerText, 0, false), 7);
    EXPECT_EQ(ToNumber(ObjectValue(textOnly)).real, 32) << "then toString, read as a text";

    // This struct has no methods set, and the expected return is 1, so the call cannot go through
    // the helper, which expects 0.
    CVObjectBase* bare = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    RValue out;
    RValue_InitUndefined(&out);
    RValue bareValue = ObjectValue(bare);
    EXPECT_EQ(JS_ToNumber(&out, &bareValue, false), 1) << "no method gives a primitive";
}

TEST(Conversions, WhiteSpace) {
    for (int32_t codePoint : {32, 9, 10, 11, 12, 13, 160, 8232, 0x3000, 0x2029, 0xFEFF, 0x00AD, 0xE000, 0x200B, 0x1680})
        EXPECT_TRUE(Unicode_IsWhiteSpace(codePoint)) << codePoint;
    // -1 and 0x110000 lie just outside Unicode's range, 0 to 0x10FFFF.
    for (int32_t codePoint : {0x85, 0xA1, 0x61, 0, -1, 0x1F600, 0x110000})
        EXPECT_FALSE(Unicode_IsWhiteSpace(codePoint)) << codePoint;
}

} // namespace
