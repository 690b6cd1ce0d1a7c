/*
 * Checks the conversion of script values of many kinds to bool, 32-bit and 64-bit integers,
 * pointers and reals. The short helpers run one converter each through Converted, which turns the
 * answer or the raised message into text, so a single comparison covers both outcomes. The message
 * texts are matched in full, including the kind number or kind name they end with.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "script/errors/runtime_error.h"
#include "script/script_fixture.h"
#include "script/values/ref_array.h"
#include "script/values/value_converters.h"

namespace {

// The converter's answer as text, or "!" and its message. A string value given here is released
// afterwards (the tables below make each one for a single use).
std::string Converted(RValue* value, const std::function<std::string()>& call) {
    std::string answer;
    try {
        answer = call();
    } catch (const CVVTLException& error) {
        answer = std::string("!") + error.Message();
    }
    // Reached after an answer and after a caught error alike, so a string is released in both
    // cases. Arrays are left alone, which lets one array go through several conversions.
    if (RValue_Kind(value) == KIND_STRING) RValue_SetUndefined(value);
    return answer;
}

std::string Bool(RValue v) { return Converted(&v, [&] { return std::string(RValue_ToBool(&v) ? "true" : "false"); }); }
std::string Int32(RValue v) { return Converted(&v, [&] { return std::to_string(RValue_ToInt32(&v)); }); }
std::string Int64(RValue v) { return Converted(&v, [&] { return std::to_string(RValue_ToInt64(&v)); }); }
std::string Real(RValue v) {
    return Converted(&v, [&] {
        char text[64];
        // 17 significant digits tell any two doubles apart, and %g prints whole values such as 12
        // without a decimal point.
        std::snprintf(text, sizeof text, "%.17g", RValue_ToReal(&v));
        return std::string(text);
    });
}
std::string Ptr(RValue v) {
    // Shown as a signed number, so that a pointer with all bits set reads as -1.
    return Converted(&v, [&] { return std::to_string(reinterpret_cast<intptr_t>(RValue_ToPtr(&v))); });
}

TEST(ValueConverters, Bool) {
    RValue array{};
    CreateArrayOfReals(&array, 0);
    EXPECT_EQ(Bool(Number(0.5)), "false");
    EXPECT_EQ(Bool(Number(0.6)), "true");
    EXPECT_EQ(Bool(String("TRUE")), "true");
    EXPECT_EQ(Bool(String("0.7")), "true");
    EXPECT_EQ(Bool(String("false")), "false");
    EXPECT_EQ(Bool(String("maybe")), "!unable to convert string \"maybe\" to bool");
    // A string value without a record is simply false, while a text that cannot be read raises a
    // message.
    EXPECT_EQ(Bool(RawValue(KIND_STRING, 0)), "false") << "a null string record";
    EXPECT_EQ(Bool(array), "!bool argument is array");
    EXPECT_EQ(Bool(RawValue(KIND_PTR, 1)), "true");
    // Undefined counts as false for a bool only: the integer, pointer and real converters raise an
    // error for it.
    EXPECT_EQ(Bool(RawValue(KIND_UNDEFINED, 0)), "false");
    EXPECT_EQ(Bool(RawValue(KIND_INT32, 0)), "false");
    EXPECT_EQ(Bool(RawValue(KIND_INT64, 2)), "true");
    EXPECT_EQ(Bool(RawValue(KIND_UNSET, 0)), "!bool argument is unset");
    EXPECT_EQ(Bool(RawValue(KIND_NULL, 0)), "!bool argument incorrect type 12");
}

TEST(ValueConverters, Integers) {
    RValue array{};
    CreateArrayOfReals(&array, 0);
    // The fraction is cut off toward zero; rounding down would give -3.
    EXPECT_EQ(Int32(Number(-2.9)), "-2");
    // A number that does not fit is not clamped to the nearer end: 3e9 is positive and still gives
    // the minimum, as NaN does. Integer texts differ, since the parsers clamp them.
    EXPECT_EQ(Int32(Number(3e9)), "-2147483648") << "out of the 32-bit range";
    EXPECT_EQ(Int32(Number(std::nan(""))), "-2147483648");
    EXPECT_EQ(Int32(String(" 42abc")), "42");
    EXPECT_EQ(Int32(String("abc")), "!unable to convert string \"abc\" to integer");
    EXPECT_EQ(Int32(RawValue(KIND_STRING, 0)), "0");
    EXPECT_EQ(Int32(array), "!I32 argument is array");
    // Pointers and 64-bit integers keep their low 32 bits, so 0x100000005 becomes 5 without an
    // error.
    EXPECT_EQ(Int32(RawValue(KIND_PTR, 0x100000005)), "5");
    EXPECT_EQ(Int32(RawValue(KIND_INT64, 0x100000005)), "5");
    EXPECT_EQ(Int32(RawValue(KIND_UNDEFINED, 0)), "!I32 argument is undefined");
    EXPECT_EQ(Int32(RawValue(KIND_UNSET, 0)), "!I32 argument is unset");
    EXPECT_EQ(Int32(RawValue(KIND_VEC3, 0)), "!I32 argument incorrect type 4");

    // 1e19 is past 2^63, about 9.22e18, and gives the 64-bit minimum.
    EXPECT_EQ(Int64(Number(1e19)), "-9223372036854775808");
    EXPECT_EQ(Int64(String("-9000000000")), "-9000000000");
    EXPECT_EQ(Int64(String("x")), "!unable to convert string \"x\" to int64");
    EXPECT_EQ(Int64(array), "!INT64 argument is array");
    // The cast leaves the upper half of the payload zero, so -7 comes out only if the low 32 bits
    // are read and then sign-extended.
    EXPECT_EQ(Int64(RawValue(KIND_INT32, static_cast<uint32_t>(-7))), "-7");
    EXPECT_EQ(Int64(RawValue(KIND_UNDEFINED, 0)), "!I64 argument is undefined");
    EXPECT_EQ(Int64(RawValue(KIND_UNSET, 0)), "!I64 argument is unset");
    EXPECT_EQ(Int64(RawValue(KIND_ITERATOR, 0)), "!I64 argument incorrect type 14");
}

TEST(ValueConverters, PointersAndReals) {
    // Texts are read as hexadecimal for a pointer, with or without the 0x, so ff is 255.
    EXPECT_EQ(Ptr(String("0x1F")), "31");
    EXPECT_EQ(Ptr(String("ff")), "255");
    EXPECT_EQ(Ptr(String("zz")), "0") << "no message for texts";
    EXPECT_EQ(Ptr(Number(16.7)), "16");
    EXPECT_EQ(Ptr(RawValue(KIND_INT32, static_cast<uint32_t>(-1))), "-1");
    EXPECT_EQ(Ptr(RawValue(KIND_UNDEFINED, 0)), "!PTR argument is undefined");
    EXPECT_EQ(Ptr(RawValue(KIND_UNSET, 0)), "!PTR argument is unset");
    EXPECT_EQ(Ptr(RawValue(KIND_NULL, 0)), "!PTR argument incorrect type 12");

    RValue array{};
    CreateArrayOfReals(&array, 0);
    EXPECT_EQ(Real(String("12abc")), "12");
    EXPECT_EQ(Real(String("abc")), "!unable to convert string \"abc\" to number");
    EXPECT_EQ(Real(RawValue(KIND_STRING, 0)), "0");
    EXPECT_EQ(Real(RawValue(KIND_INT64, -3)), "-3");
    EXPECT_EQ(Real(array), "!REAL argument incorrect type array");
    // A pointer converts to an integer or a bool but not to a real.
    EXPECT_EQ(Real(RawValue(KIND_PTR, 1)), "!REAL argument incorrect type ptr");
    EXPECT_EQ(Real(RawValue(KIND_UNDEFINED, 0)), "!REAL argument incorrect type undefined");
    EXPECT_EQ(Real(RawValue(KIND_UNSET, 0)), "!REAL argument is unset");
    EXPECT_EQ(Real(RawValue(KIND_OBJECT, 0)), "0") << "a null struct reads as null";
}

} // namespace
