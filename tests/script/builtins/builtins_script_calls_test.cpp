/*
 * Runs the script-calling built-ins directly as C++ routines and checks what they answer, raise
 * and hand on. Each test loads a package with the single script echo, which has index 100000;
 * indices found by name in the function table belong to built-ins. The call to test_record inside
 * echo stores its arguments in g_records, so a test clears that list, makes one call and reads the
 * record. Answers are compared in the form Describe gives, which names the kind as well as the
 * value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtins_script_calls.h"
#include "script/gc/root_stack.h"
#include "script/script_fixture.h"
#include "script/structs/method_values.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "support/vm_fixture.h"

// Scripts and built-ins run by index, their arguments from the call or from an array.

namespace {

using Texts = std::vector<std::string>;

// echo records the arguments of its call and answers 42.
const char kEcho[] = "code vtl_Script_echo {\n call test_record 0\n popz.v\n push.i.e 42\n conv.i.v\n ret.v\n}\n"
                     "scripts {\n vtl_Script_echo vtl_Script_echo\n}\n";

// The arguments are taken by value so that the block behind data() lives until the routine
// returns. The caller owns the result and has to release it, which Said does.
RValue Call(BuiltinRoutine* routine, std::vector<RValue> arguments) {
    RValue result{};
    RValue_InitUndefined(&result);
    routine(&result, nullptr, nullptr, static_cast<int32_t>(arguments.size()), arguments.data());
    return result;
}

// The result described, then released.
std::string Said(BuiltinRoutine* routine, std::vector<RValue> arguments) {
    RValue result = Call(routine, std::move(arguments));
    std::string text = Describe(result);
    RValue_SetUndefined(&result);
    return text;
}

// On an unknown name the index stays -1 and the test goes on with a recorded failure.
int32_t BuiltinIndex(const char* name) {
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    return index;
}

TEST(ScriptCalls, ScriptExecuteRunsAScriptOrABuiltInWithTheOtherArguments) {
    LoadedPackage package(kEcho);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.Prepare();
    g_records.clear();
    RValue two = String("two");
    // The first argument only picks the script, so two of the three values reach echo and
    // argumentCount is 2. The 42 is what echo itself returns.
    EXPECT_EQ(Said(F_ScriptExecute, {Number(100000), Number(1), two}), "number 42");
    RValue_SetUndefined(&two);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].argumentCount, 2);
    EXPECT_EQ(g_records[0].callArguments, (Texts{"number 1", "string two"}));
    EXPECT_EQ(Said(F_ScriptExecute, {Number(BuiltinIndex("test_hold")), Number(5)}), "number 5");
    // 100001 lies just past the only script, 99999 just below the first script index, and -1 is
    // negative; all three give the same error.
    for (double missing : {100001.0, 99999.0, -1.0})
        EXPECT_EQ(RaisedMessage([&] { Call(F_ScriptExecute, {Number(missing)}); }), "Trying to execute non-existing script.")
            << missing;
}

TEST(ScriptCalls, ScriptExecuteExtTakesTheArraysItemsFromTheOffsetUpToTheCount) {
    LoadedPackage package(kEcho);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.Prepare();
    RValue items{};
    CreateArrayOfReals(&items, 3, 1.0, 2.0, 3.0);
    struct Case {
        std::vector<RValue> arguments;
        Texts passed;
    };
    // The count is cut to what is left after the offset: offset 1 and count 5 on three items pass
    // items 2 and 3. An offset equal to the length and a negative count both run the script with
    // no arguments.
    const Case cases[] = {
        {{Number(100000), items}, {"number 1", "number 2", "number 3"}},
        {{Number(100000), items, Number(1), Number(5)}, {"number 2", "number 3"}},
        {{Number(100000), items, Number(3)}, {}},
        {{Number(100000), items, Number(0), Number(1)}, {"number 1"}},
        {{Number(100000), items, Number(0), Number(-2)}, {}},
    };
    for (const Case& c : cases) {
        g_records.clear();
        EXPECT_EQ(Said(F_ScriptExecuteExt, c.arguments), "number 42");
        ASSERT_EQ(g_records.size(), 1u);
        EXPECT_EQ(g_records[0].callArguments, c.passed);
    }
    // The range includes the length itself, so offset 3 is accepted above and 4 is the first one
    // refused.
    EXPECT_EQ(RaisedMessage([&] { Call(F_ScriptExecuteExt, {Number(100000), items, Number(4)}); }),
              "array base offset 4 is out of range 0..3");
    EXPECT_EQ(RaisedMessage([&] { Call(F_ScriptExecuteExt, {Number(100000), items, Number(-1)}); }),
              "array base offset -1 is out of range 0..3");
    EXPECT_EQ(RaisedMessage([&] { Call(F_ScriptExecuteExt, {Number(100000), Number(7)}); }),
              "script_execute_ext : argument 2 is not an array");
    // Leaving the array out is reported exactly like passing a number in its place.
    EXPECT_EQ(RaisedMessage([&] { Call(F_ScriptExecuteExt, {Number(100000)}); }),
              "script_execute_ext : argument 2 is not an array");
    EXPECT_EQ(RaisedMessage([&] { Call(F_ScriptExecuteExt, {Number(100007), items}); }),
              "Trying to execute non-existing script.");
    // A built-in gets the values too.
    EXPECT_EQ(Said(F_ScriptExecuteExt, {Number(BuiltinIndex("test_hold")), items, Number(2)}), "number 3");
    EXPECT_EQ(Describe(items.arr->m_items[2]), "number 3") << "the array keeps its items";
    RValue_SetUndefined(&items);
}

TEST(ScriptCalls, NamesAndExistenceByIndexOrMethod) {
    LoadedPackage package(kEcho);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.Prepare();
    struct Case {
        double index;
        const char* name;
    };
    // An index outside the scripts has two answers: <undefined> for -1 and past the last script,
    // <unknown> for 99999.
    for (const Case& c : {Case{-1, "<undefined>"}, Case{100000, "echo"}, Case{100001, "<undefined>"}, Case{99999, "<unknown>"}})
        EXPECT_EQ(Said(F_ScriptGetName, {Number(c.index)}), std::string("string ") + c.name) << c.index;
    EXPECT_EQ(Said(F_ScriptGetName, {Number(BuiltinIndex("test_hold"))}), "string test_hold");
    RValue method{};
    ASSERT_TRUE(Method_FromFunctionIndex(&method, 100000, nullptr));
    // A method value answers with the full name of its code, while the plain index 100000 answers
    // with echo, the name without its prefix.
    EXPECT_EQ(Said(F_ScriptGetName, {method}), "string vtl_Script_echo");
    EXPECT_EQ(Said(F_ScriptExists, {Number(100000)}), "bool 1");
    EXPECT_EQ(Said(F_ScriptExists, {Number(0)}), "bool 1");
    EXPECT_EQ(Said(F_ScriptExists, {Number(100001)}), "bool 0");
}

} // namespace
