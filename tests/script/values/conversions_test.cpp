/*
 * Checks how script values convert to number, text, boolean and integer, and how they compare.
 * Many of these functions write their result through an out pointer and return a code: 0 for
 * success, 1 when a struct yields no primitive, 2 when its method threw while errors were being
 * captured. Structs become primitives through their valueOf and toString members, for which the
 * tests supply small native functions. Strings made for a test are released by hand once the
 * values using them are done with.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "script/errors/script_exceptions.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/script_fixture.h"
#include "script/structs/function_object.h"
#include "script/structs/object_model.h"
#include "script/values/conversions.h"
#include "script/values/number_truncation.h"

namespace {

// out starts as undefined, so a conversion that answers 0 without writing anything can be told by
// its kind, which the KIND_ARRAY case uses.
RValue ToNumber(const RValue& value, bool int64Result = false) {
    RValue out{};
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
    // The multi-byte rows put U+3000 before and U+2029 after the 7, and U+00A0 before the 8; all
    // are skipped like spaces. Their literals are split because a hex escape takes in every hex
    // digit that follows, so \x80 directly before 7 would be read as one longer escape. Blank text
    // gives 0, not NaN.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"  12  ", 12},   {"", 0},           {"   ", 0},           {"0x1F", 31},      {"-Infinity", -inf},
        {"+Infinity", inf}, {"Infinity", inf}, {"1e3", 1000},     {"-2.5", -2.5},    {".5", 0.5},
        {"\xE3\x80\x80" "7\xE2\x80\xA9", 7}, {"\xC2\xA0" "8", 8}, {"0x7FFFFFFF", 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(TextNumber(c.text), c.value) << c.text;
    // U+0085 in the last row is not skipped as a space, and lower-case "inf" is no infinity.
    for (const char* text : {"12px", "0x", "0xg", "Infinityx", "inf", "abc", "1 2", "\xC2\x85" "1"}) {
        double number = TextNumber(text);
        uint64_t bits;
        // A NaN is unequal to itself, so its bits are compared, which also pins the sign and
        // payload given for unreadable text.
        std::memcpy(&bits, &number, sizeof bits);
        EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull) << text;
    }

    // 0xFFFFFFFF is 4294967295, above the int32 range, and comes back as an int64, while
    // 0x7FFFFFFF in the table stayed a plain number.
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

// The two answers differ as numbers, 9 against 0x20 = 32, so a result shows which method was
// asked.
void AnswerNine(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) { *result = Number(9); }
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

    CVObjectBase* bare = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    RValue out{};
    RValue_InitUndefined(&out);
    RValue bareValue = ObjectValue(bare);
    // Called directly because the ToNumber helper expects code 0.
    EXPECT_EQ(JS_ToNumber(&out, &bareValue, false), 1) << "no method gives a primitive";
}

// A failing code is returned as text, such as "(code 1)", so one comparison covers both outcomes.
// The characters are copied into the std::string before out, which holds them, is released.
std::string Text(const RValue& value) {
    RValue out{};
    const int32_t code = JS_ToString(&out, &value);
    if (code != 0) return "(code " + std::to_string(code) + ")";
    std::string text = RValue_GetText(&out) != nullptr ? RValue_GetText(&out) : "(null)";
    RValue_SetUndefined(&out);
    return text;
}

TEST(Conversions, ToStringOfNumbers) {
    const double inf = HUGE_VAL;
    // Large numbers are written in full while the digits before the point number at most the
    // significant digits plus 20. 1e20 has 21 against 1 + 20 and stays positional, 1e21 has 22 and
    // switches to an exponent, and 1.5e21 has 22 against 2 + 20 and stays. With 17 significant
    // digits the switch falls between e36 and e37. On the small side 0.000001 is still positional
    // and 1e-7 is not.
    const struct {
        double number;
        const char* text;
    } cases[] = {
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {-0.0, "0"},
        {0.0, "0"},
        {0.1, "0.1"},
        {1.5e21, "1500000000000000000000"}, // positional while k <= n + 20
        {1.5e-7, "1.5e-7"},
        {1.2345678901234567e36, "1234567890123456700000000000000000000"},
        {1.2345678901234567e37, "1.2345678901234568e+37"},
        {123.456, "123.456"},
        {-5.5, "-5.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {-1.5e-7, "-1.5e-7"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-1.7976931348623157e308, "-1.7976931348623157e+308"},
        {123e-20, "1.23e-18"},
        {9007199254740993.0, "9007199254740992"},
        {std::nan(""), "NaN"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(Number(c.number)), c.text) << c.text;
}

TEST(Conversions, ToStringOfKinds) {
    EXPECT_EQ(Text(RawValue(KIND_INT32, 5)), "5");
    EXPECT_EQ(Text(RawValue(KIND_INT32, static_cast<uint32_t>(-7))), "-7");
    EXPECT_EQ(Text(RawValue(KIND_REF, 0x01000003)), "16777219");
    EXPECT_EQ(Text(RawValue(KIND_INT64, 9007199254740993)), "9007199254740992") << "through the nearest double";
    // The double -2^63 needs 16 significant digits to be told from its neighbours; the remaining
    // three places are filled with zeros.
    EXPECT_EQ(Text(RawValue(KIND_INT64, INT64_MIN)), "-9223372036854776000");
    EXPECT_EQ(Text(BoolValue(1)), "true");
    EXPECT_EQ(Text(BoolValue(0)), "false");
    EXPECT_EQ(Text(BoolValue(std::nan(""))), "true");
    EXPECT_EQ(Text(RawValue(KIND_UNDEFINED, 0)), "undefined");
    EXPECT_EQ(Text(RawValue(KIND_NULL, 0)), "null");
    EXPECT_EQ(Text(RawValue(KIND_ARRAY, 0)), "[[unknown]]");
    EXPECT_EQ(Text(RawValue(KIND_UNSET, 0)), "[[unknown]]");
    EXPECT_EQ(Text(RawValue(KIND_OBJECT, 0)), "null") << "a null struct counts as null";

    RValue text = String("shared");
    RValue out{};
    ASSERT_EQ(JS_ToString(&out, &text), 0);
    EXPECT_EQ(out.str, text.str) << "a string is shared, not copied";
    // One reference is held by text and one by out, so both are released below.
    EXPECT_EQ(text.str->refCount, 2);
    RValue_SetUndefined(&out);
    RValue_SetUndefined(&text);
}

TEST(Conversions, ToBoolean) {
    RValue zeroText = String("0");
    RValue empty = String("");
    // A non-empty text is true even when it reads as the number 0.
    EXPECT_TRUE(JS_ToBoolean(&zeroText));
    EXPECT_FALSE(JS_ToBoolean(&empty));
    RValue_SetUndefined(&zeroText);
    RValue_SetUndefined(&empty);
    for (const RValue& value : {Number(std::nan("")), Number(0), Number(-0.0), RawValue(KIND_INT32, 0),
                                RawValue(KIND_INT64, 0), RawValue(KIND_UNDEFINED, 0), RawValue(KIND_NULL, 0)})
        EXPECT_FALSE(JS_ToBoolean(&value)) << value.kind;
    // 1 << 40 has its low 32 bits clear, so looking at half of the int64 would give false. A NaN
    // is true inside a bool but false inside a number, and a null struct is true here although it
    // converts to the number 0 and the text "null".
    for (const RValue& value : {Number(-2), RawValue(KIND_INT32, 1), RawValue(KIND_INT64, int64_t{1} << 40),
                                BoolValue(std::nan("")), RawValue(KIND_OBJECT, 0)})
        EXPECT_TRUE(JS_ToBoolean(&value)) << value.kind;
    const RValue array = RawValue(KIND_ARRAY, 0);
    EXPECT_EQ(RaisedMessage([&] { JS_ToBoolean(&array); }), "unhandled type (2) for JS_ToBoolean");
}

TEST(Conversions, IntegerConversions) {
    const double inf = HUGE_VAL;
    // The 32-bit results are the low 32 bits of the truncated number. 4294967301 is 2^32 + 5 and
    // gives 5; -2147483649 has the low bits 0x7FFFFFFF and gives INT32_MAX; -2.9 becomes -2, which
    // unsigned is 2^32 - 2 = 4294967294. For 1e300 the 64-bit minimum stands in, whose low half is
    // zero. The last column keeps 1e300 and the infinities, and turns NaN into 0.
    const struct {
        double number;
        int32_t int32;
        uint32_t uint32;
        double integer;
    } cases[] = {
        {2147483648.0, INT32_MIN, 2147483648u, 2147483648.0},
        {-1, -1, 4294967295u, -1},
        {4294967301.0, 5, 5, 4294967301.0},
        {1e300, 0, 0, 1e300},
        {std::nan(""), 0, 0, 0},
        {inf, 0, 0, inf},
        {-inf, 0, 0, -inf},
        {-2147483649.0, INT32_MAX, 2147483647u, -2147483649.0},
        {2.9, 2, 2, 2},
        {-2.9, -2, 4294967294u, -2},
        {9223372036854777856.0, 0, 0, 9223372036854777856.0}, // 2^63 and more: the 64-bit minimum
    };
    for (const auto& c : cases) {
        const RValue value = Number(c.number);
        RValue out{};
        ASSERT_EQ(JS_ToInt32(&out, &value), 0);
        EXPECT_EQ(out.kind, KIND_NUMBER);
        EXPECT_EQ(out.real, c.int32) << c.number;
        ASSERT_EQ(JS_ToUint32(&out, &value), 0);
        EXPECT_EQ(out.real, c.uint32) << c.number;
        EXPECT_EQ(JS_ToInteger(&value), c.integer) << c.number;
    }
    // Text is read as a number first, surrounding spaces and hexadecimal form included.
    RValue text = String(" 0x10 ");
    RValue out{};
    ASSERT_EQ(JS_ToInt32(&out, &text), 0);
    EXPECT_EQ(out.real, 16);
    RValue_SetUndefined(&text);
}

// An object is no primitive, so a conversion that gets this answer has to go on to the other
// method.
void AnswerObject(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) { JS_NewPlainObject(result); }
void ThrowText(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    ScopedValue thrown; // released also when the throw leaves as the runtime error
    thrown.value = String("no value");
    ThrowValue(thrown.value);
}

// Supplies structs with chosen valueOf and toString methods. The reset in TearDown keeps the
// exception state left by one test from reaching the next.
class StructConversions : public testing::Test {
protected:
    void SetUp() override { TestGlobalRoots(); }
    void TearDown() override { Exception_Reset(); }

    // A plain struct whose members are the given native methods (null: no such member), without
    // the prototype that gives structs their default text.
    static RValue Struct(BuiltinFn valueOf, BuiltinFn toString) {
        CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        InitPlainObject(&object);
        // Done after InitPlainObject so that the null stays. With the prototype in place, a struct
        // given neither method could still find an inherited text, and the "(code 1)" cases would
        // not arise.
        object->m_prototype = nullptr;
        if (valueOf != nullptr) object->SetMemberObject("valueOf", CreateNativeFunctionObject(valueOf, 0, false), 7);
        if (toString != nullptr) object->SetMemberObject("toString", CreateNativeFunctionObject(toString, 0, false), 7);
        return ObjectValue(object);
    }
};

TEST_F(StructConversions, DefaultValueOrder) {
    const RValue both = Struct(AnswerNine, AnswerText);
    EXPECT_EQ(Text(both), "0x20") << "toString first for a text";
    EXPECT_EQ(ToNumber(both).real, 9) << "valueOf first for a number";
    EXPECT_EQ(Text(Struct(AnswerNine, nullptr)), "9") << "then valueOf";
    EXPECT_EQ(Text(Struct(AnswerNine, AnswerObject)), "9") << "a method answering an object is passed over";
    EXPECT_EQ(Text(Struct(nullptr, nullptr)), "(code 1)");
    EXPECT_EQ(Text(Struct(AnswerObject, AnswerObject)), "(code 1)");

    // Built by hand because Struct leaves the class name alone. That name is what sets this object
    // apart from both2 below, which has the same two methods but answers 9.
    CVObjectBase* date = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    InitPlainObject(&date);
    date->m_prototype = nullptr;
    date->m_className = "Date";
    date->SetMemberObject("valueOf", CreateNativeFunctionObject(AnswerNine, 0, false), 7);
    date->SetMemberObject("toString", CreateNativeFunctionObject(AnswerText, 0, false), 7);
    RValue primitive{};
    const RValue dateValue = ObjectValue(date);
    ASSERT_EQ(F_JS_ToPrimitive(&primitive, &dateValue, JS_HINT_NONE), 0);
    EXPECT_STREQ(RValue_GetText(&primitive), "0x20") << "without a hint a Date asks toString first";
    // The string is let go before primitive takes the next result.
    RValue_SetUndefined(&primitive);
    const RValue both2 = Struct(AnswerNine, AnswerText);
    ASSERT_EQ(F_JS_ToPrimitive(&primitive, &both2, JS_HINT_NONE), 0);
    EXPECT_EQ(primitive.real, 9) << "any other object valueOf";

    const RValue vector = RawValue(KIND_VEC3, 0);
    EXPECT_EQ(RaisedMessage([&] { F_JS_ToPrimitive(&primitive, &vector, JS_HINT_NONE); }),
              "unhandled type for F_JS_ToPrimitive (4)");
}

TEST_F(StructConversions, ComparisonsOfStructs) {
    const RValue nine = Struct(AnswerNine, nullptr);
    const RValue other = Struct(AnswerNine, nullptr);
    const RValue bare = Struct(nullptr, nullptr);
    double equal = -1;
    EXPECT_EQ(JS_Equals(&equal, &nine, &nine), 0);
    EXPECT_EQ(equal, 1) << "the same struct";
    // Both valueOf methods answer 9, yet the structs are unequal: two structs are compared by
    // identity, without conversion.
    EXPECT_EQ(JS_Equals(&equal, &nine, &other), 0);
    EXPECT_EQ(equal, 0) << "two structs";
    const RValue number = Number(9);
    EXPECT_EQ(JS_Equals(&equal, &number, &nine), 0);
    EXPECT_EQ(equal, 1) << "through valueOf";
    RValue text = String("9");
    EXPECT_EQ(JS_Equals(&equal, &nine, &text), 0);
    EXPECT_EQ(equal, 1);
    RValue_SetUndefined(&text);
    // The bare struct has no method to ask. The message names the side it stood on, so the
    // operands are swapped for the second check.
    EXPECT_EQ(RaisedMessage([&] { JS_Equals(&equal, &number, &bare); }),
              "Failed to convert right-hand-side of == to a primitive.");
    EXPECT_EQ(RaisedMessage([&] { JS_Equals(&equal, &bare, &number); }),
              "Failed to convert left-hand-side of == to a primitive.");
    {
        // Inside this scope the same failure comes back as code 1 instead of leaving as an error.
        // The braces end the capture before the next RaisedMessage, which needs the error to be
        // raised again.
        ErrorCaptureScope capture;
        EXPECT_EQ(JS_Equals(&equal, &bare, &number), 1);
    }
    RValue less{};
    const RValue ten = Number(10);
    EXPECT_EQ(JS_Less(&less, &nine, &ten, true), 0);
    EXPECT_EQ(less.real, 1);
    EXPECT_EQ(RaisedMessage([&] { JS_Less(&less, &ten, &bare, true); }),
              "Comparison failed to convert left argument to primitive value.");
    // Strict comparison does not convert: the struct whose valueOf answers 9 is unequal to the
    // number 9.
    EXPECT_TRUE(JS_StrictEquals(&nine, &nine));
    EXPECT_FALSE(JS_StrictEquals(&nine, &other));
    EXPECT_FALSE(JS_StrictEquals(&nine, &number));
}

// A throwing valueOf makes every conversion of the struct give up. Uncaught, the throw travels as
// the runtime error; while errors are captured, the conversions answer 2.
TEST_F(StructConversions, ThrowingValueOf) {
    const RValue throwing = Struct(ThrowText, ThrowText);
    const RValue one = Number(1);
    // rfind from position 0 can match at the start alone, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(RaisedMessage([&] { ToNumber(throwing); }).rfind("Unable to find a handler for exception", 0), 0u);
    // Each conversion in a capture of its own, the exception state forgotten after it.
    const auto captured = [](const std::function<int32_t()>& conversion) {
        // Clears what the previous conversion left; after the last one TearDown does it. The
        // capture has to exist before the conversion runs, and Failed is asked while it still
        // does.
        Exception_Reset();
        ErrorCaptureScope capture;
        const int32_t code = conversion();
        EXPECT_TRUE(capture.Failed());
        return code;
    };
    RValue out{};
    double equal;
    RValue_InitUndefined(&out);
    EXPECT_EQ(captured([&] { return JS_ToNumber(&out, &throwing, false); }), 2);
    EXPECT_EQ(captured([&] { return JS_ToString(&out, &throwing); }), 2);
    EXPECT_EQ(captured([&] { return JS_Equals(&equal, &one, &throwing); }), 2);
    EXPECT_EQ(captured([&] { return JS_Less(&out, &throwing, &one, true); }), 2);
    EXPECT_EQ(captured([&] { return JS_ToInt32(&out, &throwing); }), 2);
}

TEST(Conversions, Equality) {
    const double nan = std::nan("");
    RValue one = String("1");
    RValue abc = String("abc");
    RValue abc2 = String("abc");
    // The row with 2^53 + 1 and 2^53 would be equal as doubles, so the 0 shows that two int64
    // values are compared as integers. null and undefined equal each other, but null is not equal
    // to 0 nor undefined to false. Two null arrays are unequal, without an error. The strict
    // column can be true across different kinds, as for int32 5 and the number 5.
    const struct {
        RValue x, y;
        double equals;
        bool strict;
    } cases[] = {
        {RawValue(KIND_NULL, 0), RawValue(KIND_UNDEFINED, 0), 1, false},
        {RawValue(KIND_UNDEFINED, 0), RawValue(KIND_UNDEFINED, 0), 1, true},
        {one, Number(1), 1, false},
        {BoolValue(1), Number(1), 1, true}, // strictly equal: both in the numeric group
        {BoolValue(1), one, 1, false},
        {Number(nan), Number(nan), 0, false},
        {Number(0), Number(-0.0), 1, true},
        {abc, abc2, 1, true},
        {RawValue(KIND_INT32, 5), Number(5), 1, true},
        {RawValue(KIND_INT64, 5), RawValue(KIND_INT32, 5), 1, true},
        {RawValue(KIND_INT64, (int64_t{1} << 53) + 1), RawValue(KIND_INT64, int64_t{1} << 53), 0, false},
        {RawValue(KIND_REF, 1), one, 1, false},
        {RawValue(KIND_INT32, 1), BoolValue(1), 1, true},
        {RawValue(KIND_NULL, 0), Number(0), 0, false},
        {RawValue(KIND_UNDEFINED, 0), BoolValue(0), 0, false},
        {RawValue(KIND_ARRAY, 0), RawValue(KIND_ARRAY, 0), 0, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        double equals = -1;
        EXPECT_EQ(JS_Equals(&equals, &cases[i].x, &cases[i].y), 0);
        EXPECT_EQ(equals, cases[i].equals) << "case " << i;
        EXPECT_EQ(JS_StrictEquals(&cases[i].x, &cases[i].y), cases[i].strict) << "case " << i;
    }
    // The rows refer to these strings, so they are released after the loop.
    RValue_SetUndefined(&one);
    RValue_SetUndefined(&abc);
    RValue_SetUndefined(&abc2);
}

TEST(Conversions, RelationalComparison) {
    const double inf = HUGE_VAL;
    // Texts are ordered character by character, and one that is the beginning of the other comes
    // first. "10" is less than "9" because '1' comes before '9'. U+1F600 is greater than U+E000,
    // so the order follows code points; by UTF-16 units the surrogate 0xD83D would come first.
    const struct {
        const char* x;
        const char* y;
        int expected; // 1 true, 0 false, -1 undefined
    } texts[] = {
        {"ab", "abc", 1}, {"abc", "ab", 0}, {"b", "a", 0}, {"a", "a", 0}, {"", "a", 1}, {"a", "", 0},
        {"\xC3\xA9", "z", 0}, {"\xF0\x9F\x98\x80", "\xEE\x80\x80", 0}, {"\xEE\x80\x80", "\xF0\x9F\x98\x80", 1},
        {"10", "9", 1},
    };
    for (const auto& c : texts) {
        RValue x = String(c.x);
        RValue y = String(c.y);
        RValue out{};
        EXPECT_EQ(JS_Less(&out, &x, &y, true), 0);
        EXPECT_EQ(out.kind, KIND_NUMBER);
        EXPECT_EQ(out.real, c.expected) << c.x << " < " << c.y;
        RValue_SetUndefined(&x);
        RValue_SetUndefined(&y);
    }
    RValue wide = String("0xFFFFFFFF");
    RValue nine = String("9");
    // A text against a number is compared as a number: "9" is less than 10 here, while the texts
    // "10" and "9" above go the other way. The wide text reads as an int64 and is tried on either
    // side of a number. A NaN operand makes the result undefined, marked -1.
    const struct {
        RValue x, y;
        int expected;
    } values[] = {
        {Number(1), Number(std::nan("")), -1}, {Number(-inf), Number(-inf), 0}, {Number(-inf), Number(1), 1},
        {Number(inf), Number(inf), 0},         {Number(1), Number(inf), 1},      {Number(-0.0), Number(0), 0},
        {wide, Number(5), 0},                  {Number(5), wide, 1},             {nine, Number(10), 1},
        {RawValue(KIND_UNDEFINED, 0), Number(1), 1}, // undefined reads as 0
        {RawValue(KIND_NULL, 0), BoolValue(1), 1},   {RawValue(KIND_INT64, -1), RawValue(KIND_INT32, 0), 1},
    };
    for (size_t i = 0; i < std::size(values); ++i) {
        RValue out{};
        // Even rows pass true and odd rows false, so both values of the last argument are used
        // without a column for it.
        EXPECT_EQ(JS_Less(&out, &values[i].x, &values[i].y, i % 2 == 0), 0);
        if (values[i].expected < 0) {
            EXPECT_EQ(out.kind, KIND_UNDEFINED) << "case " << i;
        } else {
            EXPECT_EQ(out.kind, KIND_NUMBER) << "case " << i;
            EXPECT_EQ(out.real, values[i].expected) << "case " << i;
        }
    }
    RValue_SetUndefined(&wide);
    RValue_SetUndefined(&nine);
}

TEST(Conversions, SameValueAndPredicates) {
    RValue a = String("x");
    RValue b = String("x");
    EXPECT_TRUE(JS_SameValue(&a, &b));
    RValue_SetUndefined(&a);
    RValue_SetUndefined(&b);
    // The bits of int64 -1 are all ones, which as a double is a NaN and unequal to itself. A
    // comparison of the payload as a double would therefore fail here.
    const RValue minusOne = RawValue(KIND_INT64, -1);
    EXPECT_TRUE(JS_SameValue(&minusOne, &minusOne)) << "an int64 is compared by value, not as payload bits";
    const RValue nan = Number(std::nan(""));
    EXPECT_FALSE(JS_SameValue(&nan, &nan));
    const RValue t = BoolValue(1);
    EXPECT_FALSE(JS_SameValue(&t, &t));
    const RValue five = Number(5), fiveInt = RawValue(KIND_INT32, 5);
    EXPECT_FALSE(JS_SameValue(&five, &fiveInt)) << "kinds must match";

    // Number and bool count as one group, as do int64 and reference, while undefined and null are
    // separate kinds although they are loosely equal.
    EXPECT_FALSE(KindsDiffer(KIND_NUMBER, KIND_BOOL));
    EXPECT_FALSE(KindsDiffer(KIND_INT64, KIND_REF));
    EXPECT_TRUE(KindsDiffer(KIND_NUMBER, KIND_STRING));
    EXPECT_TRUE(KindsDiffer(KIND_UNDEFINED, KIND_NULL));
    EXPECT_TRUE(IsNonFinite(std::nan("")));
    EXPECT_TRUE(IsNonFinite(-HUGE_VAL));
    EXPECT_FALSE(IsNonFinite(1.7976931348623157e308));
    // A digit counts when its value is below the radix: 'a' is 10 and so falls outside radix 10,
    // and '1' falls outside radix 1, where '0' still counts.
    EXPECT_EQ(RadixDigitValue('z', 36), 35);
    EXPECT_EQ(RadixDigitValue('Z', 36), 35);
    EXPECT_EQ(RadixDigitValue('a', 10), -1);
    EXPECT_EQ(RadixDigitValue('1', 1), -1);
    EXPECT_EQ(RadixDigitValue('0', 1), 0);
    EXPECT_TRUE(IsRadixDigit('F', 16));
    EXPECT_FALSE(IsRadixDigit('g', 16));
    const RValue unset = RawValue(KIND_UNSET, 0);
    EXPECT_TRUE(IsUnsetValue(&unset));
    EXPECT_FALSE(IsDataValue(&unset));
    EXPECT_TRUE(IsDataValue(&five));

    Utf8Cursor cursor;
    // Sequences of one, two, three and four bytes, then a lone lead byte E2. The cut-off sequence
    // gives that byte's own payload bits, E2 & 0F = 2, and the sixth read, at the end of the text,
    // gives 0.
    Utf8Cursor_Init(&cursor, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE2");
    int32_t read[6];
    for (int32_t& codePoint : read) codePoint = Utf8Cursor_GetChar(&cursor);
    EXPECT_EQ(read[0], 'a');
    EXPECT_EQ(read[1], 0xE9);
    EXPECT_EQ(read[2], 0x20AC);
    EXPECT_EQ(read[3], 0x1F600);
    EXPECT_EQ(read[4], 0x02) << "a sequence cut short by the end";
    EXPECT_TRUE(Utf8Cursor_AtEnd(&cursor));
    EXPECT_EQ(read[5], 0);
}

// Truncation into an int32 (an element's index): toward zero inside the range, its smallest value
// for NaN, the infinities and everything past either end.
TEST(NumberTruncation, ToInt32TruncatesTowardZeroAndGivesItsSmallestOutOfRange) {
    const double nan = std::nan("");
    const double inf = INFINITY;
    // 2147483647.9 truncates to INT32_MAX and is in range, while 2147483648 is out of range and
    // gives INT32_MIN. As -2147483648 gives INT32_MIN too, that result alone does not show whether
    // the input was in range. Nothing wraps here, unlike JS_ToInt32: 1e300 gives INT32_MIN, where
    // that function gives 0.
    const struct {
        double value;
        int32_t truncated;
    } cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {4.9e-324, 0},
        {2.9, 2},
        {-2.9, -2},
        {2147483647.0, INT32_MAX},
        {2147483647.9, INT32_MAX},
        {2147483648.0, INT32_MIN},
        {-2147483648.0, INT32_MIN},
        {-2147483648.9, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {1e300, INT32_MIN},
        {-1e300, INT32_MIN},
        {inf, INT32_MIN},
        {-inf, INT32_MIN},
        {nan, INT32_MIN},
    };
    for (const auto& c : cases) {
        // Adds the input to a failure message, since many rows expect the same INT32_MIN.
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TruncateToInt32(c.value), c.truncated);
    }
}

} // namespace
