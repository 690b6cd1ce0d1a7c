#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/calls/code_execute.h"
#include "script/script_fixture.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_stack.h"
#include "support/vm_fixture.h"

namespace {

using Texts = std::vector<std::string>;

// Runs a snippet of code followed by a record of `recorded` items; answers the recorded arguments,
// or the error the snippet raised. Built unchecked: some snippets are what the interpreter refuses.
Texts RunSnippet(const std::string& snippet, int recorded = 1) {
    LoadedPackage package("code vtl_Script_main checks=off {\n" + snippet + "call test_record " + std::to_string(recorded) +
                          "\npopz.v\nexit\n}\nscripts {\n main vtl_Script_main\n}\n");
    EXPECT_TRUE(package.Loaded()) << package.Errors();
    g_records.clear();
    RValue result{};
    RValue_InitUndefined(&result);
    std::string error = RaisedMessage([&] { Code_Execute(nullptr, nullptr, package.ScriptCode("main"), &result, false); });
    if (error != "(no error)") return Texts{error};
    return g_records.empty() ? Texts{} : g_records.back().arguments;
}

TEST(Conv, TypedConversions) {
    struct Case {
        const char* snippet;
        const char* expected;
    };
    const Case cases[] = {
        {"push.i 5\nconv.i.v\n", "number 5"},
        {"push.d 2.5\nconv.d.s\nconv.s.v\n", "string 2.5"},
        {"push.l -1\nconv.l.s\nconv.s.v\n", "string -1"},
        {"push.i 42\nconv.i.s\nconv.s.v\n", "string 42"},
        {"push.b true\nconv.b.s\nconv.s.v\n", "string true"},
        {"push.f 2.75\nconv.f.d\nconv.d.v\n", "number 2"},
        {"push.f 2.75\nconv.f.v\n", "number 2.75"},
        {"push.d 2.7\nconv.d.i\nconv.i.v\n", "number 2"},
        {"push.d -2.7\nconv.d.l\nconv.l.v\n", "int64 -2"},
        {"push.d -1e20\nconv.d.i\nconv.i.v\n", "number -2147483648"},
        {"push.l 5000000000\nconv.l.i\nconv.i.v\n", "number 705032704"},
        {"push.l 7\nconv.l.v\n", "int64 7"},
        {"push.d 0.6\nconv.d.b\nconv.b.v\n", "bool 1"},
        {"push.d 0.5\nconv.d.b\nconv.b.v\n", "bool 0"},
        {"push.i -3\nconv.i.b\nconv.b.v\n", "bool 0"},
        {"push.s \"TRUE\"\nconv.s.b\nconv.b.v\n", "bool 1"},
        {"push.s \"12abc\"\nconv.s.i\nconv.i.v\n", "number 12"},
        {"push.s \" 1.5e1\"\nconv.s.d\nconv.d.v\n", "number 15"},
        {"push.s \"text\"\nconv.s.v\n", "string text"},
        {"push.i 3\nconv.i.v\nconv.v.s\nconv.s.v\n", "string 3"},
        {"push.i 3\nconv.i.v\nconv.v.l\nconv.l.v\n", "int64 3"},
        {"call test_record 0\nconv.v.b\nconv.b.v\n", "bool 0"},
        // The script-style forms: ToBoolean (subcode 1) and ToNumber (subcode 2).
        {"push.s \"x\"\nconv.s.v\nconv.v.b 1\nconv.b.v\n", "bool 1"},
        {"push.s \"\"\nconv.s.v\nconv.v.b 1\nconv.b.v\n", "bool 0"},
        {"push.d 0.0\nconv.d.b 1\nconv.b.v\n", "bool 0"},
        {"push.s \"0x10\"\nconv.s.v\nconv.v.v 2\n", "number 16"},
        {"push.b true\nconv.b.v 2\n", "number 1"},
        // Errors (each snippet would go on to hand the recorder a variable).
        {"push.s \"word\"\nconv.s.b\nconv.b.v\n", "unable to convert string \"word\" to bool"},
        {"push.s \"abc\"\nconv.s.d\nconv.d.v\n", "unable to convert string \"abc\" to float"},
        {"push.s \"abc\"\nconv.s.l\nconv.l.v\n", "unable to convert string \"abc\" to int64"},
        {"call test_record 0\nconv.v.d\nconv.d.v\n", "DoConv :1: illegal undefined/null use"},
        {"push.i 1\nconv.i.u\n", "DoConv :: Execution Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snippet);
        EXPECT_EQ(RunSnippet(c.snippet), Texts{c.expected});
    }
}

// The remainder of an infinity is a NaN whose sign bit the C library shows as "-nan"; every
// conversion of a number to text writes NaN as "NaN".
TEST(Conv, ANaNBecomesTheTextNaN) {
    const std::string nan = "push.d inf\npush.d inf\nmod.d.d\n";
    const struct {
        const char* what;
        std::string snippet;
        const char* expected;
    } cases[] = {
        {"conv.d.s", nan + "conv.d.s\nconv.s.v\n", "string NaN"},
        {"conv.v.s", nan + "conv.d.v\nconv.v.s\nconv.s.v\n", "string NaN"},
        {"string", nan + "conv.d.v\ncall string 1\n", "string NaN"},
        {"string_format", "push.i.e 2\nconv.i.v\npush.i.e 5\nconv.i.v\n" + nan + "conv.d.v\ncall string_format 3\n",
         "string      NaN"},
        {"an infinity stays", "push.d -inf\nconv.d.s\nconv.s.v\n", "string -inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunSnippet(c.snippet), Texts{c.expected});
    }
}

TEST(StackInstructions, DupDuplicatesInOrderAndSwapModeRotates) {
    const std::string two = "push.i.e 1\nconv.i.v\npush.i.e 2\nconv.i.v\n";
    EXPECT_EQ(RunSnippet(two + "dup.v 1\n", 4), (Texts{"number 2", "number 1", "number 2", "number 1"}));
    EXPECT_EQ(RunSnippet(two + "push.i.e 3\nconv.i.v\ndup.v swap 1 2\n", 3),
              (Texts{"number 2", "number 1", "number 3"}));
    // Strings are duplicated as strings of their own; both are released by their own pops.
    EXPECT_EQ(RunSnippet("push.s \"a\"\ndup.s 0\nconv.s.v\npopz.v\nconv.s.v\n"), Texts{"string a"});
    EXPECT_EQ(RunSnippet("push.s \"a\"\ndup.s 0\npopz.s\nconv.s.v\n"), Texts{"string a"});
    EXPECT_EQ(RunSnippet("push.i 3\npush.i 4\ndup.i 1\nconv.i.v\n", 1), Texts{"number 4"});
    // Duplicating more items than the stack holds is refused before the code runs.
    EXPECT_EQ(RunSnippet(two + "dup.v 5\n", 2),
              Texts{"Damaged code in vtl_Script_main: the instruction at 16 takes more from the stack than it holds"});
    EXPECT_EQ(RunSnippet("push.d 1.0\ndup.d swap 1 1\n", 0),
              Texts{"Argument type 0 currently unhandled by DoDup swap mode"});
}

// Before a compound assignment to an element (a[i] += 1) a compiler copies the reference's
// selector and index, two int32 items, as one wider item: the numbers are copied as they stand,
// and both copies reach the element.
TEST(StackInstructions, DupCopiesNumbersUnderAWiderType) {
    const std::string element = "push.i.e 3\nconv.i.v\npush.i.e 2\npop.v.v global.arr index\n";
    const std::string reference = "push.i.e -5\npush.i.e 2\n";
    // The copy is read and the original written: a[2] += 1.
    const std::string addOne = "push.v stack.arr index\npush.i.e 1\nadd.i.v\npop.i.v stack.arr index\n";
    const std::string result = "push.i.e 2\npush.v global.arr index\n";
    EXPECT_EQ(RunSnippet(element + reference + "dup.l 0\n" + addOne + result), Texts{"number 4"});
    // Two references at once, copied as one 16-byte item: each copy read, each original written.
    EXPECT_EQ(RunSnippet(element + reference + reference + "dup.v 0\n" + addOne + addOne + result), Texts{"number 5"});
    EXPECT_EQ(RunSnippet("push.d 2.5\npush.i.e 4\npush.i.e 1\ndup.v 0\nconv.i.v\npopz.v\nconv.i.v\npopz.v\n"
                         "conv.d.v\npopz.v\nconv.i.v\npopz.v\nconv.i.v\npopz.v\nconv.d.v\n"),
              Texts{"number 2.5"});
    // A variable or a string is never copied as numbers: the copy would own nothing.
    EXPECT_EQ(RunSnippet("push.i.e 1\nconv.i.v\ndup.i 3\n", 2),
              Texts{"Damaged code in vtl_Script_main: the instruction at 8 reads an item of the stack as another kind than it is"});
    EXPECT_EQ(RunSnippet("push.i.e 1\npush.i.e 1\npush.s \"a\"\ndup.v 0\n", 0),
              Texts{"Damaged code in vtl_Script_main: the instruction at 16 reads an item of the stack as another kind than it is"});
}

TEST(StackInstructions, PushesAndDiscards) {
    // Constants of every width, dropped by width, leave what was below them in place.
    EXPECT_EQ(RunSnippet("push.i.e 9\nconv.i.v\npush.d 1.0\npopz.d\npush.i 2\npopz.i\npush.b true\npopz.b\n"
                         "push.l 3\npopz.l\npush.f 1.5\npopz.f\npush.s \"s\"\npopz.s\npush.e -2\npopz.i\n"
                         "push.i.e -7\nconv.i.v\npopz.v\n"),
              Texts{"number 9"});
    EXPECT_EQ(RunSnippet("push.e -2\nconv.i.v\n"), Texts{"number -2"});
    EXPECT_EQ(RunSnippet("push.i.e -32768\nconv.i.v\n"), Texts{"number -32768"});
}

// Every branch instruction executed counts, taken or not; the loop runs its three rounds and
// falls through.
TEST(Branches, LoopAndCountEveryBranchExecuted) {
    g_countdown = 3;
    const uint32_t before = g_VM.BranchCounter;
    EXPECT_EQ(RunSnippet("push.i.e 0\nconv.i.v\npopz.v\nloop:\ncall test_countdown 0\nconv.v.b\nbt loop\n"
                         "push.b true\nbf loop\nb past\npush.i.e 5\nconv.i.v\npopz.v\npast:\n"
                         "call test_counter 0\n"),
              Texts{"number -1"});
    EXPECT_EQ(g_VM.BranchCounter - before, 6u) << "four bt, one bf, one b";
}

TEST(StackItems, ReadingATypedItemAsAValue) {
    uint8_t item[16];
    RValue value{};
    const int64_t big = (int64_t{1} << 53) + 1;
    std::memcpy(item, &big, 8);
    EXPECT_EQ(VM_ReadTypedItem(&value, 3, item), item + 8);
    EXPECT_EQ(value.real, 9007199254740992.0) << "converted to the nearest double";
    const int32_t truth = 5;
    std::memcpy(item, &truth, 4);
    VM_ReadTypedItem(&value, 4, item);
    EXPECT_EQ(Describe(value), "bool 1");
    EXPECT_EQ(VM_ReadTypedItem(&value, 9, item), item);
    EXPECT_EQ(Describe(value), "undefined");
    value = Number(3);
    EXPECT_EQ(VM_ReadTypedItem(&value, 8, item), item);
    EXPECT_EQ(Describe(value), "number 3") << "other types leave the value as it was";
}

} // namespace
