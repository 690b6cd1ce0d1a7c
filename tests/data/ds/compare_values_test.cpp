/*
 * Pins down the result of CompareValues for pairs of value kinds, first as a table with error
 * reports off, then for the cases that raise. A result of 0 means equal, and -1 and 1 normally
 * mean below and above. Pairs without a sensible order also give 1, often in both directions, and
 * undefined against a number or a struct gives -2. Code that orders by this result therefore
 * cannot assume that swapping the sides flips the sign.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "ds_fixture.h"
#include "script/values/compare_values.h"

namespace {

// Reals closer than this count as equal: 1 and 1 + 5e-9 match, while 1 and 1.00001 do not. Texts
// compared with a number get no such tolerance.
constexpr double kEpsilon = 1e-08;
const double kInf = std::numeric_limits<double>::infinity();

// One row of the table: the text printed on failure, the two sides in call order and the exact
// result wanted. The order of the sides matters, since several pairs answer 1 both ways.
struct Case {
    const char* what;
    RValue left{};
    RValue right{};
    int32_t expected;
};

// A value of string kind without any text behind it. The table treats it as equal to the empty
// text but gives 1 against "a" from either side, where the empty text gives -1.
RValue NullString() {
    RValue v = OfKind(KIND_STRING, 0);
    v.str = nullptr;
    return v;
}

// Sets extra bits in the kind field of its own copy. The comparison has to mask them off, or a
// marked real would no longer be recognised as a number.
RValue Marked(RValue value, uint32_t mark) {
    value.kind |= mark;
    return value;
}

// Every kind pair the data structures meet, with the default precision and no error reports.
TEST(CompareValues, KindPairTable) {
    // Two separate new arrays show that identity decides: an array equals itself, and two distinct
    // ones give 1 whichever comes first. The array kind with a zero payload instead equals
    // undefined.
    RValue arrayA = NewArray();
    RValue arrayB = NewArray();
    RValue noArray = OfKind(KIND_ARRAY, 0);
    RValue structA = NewStruct();
    // Addresses of two elements of one array have a defined order. The results run opposite to
    // numbers: the lower address against the higher gives 1.
    int cells[2] = {0, 0};
    // Some rows depend on rounding. 0.1 + 0.2 differs from 0.3 only far below the precision.
    // 16777217 is 2^24 + 1, which single precision rounds to 16777216, so it equals that real.
    // 2^53 + 1 likewise rounds to 2^53 as a double. Integer pairs are compared without such loss,
    // so INT32_MIN stays below 1 where a 32-bit subtraction would overflow. The ref
    // 0x7FF8000000000003 has 3 in its low 32 bits and so equals the real 3.
    std::vector<Case> cases = {
        {"0.1 + 0.2 against 0.3", Real(0.1 + 0.2), Real(0.3), 0},
        {"1 against 1.00001", Real(1), Real(1.00001), -1},
        {"1.00001 against 1", Real(1.00001), Real(1), 1},
        {"differences within the precision", Real(1), Real(1 + 5e-9), 0},
        {"NaN against a number", Real(NAN), Real(1), 1},
        {"a number against NaN", Real(1), Real(NAN), 1},
        {"NaN against NaN", Real(NAN), Real(NAN), 1},
        {"+inf against +inf", Real(kInf), Real(kInf), 0},
        {"-inf against -inf", Real(-kInf), Real(-kInf), 0},
        {"+inf against -inf", Real(kInf), Real(-kInf), 1},
        {"-inf against +inf", Real(-kInf), Real(kInf), -1},
        {"+inf against 5", Real(kInf), Real(5), 1},
        {"bool true against 1", Bool(true), Real(1), 0},
        {"bool false against 0.5", Bool(false), Real(0.5), -1},
        {"int32 16777217 against real 16777216 (single precision)", Int32(16777217), Real(16777216), 0},
        {"real 16777216 against int32 16777217", Real(16777216), Int32(16777217), 0},
        {"int32 1 against 1.5", Int32(1), Real(1.5), -1},
        {"ref counts by its low 32 bits against a real", Ref(0x7FF8000000000003), Real(3), 0},
        {"real 3 against int64 3", Real(3), Int64(3), 0},
        {"real 2 against int64 3", Real(2), Int64(3), -1},
        {"int64 2^53 + 1 against real 2^53", Int64((int64_t{1} << 53) + 1), Real(9007199254740992.0), 0},
        {"int32 -5 against int32 3", Int32(-5), Int32(3), -1},
        {"int32 extremes compare exactly", Int32(INT32_MIN), Int32(1), -1},
        {"int32 3 against int64 3", Int32(3), Int64(3), 0},
        {"int64 5 against int32 3", Int64(5), Int32(3), 1},
        {"int64 extremes compare exactly", Int64(INT64_MIN), Int64(1), -1},
        {"ref against ref by payload", Ref(0x7FF8000000000005), Ref(0x7FF8000000000004), 1},
        {"int32 against ref is no pair", Int32(1), Ref(1), 1},
        {"ref against int32 is no pair", Ref(1), Int32(1), 1},
        {"bool true against int32 1", Bool(true), Int32(1), 0},
        {"int32 2 against bool true", Int32(2), Bool(true), 1},
        {"bool false against int64 1", Bool(false), Int64(1), -1},
        {"int64 1 against bool true", Int64(1), Bool(true), 0},
        {"real 5 against \"5.0\"", Real(5), String("5.0"), 0},
        {"real 5 against \"5.00000001\" (no tolerance)", Real(5), String("5.00000001"), -1},
        {"real 5 against a non-number text", Real(5), String("abc"), 1},
        {"a non-number text against real 5", String("abc"), Real(5), 1},
        {"\"inf\" against +inf", String("inf"), Real(kInf), 0},
        {"\"5\" against int32 5", String("5"), Int32(5), 0},
        {"\"7\" against int32 5", String("7"), Int32(5), 1},
        {"int32 5 against \"7\"", Int32(5), String("7"), -1},
        {"a text against int32 that is no number", String("x"), Int32(5), 1},
        {"\"10\" against int64 5", String("10"), Int64(5), 1},
        {"\"true\" against bool true", String("true"), Bool(true), 0},
        {"\"0.2\" against bool true", String("0.2"), Bool(true), -1},
        {"bool true against \"FALSE\"", Bool(true), String("FALSE"), 1},
        {"\"yes\" against a bool", String("yes"), Bool(false), 1},
        {"apple against banana", String("apple"), String("banana"), -1},
        {"B against a (byte order)", String("B"), String("a"), -1},
        {"equal texts", String("same"), String("same"), 0},
        {"empty text against a", String(""), String("a"), -1},
        {"no text against a", NullString(), String("a"), 1},
        {"a against no text", String("a"), NullString(), 1},
        {"no text against the empty text", NullString(), String(""), 0},
        {"an array against itself", arrayA, arrayA, 0},
        {"two arrays", arrayA, arrayB, 1},
        {"two arrays the other way", arrayB, arrayA, 1},
        {"an array against undefined", arrayA, Undefined(), 1},
        {"undefined against an array", Undefined(), arrayA, 1},
        {"no array against undefined", noArray, Undefined(), 0},
        {"an array against a number", arrayA, Real(1), 1},
        {"a number against an array", Real(1), arrayA, 1},
        {"undefined against undefined", Undefined(), Undefined(), 0},
        {"undefined against 0", Undefined(), Real(0), -2},
        {"0 against undefined", Real(0), Undefined(), -2},
        {"undefined against a struct", Undefined(), structA, -2},
        {"a lower pointer against a higher one", Pointer(&cells[0]), Pointer(&cells[1]), 1},
        {"a higher pointer against a lower one", Pointer(&cells[1]), Pointer(&cells[0]), -1},
        {"a pointer against itself", Pointer(&cells[0]), Pointer(&cells[0]), 0},
        {"a struct against itself", structA, structA, 0},
        {"a number against a pointer", Real(1), Pointer(&cells[0]), -1},
        {"a pointer against a number", Pointer(&cells[0]), Real(1), 1},
        {"a text against undefined", String("a"), Undefined(), 1},
        {"unset against undefined", Unset(), Undefined(), 1},
        {"marks are ignored", Marked(Real(4), RVALUE_MARK_NESTED_MAP), Real(4), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareValues(&c.left, &c.right, kEpsilon, false), c.expected) << c.what;
    // Only texts are released, since each was made for one side of one row. The arrays and the
    // struct appear in several rows, so freeing them per row would release them repeatedly.
    for (Case& c : cases) {
        if (c.left.kind == KIND_STRING) RValue_Free(&c.left);
        if (c.right.kind == KIND_STRING) RValue_Free(&c.right);
    }
}

TEST(CompareValues, ErrorsAndReporting) {
    // Unset raises against a number and against another unset value, yet the table has unset
    // against undefined return 1 without an error.
    RValue unset = Unset();
    RValue one = Real(1);
    RValue array = NewArray();
    RValue text = String("abc");
    // Unset is an error whatever the report flag, from either side.
    EXPECT_EQ(RaisedError([&] { CompareValues(&unset, &one, kEpsilon, false); }), "Cannot compare unset variables");
    EXPECT_EQ(RaisedError([&] { CompareValues(&one, &unset, kEpsilon, false); }), "Cannot compare unset variables");
    EXPECT_EQ(RaisedError([&] { CompareValues(&unset, &unset, kEpsilon, false); }), "Cannot compare unset variables");
    // With reporting on, arrays against scalars and texts that are no number raise.
    EXPECT_EQ(RaisedError([&] { CompareValues(&array, &one, kEpsilon, true); }), "Illegal array use");
    EXPECT_EQ(RaisedError([&] { CompareValues(&text, &one, kEpsilon, true); }), "unable to convert string \"abc\" to float");
    // The same pair as in the first reporting check, now with the flag off: nothing is raised, so
    // the message is empty and the caller just gets the table's 1.
    EXPECT_EQ(RaisedError([&] { CompareValues(&array, &one, kEpsilon, false); }), "");
    RValue_Free(&text);
}

} // namespace
