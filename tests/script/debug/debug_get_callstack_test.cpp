/*
 * Checks what debug_get_callstack returns, once from running scripts and once through a direct
 * call to the built-in. The script cases load a package assembled from text, execute one of its
 * outer scripts and turn the returned array into descriptions, so a whole result is compared as a
 * list of strings. Those strings show both the type and the value of an element, which tells the
 * closing number 0 from a text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/builtins/builtin_functions.h"
#include "script/calls/code_execute.h"
#include "script/debug/builtins_callstack.h"
#include "script/values/ref_array.h"
#include "support/vm_fixture.h"

namespace {

// outer (no debug information) calls inner, which returns debug_get_callstack with the depth
// its variant asks for; inner's one record puts every offset on its second source line.
const char kCallers[] =
    "code vtl_Script_outer {\n call inner 0\n ret.v\n}\n"
    "code vtl_Script_outer_one {\n call inner_one 0\n ret.v\n}\n"
    "code vtl_Script_outer_two {\n call inner_two 0\n ret.v\n}\n"
    "code vtl_Script_inner {\n call debug_get_callstack 0\n ret.v\n}\n"
    "code vtl_Script_inner_one {\n push.i.e 1\n conv.i.v\n call debug_get_callstack 1\n ret.v\n}\n"
    "code vtl_Script_inner_two {\n push.i.e 2\n conv.i.v\n call debug_get_callstack 1\n ret.v\n}\n"
    "scripts {\n outer vtl_Script_outer\n outer_one vtl_Script_outer_one\n outer_two vtl_Script_outer_two\n"
    " inner vtl_Script_inner\n inner_one vtl_Script_inner_one\n inner_two vtl_Script_inner_two\n}\n"
    "debug {\n"
    "    source vtl_Script_inner \"function inner() {\\n    return debug_get_callstack();\\n}\"\n"
    "    record vtl_Script_inner 0 22\n"
    "    source vtl_Script_inner_one \"function inner_one() {\\n    return debug_get_callstack(1);\\n}\"\n"
    "    record vtl_Script_inner_one 0 26\n"
    "    source vtl_Script_inner_two \"function inner_two() {\\n    return debug_get_callstack(2);\\n}\"\n"
    "    record vtl_Script_inner_two 0 26\n"
    "}\n";

// Takes the value over: the descriptions are copied into strings first, then the array is let go
// and the caller's value is left undefined.
std::vector<std::string> Elements(RValue& value) {
    std::vector<std::string> elements;
    // A result that is no array becomes a one-element list, so the comparison fails with its
    // description and value.arr is not read.
    if (RValue_Kind(&value) != KIND_ARRAY) return {Describe(value)};
    for (int32_t i = 0; i < value.arr->m_length; ++i) elements.push_back(Describe(value.arr->m_items[i]));
    RValue_SetUndefined(&value);
    return elements;
}

TEST(DebugGetCallstack, LevelsInnermostFirstUpToTheDepthThenZero) {
    LoadedPackage package(kCallers);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    struct Case {
        const char* script;
        std::vector<std::string> expected;
    };
    // Depth 1 stops after the inner script, while depth 2 and no depth both reach the outer one.
    // Only inner scripts have a debug record, so only their names carry ":2"; position 22, for
    // example, lies past the newline at index 18 of inner's source.
    const Case cases[] = {
        {"outer", {"string vtl_Script_inner:2", "string vtl_Script_outer", "number 0"}},
        {"outer_one", {"string vtl_Script_inner_one:2", "number 0"}},
        {"outer_two", {"string vtl_Script_inner_two:2", "string vtl_Script_outer_two", "number 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RValue result{};
        RValue_InitUndefined(&result);
        Code_Execute(nullptr, nullptr, package.ScriptCode(c.script), &result, false);
        EXPECT_EQ(Elements(result), c.expected);
    }
}

// A depth of 5 is only an upper limit: with no script running there are no levels to list, and the
// array still ends in its zero.
TEST(DebugGetCallstack, WithoutRunningCodeOnlyTheClosingZero) {
    RValue result{};
    RValue_InitUndefined(&result);
    RValue depth{};
    RValue_InitUndefined(&depth);
    depth.kind = KIND_NUMBER;
    depth.real = 5;
    F_DebugGetCallstack(&result, nullptr, nullptr, 1, &depth);
    EXPECT_EQ(Elements(result), std::vector<std::string>{"number 0"});
}

} // namespace
