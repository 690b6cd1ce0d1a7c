/*
 * Checks the ArgGet readers, which turn one argument of a built-in call into a C++ value or raise
 * a runtime error that names the built-in, the argument and the kinds. Read runs a reader picked
 * by name from kReaders and gives its answer or its error as text, so tables of expected strings
 * can cover many kinds of value. Texts made from numbers live in the scratch arena, so answers are
 * copied or compared before Scratch_Reset runs.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/script_fixture.h"
#include "script/structs/function_object.h"
#include "script/values/ref_array.h"
#include "script/values/scratch_arena.h"

namespace {

void AnswerSeven(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) { *result = Number(7); }
void AnswerSevenText(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) { RValue_SetString(result, "seven"); }

// A struct whose "valueOf" gives 7 and whose "toString" gives "seven".
RValue SevenStruct() {
    CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    InitPlainObject(&object);
    // The number readers answer 7 and the String reader answers "seven", which shows which of the
    // two methods a reader called.
    object->SetMemberObject("valueOf", CreateNativeFunctionObject(AnswerSeven, 0, false), 7);
    object->SetMemberObject("toString", CreateNativeFunctionObject(AnswerSevenText, 0, false), 7);
    return ObjectValue(object);
}

using Reader = std::function<std::string(const RValue* arguments, int32_t i)>;

// Declared apart from the definition because GCC takes the attribute only on a declaration; it
// lets the compiler check the arguments against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

struct NamedReader {
    const char* name;
    Reader read;
};

// Answers become text so that one comparison serves all readers. Nine digits for a float and 17
// for a double are enough to tell any two different values apart.
const NamedReader kReaders[] = {
    {"Bool", [](const RValue* a, int32_t i) { return std::string(ArgGetBool(a, i) ? "true" : "false"); }},
    {"Float", [](const RValue* a, int32_t i) { return Format("%.9g", static_cast<double>(ArgGetFloat(a, i))); }},
    {"Int32", [](const RValue* a, int32_t i) { return Format("%d", ArgGetInt32(a, i)); }},
    {"Int64", [](const RValue* a, int32_t i) { return Format("%" PRId64, ArgGetInt64(a, i)); }},
    {"Real", [](const RValue* a, int32_t i) { return Format("%.17g", ArgGetReal(a, i)); }},
    {"UInt32", [](const RValue* a, int32_t i) { return Format("%u", ArgGetUInt32(a, i)); }},
    {"Ptr", [](const RValue* a, int32_t i) { return Format("%p", ArgGetPtr(a, i)); }},
    {"PtrOrInt", [](const RValue* a, int32_t i) { return Format("%" PRId64, ArgGetPtrOrInt(a, i)); }},
    {"String", [](const RValue* a, int32_t i) { return std::string(ArgGetString(a, i)); }},
};

const Reader& ReaderNamed(const std::string& name) {
    for (const NamedReader& reader : kReaders)
        if (name == reader.name) return reader.read;
    // A misspelt reader name is not a CVVTLException, so Read lets it through and the test fails
    // instead of comparing a wrong answer.
    throw std::invalid_argument(name);
}

// The reader's answer for argument 2 of "test_builtin", or "!" and the runtime error it raised.
std::string Read(const std::string& reader, const RValue& value) {
    // Must be open before the reader runs, since the error text takes the built-in's name from the
    // current scope.
    CurrentBuiltinScope name("test_builtin");
    // Index 2 is reported as argument 3, because messages count from 1.
    RValue arguments[3] = {Number(0), Number(0), value};
    try {
        return ReaderNamed(reader)(arguments, 2);
    } catch (const CVVTLException& error) {
        return std::string("!") + error.Message();
    }
}

// The error text of a reader for argument 3 of "test_builtin" and a kind name.
std::string Error(const char* expecting, const char* kind) {
    return Format("!test_builtin argument 3 incorrect type (%s) expecting a %s", kind, expecting);
}

// Every reader against every kind: the answer, or the reader's exact message with the kind's name.
TEST(ArgumentReaders, KindMatrix) {
    TestGlobalRoots();
    RValue array{};
    CreateArrayOfReals(&array, 1, 1.0);
    // The order matters: kindNames and each row's answers are matched to this list by position, so
    // a new value needs an entry in all of them.
    std::vector<std::pair<const char*, RValue>> values = {
        {"number", Number(2.7)},
        {"bool", BoolValue(1.0)},
        {"numeric text", String("5")},
        {"text", String("x")},
        {"struct", SevenStruct()},
        {"int32", RawValue(KIND_INT32, static_cast<uint32_t>(-3))},
        {"ref", RawValue(KIND_REF, 4)},
        {"int64", RawValue(KIND_INT64, (int64_t{1} << 40) + 5)},
        {"ptr", RawValue(KIND_PTR, 0x1234)},
        {"undefined", RawValue(KIND_UNDEFINED, 0)},
        {"array", array},
        {"null", RawValue(KIND_NULL, 0)},
        {"unset", RawValue(KIND_UNSET, 0)},
        {"vec3", RawValue(KIND_VEC3, 0)},
        {"iterator", RawValue(KIND_ITERATOR, 0)},
    };
    const char* const kindNames[] = {"number", "bool", "string", "string",    "struct", "int32", "ref",     "int64",
                                     "ptr",    "undefined", "array", "null", "unknown", "vec3",  "iterator"};
    // One row per reader: its message's end, then the answer for each value above ("" = error).
    struct Row {
        const char* reader;
        const char* expecting;
        std::vector<std::string> answers;
    };
    // The int64 value is 2^40 + 5 = 1099511627781: Int32 and UInt32 keep its low 32 bits, 5, and
    // Float rounds it to 1.09951163e+12. The int32 value -3 becomes 4294967293 as UInt32 and false
    // as Bool. PtrOrInt gives the pointer 0x1234 as 4660, but refuses the bool, the numeric text
    // and the struct, which Int64 converts.
    const Row rows[] = {
        {"Bool", "Boolean (CVQB)", {"true", "true", "", "", "true", "false", "true", "true", "true", "false", "", "", "", "", ""}},
        {"Float", "Number (CVQF)", {"2.70000005", "1", "5", "", "7", "-3", "4", "1.09951163e+12", "", "", "", "", "", "", ""}},
        {"Int32", "Number (CVQI32)", {"2", "1", "5", "", "7", "-3", "4", "5", "", "", "", "", "", "", ""}},
        {"Int64", "Number", {"2", "1", "5", "", "7", "-3", "4", "1099511627781", "", "", "", "", "", "", ""}},
        {"Real", "Number (CVQR)", {"2.7000000000000002", "1", "5", "", "7", "-3", "4", "1099511627781", "", "", "", "", "", "", ""}},
        {"UInt32", "Number (CVQU32)", {"2", "1", "5", "", "7", "4294967293", "4", "5", "", "", "", "", "", "", ""}},
        {"Ptr", "Pointer", {"", "", "", "", "", "", "", "", "0x1234", "", "", "", "", "", ""}},
        {"PtrOrInt", "Number or Pointer", {"2", "", "", "", "", "-3", "4", "1099511627781", "4660", "", "", "", "", "", ""}},
        {"String", "String (CVQS)", {"2.70", "1", "5", "x", "seven", "-3", "ref 4", "1099511627781", "", "", "", "", "", "", ""}},
    };
    for (const Row& row : rows) {
        // Stops before the loop below could index past the end of a row that is too short.
        ASSERT_EQ(row.answers.size(), values.size()) << row.reader;
        for (size_t k = 0; k < values.size(); ++k) {
            std::string expected = row.answers[k].empty() ? Error(row.expecting, kindNames[k]) : row.answers[k];
            EXPECT_EQ(Read(row.reader, values[k].second), expected) << row.reader << " of " << values[k].first;
        }
    }
    Scratch_Reset();
    for (auto& [name, value] : values)
        if (RValue_Kind(&value) == KIND_STRING) RValue_SetUndefined(&value);
}

// The edge cases of integer reading: truncation toward zero, the low 32 bits of the 64-bit
// truncation, the smallest 64-bit integer for what lies outside, and texts read as numbers.
TEST(ArgumentReaders, LargeNumbersAndTexts) {
    const double nan = std::nan("");
    // 4294967295.0 is 0xFFFFFFFF as a 64-bit integer, and those 32 bits read as Int32 are -1. For
    // 1e20 and NaN the 64-bit result is the smallest integer, whose low 32 bits are 0. UInt32
    // differs for large negative numbers: -3e9 gives 2147483648, the bits of the smallest 32-bit
    // integer, and not its own low 32 bits, 1294967296.
    struct Case {
        const char* reader;
        RValue value{};
        const char* answer;
    } cases[] = {
        {"Int32", Number(4294967295.0), "-1"},
        {"Int32", Number(2147483648.0), "-2147483648"},
        {"Int32", Number(-1.5), "-1"},
        {"Int32", Number(1e20), "0"},
        {"Int32", Number(nan), "0"},
        {"Int64", Number(1e20), "-9223372036854775808"},
        {"Int64", Number(-9223372036854775808.0), "-9223372036854775808"},
        {"Int64", Number(9007199254740993.0), "9007199254740992"},
        {"Int64", Number(nan), "-9223372036854775808"},
        {"UInt32", Number(-1.0), "4294967295"},
        {"UInt32", Number(4294967296.0), "0"},
        {"UInt32", Number(3e9), "3000000000"},
        {"UInt32", Number(-3e9), "2147483648"},
        {"PtrOrInt", Number(-2.9), "-2"},
        {"Bool", Number(0.5), "false"},
        {"Bool", Number(0.50001), "true"},
        {"Bool", BoolValue(nan), "true"},
        {"Bool", BoolValue(0.0), "false"},
        {"Bool", RawValue(KIND_UNDEFINED, 0), "false"},
        {"Real", String("12"), "12"},
        {"Real", String("1e3"), "1000"},
        {"Real", String("12px"), "nan"},
        {"Real", String("0x1F"), "31"},
        {"Real", String("1 "), "1"},
        {"Float", String("-3"), "-3"},
        {"Int32", String("12px"), "0"},
        {"Int32", String("0x10"), "16"},
        {"Int32", String("3.9"), "3"},
        {"Int64", String("0xFFFFFFFFFF"), "1099511627775"},
        {"Int64", String("0xFFFFFFFFFFFFFFFF"), "-1"},
        {"Int64", String("0x10"), "16"},
        {"UInt32", String("4294967295"), "4294967295"},
        {"String", Number(3), "3"},
        {"String", Number(2.5), "2.50"},
        {"String", Number(-0.0), "0"},
        {"String", Number(1e19), "10000000000000000000.00"},
        {"String", RawValue(KIND_INT64, INT64_MIN), "-9223372036854775808"},
        {"String", BoolValue(0.0), "0"},
    };
    // Bool needs a number above 0.5, yet NaN in a bool is true, so that kind cannot be tested with
    // a plain x > 0.5. The text "12px" is accepted but reads as NaN, hence 0 as Int32. Sixteen hex
    // F digits give -1 as Int64: the 64 bits are kept, where a detour through a double would leave
    // the range. Whole numbers print without decimals and others with two, but 1e19 lies outside
    // the signed 64-bit range and prints with ".00".
    for (Case& c : cases) {
        EXPECT_EQ(Read(c.reader, c.value), c.answer) << c.reader;
        if (RValue_Kind(&c.value) == KIND_STRING) RValue_SetUndefined(&c.value);
    }
    Scratch_Reset();

    // Texts that are not numeric text raise the reader's own message.
    const struct {
        const char* reader;
        const char* text;
        const char* expecting;
    } refused[] = {{"Real", "-3", "Number (CVQR)"}, {"Int32", " 3", "Number (CVQI32)"},
                   {"Float", "-x", "Number (CVQF)"}, {"Real", "", "Number (CVQR)"}};
    // Real refuses the text "-3" although Float reads it as -3 above, so the readers do not share
    // one rule for numeric text. Int32 refuses a leading space, while Real accepts the trailing
    // one in "1 ".
    for (const auto& c : refused) {
        RValue text = String(c.text);
        EXPECT_EQ(Read(c.reader, text), Error(c.expecting, "string")) << c.reader << " of '" << c.text << "'";
        RValue_SetUndefined(&text);
    }
    RValue nullText{};
    nullText.str = nullptr;
    nullText.flags = 0;
    nullText.kind = KIND_STRING;
    EXPECT_EQ(Read("Real", nullText), Error("Number (CVQR)", "string"));
    // The String entry builds a std::string from the pointer, so a null text must come back as an
    // empty text and not as a null pointer.
    EXPECT_EQ(Read("String", nullText), "");
}

TEST(ArgumentReaders, MessageNamesTheBuiltinAndTheArgument) {
    RValue arguments[1] = {String("abc")};
    CurrentBuiltinScope name("string_byte_at");
    try {
        ArgGetReal(arguments, 0);
        FAIL() << "no error raised";
    } catch (const CVVTLException& error) {
        EXPECT_STREQ(error.Message(), "string_byte_at argument 1 incorrect type (string) expecting a Number (CVQR)");
    }
    RValue_SetUndefined(&arguments[0]);
}

// Texts made for numeric arguments live in the scratch arena: every one made during a call stays
// valid until the arena is reset, however many follow.
TEST(ArgumentReaders, MadeTextsLastUntilTheReset) {
    RValue arguments[2] = {Number(1e300), Number(2.5)};
    const char* first = ArgGetString(arguments, 0);
    const char* second = ArgGetString(arguments, 1);
    std::vector<const char*> more;
    for (int i = 0; i < 100; ++i) more.push_back(ArgGetString(arguments, i % 2));
    // 1e300 is written out in full: 301 digits, then a point and two decimals.
    EXPECT_EQ(std::strlen(first), 301u + 3u);
    EXPECT_EQ(std::string(first, 3), "100");
    EXPECT_STREQ(second, "2.50");
    for (size_t i = 0; i < more.size(); ++i) EXPECT_STREQ(more[i], i % 2 == 0 ? first : "2.50");
    // Only after the last comparison, since first, second and more all point into the arena.
    Scratch_Reset();
}

} // namespace
