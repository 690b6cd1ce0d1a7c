/*
 * Checks the string built-ins through the routines the function table holds, comparing results and
 * raised errors as text. Most cases are rows given to RunStringCases, which hands each to
 * StringCall; that looks the routine up, copies the arguments, runs it and describes the outcome.
 * The rows pin down the edges of each routine: character against byte positions, clamping, empty
 * texts, malformed UTF-8 and results too large to build. The closing test covers the plain C++
 * routines, whose character positions start at 0 and whose returned blocks the caller must free.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <set>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/memory/memory_manager.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtins_string.h"
#include "script/builtins/runtime_registrars.h"
#include "script/gc/object_creation.h"
#include "script/script_fixture.h"
#include "script/values/ref_array.h"
#include "support/vm_fixture.h"

namespace {

// An argument of a call: a text or a number, holding its own reference.
using Arg = TestValue;

// The routine the built-in table holds for the name, the math registrar's families registered
// first when they are not yet; null for a name the table does not hold.
BuiltinFn StringRoutine(const char* name) {
    int32_t index = -1;
    // The presence of is_bool stands for the whole registration. It is tested at each lookup,
    // because code elsewhere can empty the shared table with Function_FreeTable between tests.
    if (!Function_Find("is_bool", &index)) RegisterMathFunctions();
    if (!Function_Find(name, &index)) return nullptr;
    return Function_GetRecord(index)->routine;
}

// Calls the string family's routine of that name with the arguments; the result as Describe gives
// it ("string ...", "number ...", "undefined").
std::string StringCall(const char* name, const std::vector<Arg>& arguments) {
    BuiltinFn routine = StringRoutine(name);
    EXPECT_NE(routine, nullptr) << name;
    if (routine == nullptr) return "(no routine)";
    std::vector<RValue> values;
    for (const Arg& a : arguments) {
        // The slot becomes a valid undefined value before RValue_Assign writes to it. Working on
        // copies keeps the row's own values for the failure message and for their own release.
        values.emplace_back();
        RValue_InitUndefined(&values.back());
        RValue_Assign(&values.back(), &a.value);
    }
    RValue result{};
    RValue_InitUndefined(&result);
    std::string described;
    {
        // The scope supplies the name that the argument readers put in their messages, since the
        // routine is called here without the interpreter around it.
        CurrentBuiltinScope scope(name);
        try {
            routine(&result, nullptr, nullptr, static_cast<int32_t>(values.size()), values.data());
            described = Describe(result);
        } catch (const CVVTLException& error) {
            // An error becomes an ordinary text with the prefix "error ", so rows for failures can
            // stand in the same tables as rows for results. Catching it here also lets the
            // releases below run on both paths.
            described = std::string("error ") + error.Message();
        }
    }
    RValue_SetUndefined(&result);
    for (RValue& v : values) RValue_SetUndefined(&v);
    return described;
}

// The expected text carries the prefix of Describe or "error ", so a row fails when the value is
// right but its kind is not.
struct StringCase {
    const char* name;
    std::vector<Arg> arguments;
    std::string expected;
};

void RunStringCases(const std::vector<StringCase>& cases) {
    for (const StringCase& c : cases) {
        std::string arguments;
        // The arguments are described only to tell apart, in a failure message, the rows that
        // share a name.
        for (const Arg& a : c.arguments) arguments += " [" + Describe(a.value) + "]";
        EXPECT_EQ(StringCall(c.name, c.arguments), c.expected) << c.name << arguments;
    }
}

// é takes two bytes, so héllo has 5 characters and 6 bytes. Reading a character below position 1
// gives the first one, and past the end gives an empty text or -1. string_byte_at instead clamps
// to the last byte, so position 10 in abc gives 99, the c. string_set_byte_at refuses positions
// outside the text and keeps the low eight bits of the value: 0x178 becomes 0x78, an x. Writing 0
// ends the text there.
TEST(StringBuiltins, CharactersCountByCodePoint) {
    RunStringCases({
        {"string_length", {"héllo"}, "number 5"},
        {"string_byte_length", {"héllo"}, "number 6"},
        {"string_length", {""}, "number 0"},
        {"string_char_at", {"héllo", 2}, "string é"},
        {"string_ord_at", {"héllo", 2}, "number 233"},
        {"string_char_at", {"abc", 0}, "string a"},
        {"string_char_at", {"abc", -5}, "string a"},
        {"string_char_at", {"abc", 4}, "string "},
        {"string_ord_at", {"abc", 4}, "number -1"},
        {"string_ord_at", {"", 1}, "number -1"},
        {"ord", {"€uro"}, "number 8364"},
        {"ord", {""}, "number 0"},
        {"string_byte_at", {"abc", 10}, "number 99"},
        {"string_byte_at", {"abc", 0}, "number 97"},
        {"string_byte_at", {"é", 2}, "number 169"},
        {"string_byte_at", {"", 1}, "number 0"},
        {"string_set_byte_at", {"abc", 2, 0}, "string a"},
        {"string_set_byte_at", {"abc", 3, 0x178}, "string abx"},
        {"string_set_byte_at", {"abc", 4, 65}, "error string_set_byte_at : index beyond end of string"},
        {"string_set_byte_at", {"abc", 0, 65}, "error string_set_byte_at : index beyond end of string"},
    });
}

// string_copy raises a start of 0 to 1 and keeps the count, while string_delete leaves the text
// alone for such a start. For string_insert the position is the number of characters kept in
// front, so 2 puts XY after äb. The lowest 32-bit integer is tried because arithmetic that
// subtracts from it would wrap; it must clamp to the front.
TEST(StringBuiltins, CopyDeleteInsert) {
    RunStringCases({
        {"string_copy", {"hello", 2, 3}, "string ell"},
        {"string_copy", {"hello", 0, 2}, "string he"},
        {"string_copy", {"hello", 4, 100}, "string lo"},
        {"string_copy", {"hello", 9, 2}, "string "},
        {"string_copy", {"hello", 2, -1}, "string "},
        {"string_copy", {"añob", 2, 2}, "string ño"},
        {"string_delete", {"hello", 2, 2}, "string hlo"},
        {"string_delete", {"hello", 0, 2}, "string hello"},
        {"string_delete", {"hello", 6, 1}, "string hello"},
        {"string_delete", {"hello", 2, 0}, "string hello"},
        {"string_delete", {"hello", 4, 99}, "string hel"},
        {"string_delete", {"añob", 2, 1}, "string aob"},
        {"string_insert", {"XY", "abc", 0}, "string XYabc"},
        {"string_insert", {"XY", "abc", 99}, "string abcXY"},
        {"string_insert", {"XY", "äbc", 2}, "string äXYbc"},
        {"string_insert", {"XY", "abc", -2147483648.0}, "string XYabc"},
    });
}

// string_pos_ext looks after its start position: from 2 in banana the a at 2 is passed over and 4
// is found. string_last_pos_ext accepts a match at or before its start, so 5 also gives 4, and a
// start past the end, such as 100, searches the whole text. An empty search text gives 0 from
// string_pos but the length from string_last_pos. string_count counts overlapping matches, so aa
// occurs three times in aaaa.
TEST(StringBuiltins, Searching) {
    RunStringCases({
        {"string_pos", {"", "abc"}, "number 0"},
        {"string_pos", {"a", ""}, "number 0"},
        {"string_pos", {"c", "abc"}, "number 3"},
        {"string_pos", {"ñ", "aññ"}, "number 2"},
        {"string_pos", {"abcd", "abc"}, "number 0"},
        {"string_pos_ext", {"a", "banana", 2}, "number 4"},
        {"string_pos_ext", {"a", "banana", -1}, "number 0"},
        {"string_pos_ext", {"", "abc", 1}, "number 2"},
        {"string_pos_ext", {"a", "", 0}, "number 0"},
        {"string_last_pos", {"a", "banana"}, "number 6"},
        {"string_last_pos", {"", "abc"}, "number 3"},
        {"string_last_pos", {"x", "abc"}, "number 0"},
        {"string_last_pos", {"b", "bé"}, "number 1"},
        {"string_last_pos", {"a", ""}, "number 0"},
        {"string_last_pos_ext", {"a", "banana", 5}, "number 4"},
        {"string_last_pos_ext", {"b", "banana", 0}, "number 0"},
        {"string_last_pos_ext", {"n", "banana", 0}, "number -1"},
        {"string_last_pos_ext", {"x", "banana", 6}, "number 0"},
        {"string_last_pos_ext", {"a", "banana", -1}, "number 0"},
        {"string_last_pos_ext", {"bananas", "banana", 9}, "number 0"},
        {"string_last_pos_ext", {"na", "banana", 100}, "number 5"},
        {"string_count", {"aa", "aaaa"}, "number 3"},
        {"string_count", {"", "abc"}, "number 3"},
        {"string_count", {"é", "éaé"}, "number 2"},
    });
}

// Replacing, unlike counting, takes matches that do not overlap: aaa with aa replaced gives ba.
// Inserted text is not searched again, or replacing a with aa would never end. The filters keep
// ASCII letters and digits only, which drops é. A # becomes a carriage return and line feed unless
// a backslash stands right before it; the backslash stays in the text. In the row with two
// backslashes and two #, the first # is therefore kept and the second converted.
TEST(StringBuiltins, ReplacingRepeatingFiltering) {
    RunStringCases({
        {"string_replace", {"aaa", "a", "b"}, "string baa"},
        {"string_replace_all", {"aaa", "aa", "b"}, "string ba"},
        {"string_replace_all", {"abc", "", "x"}, "string abc"},
        {"string_replace_all", {"a.b.c", ".", "::"}, "string a::b::c"},
        {"string_replace_all", {"aXa", "a", "aa"}, "string aaXaa"},
        {"string_replace_all", {"héhé", "é", "e"}, "string hehe"},
        {"string_replace", {"ab", "abc", "x"}, "string ab"},
        {"string_repeat", {"ab", 3}, "string ababab"},
        {"string_repeat", {"ab", 0}, "string "},
        {"string_repeat", {"ab", -4}, "string "},
        {"string_letters", {"a1-B2é_c"}, "string aBc"},
        {"string_digits", {"a1-B2é_3"}, "string 123"},
        {"string_lettersdigits", {"a1-B2é_c"}, "string a1B2c"},
        {"string_hash_to_newline", {"a#b"}, "string a\r\nb"},
        {"string_hash_to_newline", {"a\\#b"}, "string a\\#b"},
        {"string_hash_to_newline", {"\\\\##"}, "string \\\\#\r\n"},
        {"string_hash_to_newline", {""}, "string "},
        {"string_hash_to_newline", {12}, "string 12"},
    });
}

// The width of string_format counts the part before the point, so 5 and 2 give 5 + 1 + 2 = 8
// characters, padded on the left. It does not cut longer numbers, and negative widths and decimals
// act as 0. The negative chr rows match the low seven bits: -128 leaves 0, an empty text, and -1
// leaves 0x7F. ansi_char writes one raw byte, so 233 is not UTF-8 there. -0.125 lies exactly
// between two results and goes to the even digit, -0.12.
TEST(StringBuiltins, NumbersAndCharactersAsText) {
    RunStringCases({
        {"string_format", {3.14159, 5, 2}, "string     3.14"},
        {"string_format", {1234, 2, 0}, "string 1234"},
        {"string_format", {"text", 5, 2}, "string text"},
        {"string_format", {-2.5, 0, 3}, "string -2.500"},
        {"string_format", {7, -3, -1}, "string 7"},
        {"chr", {65}, "string A"},
        {"chr", {233}, "string é"},
        {"chr", {128512}, "string \xF0\x9F\x98\x80"},
        {"chr", {0}, "string "},
        {"chr", {-128}, "string "},
        {"chr", {-1}, "string \x7F"},
        {"ansi_char", {233}, "string \xE9"},
        {"ansi_char", {256}, "string "},
        {"string", {2}, "string 2"},
        {"string", {2.5}, "string 2.50"},
        {"string", {1e20}, "string 100000000000000000000.00"},
        {"string", {-0.125}, "string -0.12"},
        {"string", {"as is"}, "string as is"},
    });
}

TEST(StringBuiltins, TextFormOfOtherKinds) {
    RValue nan = Number(std::nan(""));
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    RValue array{};
    CreateArrayOfReals(&array, 2, 1.0, 2.5);
    // Undefined and arrays are neither texts nor numbers, so they go to F_String directly instead
    // of through a row. Array items follow the number rule: 1 stays whole and 2.5 gets two
    // decimals.
    BuiltinFn string = F_String;
    const struct {
        RValue* value;
        const char* text;
    } cases[] = {{&nan, "string NaN"}, {&undefined, "string undefined"}, {&array, "string [ 1,2.50 ]"}};
    for (const auto& c : cases) {
        RValue result{};
        RValue_InitUndefined(&result);
        string(&result, nullptr, nullptr, 1, c.value);
        EXPECT_EQ(Describe(result), c.text);
        RValue_SetUndefined(&result);
    }
    RValue_SetUndefined(&array);
}

// A walk that trusts lead bytes must never leave its text: a 4-byte lead at the very end, a stray
// continuation byte, and a cut-short sequence that re-encodes longer than it came in.
TEST(StringBuiltins, MalformedTextStaysInsideItsBytes) {
    // 0xF4 announces four bytes but only one follows. The absent bits count as zero, giving code
    // point 0x100000, which is written back as F4 80 80 80. The result is two bytes longer than
    // the input, so an output block sized from the input length would be too small.
    const std::string cutShort = "ab\xF4\x80";
    // The stray 0x80 is taken together with the byte after it, so deleting one character from 0x80
    // z leaves nothing. The literal "\x80" "a" is written in two parts because a hex escape would
    // otherwise take the a as another digit.
    RunStringCases({
        {"string_length", {cutShort}, "number 3"},
        {"string_copy", {cutShort, 3, 5}, "string \xF4\x80\x80\x80"},
        {"string_char_at", {"x\xF0", 2}, "string "}, // decodes to code point 0, which ends the text
        {"string_replace_all", {cutShort, "b", "c"}, "string ac\xF4\x80\x80\x80"},
        {"string_delete", {"\x80z", 1, 1}, "string "},
        {"string_count", {"\x80", "a\x80"}, "number 1"},
        {"string_last_pos", {"a", "\x80" "a"}, "number 1"},
        {"string_upper", {cutShort}, "string AB\xF4\x80\x80\x80"},
    });
}

// StringCase mapping runs on the whole code point in a UTF-8 locale of the calling thread: a character
// above U+FFFF is never mapped as the character its low 16 bits would name, and the process-wide
// locale is neither consulted nor changed.
TEST(StringBuiltins, CaseMappingCoversWholeCodePoints) {
    // The mapping goes from one character to one character, so ß stays as it is instead of
    // becoming SS. ÿ, U+00FF, maps to U+0178, and İ shrinks from two bytes to one, so the byte
    // length can change in either case.
    RunStringCases({
        {"string_lower", {"HeLLo ÀÉ ΣΩ"}, "string hello àé σω"},
        {"string_upper", {"straße ÿ"}, "string STRAßE Ÿ"},
        {"string_lower", {"\xF0\x90\x81\x81"}, "string \xF0\x90\x81\x81"},        // U+10041 is not 'A'
        {"string_upper", {"\xF0\x90\x81\xA1"}, "string \xF0\x90\x81\xA1"},        // U+10061 is not 'a'
        {"string_lower", {"\xF0\x90\x90\x80"}, "string \xF0\x90\x90\xA8"},        // Deseret: U+10400 -> U+10428
        {"string_upper", {"\xF0\x90\x90\xA8"}, "string \xF0\x90\x90\x80"},
        {"string_lower", {"İ"}, "string i"},                                      // shorter than it came in
        {"string_upper", {""}, "string "},
    });
    // The name is copied into a string because a later setlocale call may overwrite the buffer it
    // returned.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    // Only the numeric category is switched, which makes the process locale differ from the one
    // saved, so a routine that reset it would be noticed. The host has to provide C.UTF-8.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C.UTF-8"), nullptr);
    std::string before = std::setlocale(LC_ALL, nullptr);
    EXPECT_EQ(StringCall("string_upper", {"é"}), "string É");
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before) << "the process locale is left alone";
    // The locale belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    std::setlocale(LC_ALL, saved.c_str());
}

// Sizes are computed in 64 bits: a width or a repeat count that a 32-bit sum or product would wrap
// is refused with an error instead of writing past a buffer.
TEST(StringBuiltins, OversizedResultsAreRefusedNotOverrun) {
    // The width is 2147483647 + 1 for the point + 2147483647 = 4294967295, which a signed 32-bit
    // sum would turn into -1.
    EXPECT_EQ(StringCall("string_format", {1, 2147483647.0, 2147483647.0}),
              "error string_format :: a width of 4294967295 characters is longer than a string can be");
    EXPECT_EQ(StringCall("string_repeat", {"abc", 2147483647.0}),
              "error string_repeat: the repeated text would exceed 2147483646 bytes");
    // 65536 times 65536 is exactly 2 to the power of 32, which a 32-bit product would turn into 0
    // and so pass a plain upper limit check.
    EXPECT_EQ(StringCall("string_repeat", {std::string(65536, 'x'), 65536}),
              "error string_repeat: the repeated text would exceed 2147483646 bytes");
    // Past the 256 bytes a fixed buffer would hold, the number is printed into a block of its own.
    std::string wide = StringCall("string_format", {-1.5, 300, 3});
    // 300 places, the point and 3 decimals make 304 characters. The minus sign counts within the
    // 300.
    ASSERT_EQ(wide.size(), std::string("string ").size() + 304);
    EXPECT_EQ(wide.substr(wide.size() - 6), "-1.500");
    EXPECT_EQ(wide.substr(7, 5), "     ");
    std::string digits = StringCall("string_format", {1e300, 0, 2});
    // 1e300 has 301 digits before the point, so with the point and two decimals it also comes to
    // 304, although the width asked for is 0.
    EXPECT_EQ(digits.size(), std::string("string ").size() + 304);
    EXPECT_EQ(digits.substr(digits.size() - 3), ".00");
}

// The routine gets the true count, and the vector holds no more values than that, so the count has
// to be checked before any argument is read.
TEST(StringBuiltins, TooFewArgumentsAreAnErrorNotARead) {
    RunStringCases({
        {"string_copy", {"hello", 2}, "error string_copy :: takes 3 arguments"},
        {"string_pos", {"a"}, "error string_pos :: takes 2 arguments"},
        {"string", {}, "error string :: takes 1 argument"},
    });
}

// A number is searched or measured in its text form: 12.5 becomes 12.50, which has 5 characters.
// In the other direction the text "2" serves as a position.
TEST(StringBuiltins, ArgumentsThatAreNotTextsAreConvertedOrRefused) {
    RunStringCases({
        {"string_length", {12.5}, "number 5"},
        {"string_pos", {5, 12345}, "number 5"},
        {"string_copy", {"hello", "2", 2}, "string el"},
    });
    RValue array{};
    CreateArrayOfReals(&array, 1, 1.0);
    BuiltinFn length = F_StringLength;
    // StringCall is not used here, so the scope that gives the message its name is set by hand.
    CurrentBuiltinScope scope("string_length");
    EXPECT_EQ(RaisedMessage([&] {
                  RValue result{};
                  RValue_InitUndefined(&result);
                  length(&result, nullptr, nullptr, 1, &array);
              }),
              "string_length argument 1 incorrect type (array) expecting a String (CVQS)");
    RValue_SetUndefined(&array);
}

// The math registrar adds the family's names each with a routine of its own.
TEST(StringBuiltins, EveryNameHasItsRoutine) {
    // A set refuses a second copy of a pointer, so two names registered with one routine by
    // mistake fail at the second name.
    std::set<BuiltinFn> routines;
    for (const char* name :
         {"string", "string_format", "chr", "ansi_char", "ord", "string_length", "string_pos", "string_pos_ext",
          "string_last_pos", "string_last_pos_ext", "string_copy", "string_char_at", "string_ord_at",
          "string_byte_length", "string_byte_at", "string_set_byte_at", "string_delete", "string_insert",
          "string_lower", "string_upper", "string_repeat", "string_letters", "string_digits",
          "string_lettersdigits", "string_replace", "string_replace_all", "string_count",
          "string_hash_to_newline"}) {
        BuiltinFn routine = StringRoutine(name);
        EXPECT_NE(routine, nullptr) << name;
        // Being in the table is not enough, as a name could be held there with
        // Function_NotAvailable as its routine.
        EXPECT_NE(routine, &Function_NotAvailable) << name;
        EXPECT_TRUE(routines.insert(routine).second) << name << " shares a routine";
    }
    EXPECT_EQ(StringRoutine("string_nonsense"), nullptr);
}

// The plain routines other subsystems call, with their 0-based positions and new blocks.
TEST(StringNatives, PositionsCopiesAndBlocks) {
    // The answer counts characters from 0: llo starts at character 2 of héllo, though at byte 3.
    // No match, an empty text and an empty search text all give -1.
    EXPECT_EQ(String_CharPosition("héllo", "llo"), 2);
    EXPECT_EQ(String_CharPosition("hello", "x"), -1);
    EXPECT_EQ(String_CharPosition("", "x"), -1);
    EXPECT_EQ(String_CharPosition("abc", ""), -1);
    EXPECT_EQ(String_ByteAt("abc", 10), 99);
    EXPECT_EQ(String_ByteAt("", 1), 0);
    // A start equal to the length gives an empty block and not null, and a negative start moves up
    // to 0. String_Join takes null as an empty text.
    const struct {
        char* block;
        const char* expected;
    } blocks[] = {
        {String_CopyChars("héllo", 1, 3), "éll"},
        {String_CopyChars("héllo", 5, 3), ""},
        {String_CopyChars("héllo", -2, 1), "h"},
        {String_Join("ab", "cé"), "abcé"},
        {String_Join(nullptr, "x"), "x"},
        {String_KeepAscii("a€b"), "ab"},
    };
    for (const auto& b : blocks) {
        ASSERT_NE(b.block, nullptr);
        EXPECT_STREQ(b.block, b.expected);
        // The blocks belong to the caller and come from the memory manager, so they must go back
        // to it and not to free or delete.
        MemoryManager_Free(b.block);
    }
    // Here an empty text gives null, unlike the routines above, so a caller has to test the result
    // before reading it.
    EXPECT_EQ(String_KeepAscii(""), nullptr);
    RValue number = Number(2.5);
    char* text = String_TextOfValue(&number);
    EXPECT_STREQ(text, "2.50");
    MemoryManager_Free(text);
}

} // namespace
