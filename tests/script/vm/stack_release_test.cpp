#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/builtins/builtin_functions.h"
#include "script/calls/code_execute.h"
#include "script/calls/scripts.h"
#include "script/errors/script_exceptions.h"
#include "script/script_fixture.h"
#include "script/values/ref_string.h"
#include "script/vm/calls/vm_with.h"
#include "support/saved_floor_hooks.h"
#include "support/vm_fixture.h"

namespace {

// Every way code can leave items on the operand stack without consuming them: an error in an
// instruction (whose handler releases its own operands), an error or a throw that a try block of
// the same or an outer level catches, and a call whose code ends with items left. Each script
// holds copies of the test's string (`call test_method 0` pushes a new reference to it); after it
// ran, every copy must have been released once, and the interpreter must be as it was.
struct ReleaseCase {
    const char* script;
    std::string body;
    const char* raised; // the runtime error it ends with, or "(no error)"
};

// Helper scripts the cases call.
const char kHelpers[] =
    // Calls a failing built-in with two copies on its stack.
    "code vtl_Script_fails {\n call test_method 0\n call test_method 0\n call test_fail 0\n"
    " popz.v\n popz.v\n popz.v\n exit\n}\n"
    // End with two copies left: by exit, by ret (below the result), by running off the end.
    "code vtl_Script_leaves_exit {\n call test_method 0\n call test_method 0\n exit\n}\n"
    "code vtl_Script_leaves_ret {\n call test_method 0\n call test_method 0\n ret.v\n}\n"
    "code vtl_Script_leaves_end {\n call test_method 0\n call test_method 0\n}\n"
    // Returns a copy as a string item, whose reference the caller's value takes.
    "code vtl_Script_returns_string {\n call test_method 0\n conv.v.s\n ret.s\n}\n"
    // Code the stack check refuses: it takes more than it holds.
    "code vtl_Script_damaged arguments=1 checks=off {\n popz.v\n exit\n}\n";

const char kDamaged[] = "Damaged code in vtl_Script_damaged: the instruction at 0 takes more from the stack than it holds";

// A try block from the start of the script: the hook's (catch, finally) offsets, with the catch at
// `handler`; the handler closes the record, finishes the catch and returns what was thrown.
std::string TryBlock(int handler) {
    return " push.i.e -1\n conv.i.v\n push.i.e " + std::to_string(handler) +
           "\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n";
}
const char kCatch[] = " call @@try_unhook@@ 0\n popz.v\n call @@finish_catch@@ 0\n popz.v\n ret.v\n";

std::vector<ReleaseCase> Cases() {
    RegisterTestBuiltins();
    int32_t fail = -1;
    Function_Find("test_fail", &fail);
    const std::string failIndex = std::to_string(fail);
    return {
        // Errors in the instruction whose operands hold copies.
        {"unknown_builtin", " call test_method 0\n call test_method 0\n call.i 90000 1\n popz.v\n popz.v\n exit\n",
         "call to non-existent function 90000\n"},
        {"extension", " call test_method 0\n call.i 500001 1\n popz.v\n exit\n",
         "call to non-existent extension function 1"},
        {"callv_invalid", " call test_method 0\n push.i.e -1\n conv.i.v\n call test_method 0\n call.v 1\n popz.v\n exit\n",
         "Invalid callv target #2"},
        {"callv_builtin_fails",
         " call test_method 0\n call @@NewObject@@ 0\n push.i " + failIndex + "\n conv.i.v\n call.v 1\n popz.v\n exit\n",
         "test failure"},
        {"callv_refused", " call test_method 0\n push.i.e -1\n conv.i.v\n push.i DAMAGED\n conv.i.v\n call.v 1\n popz.v\n exit\n",
         kDamaged},
        {"call_refused", " call test_method 0\n call test_method 0\n call damaged 1\n popz.v\n popz.v\n exit\n", kDamaged},
        {"pop_stores_nothing", " call test_method 0\n pop.v.u target.x\n exit\n", "Pop :: Execution Engine"},
        {"pop_value_then_selector", " call test_counter 0\n conv.v.i\n call test_method 0\n pop.i.v stack.x\n exit\n",
         "Variable references invalid object (-9).x"},
        {"pop_selector_then_value", " call test_method 0\n call test_counter 0\n conv.v.i\n pop.v.v stack.x\n exit\n",
         "Variable references invalid object (-9).x"},
        {"pushac_not_an_array", " call test_method 0\n push.i.e 0\n pushac\n popz.v\n exit\n", "variable is not an array"},
        {"popaf_no_element", " call test_method 0\n call test_method 0\n push.i.e 0\n popaf\n exit\n",
         "Array setup incorrect"},
        {"conv_to_nothing", " call test_method 0\n conv.v.u\n exit\n", "DoConv :: Execution Error"},
        // A fatal error with items below the failing call, in this level and in a pending caller.
        {"fatal_in_callee", " call test_method 0\n call fails 0\n popz.v\n popz.v\n exit\n", "test failure"},
        // Calls whose code ends with items left.
        {"ends_by_exit", " call test_method 0\n call test_method 0\n exit\n", "(no error)"},
        {"ends_by_ret", " call test_method 0\n call test_method 0\n ret.v\n", "(no error)"},
        {"ends_at_end", " call test_method 0\n call test_method 0\n", "(no error)"},
        {"ends_in_callees",
         " call leaves_exit 0\n popz.v\n call leaves_ret 0\n popz.v\n call leaves_end 0\n popz.v\n"
         " call returns_string 0\n popz.v\n exit\n",
         "(no error)"},
        {"ends_in_with_block",
         " call test_method 0\n call @@NewObject@@ 0\n pushenv struct end\nbody:\n call test_method 0\n exit\n"
         "end:\n popenv body\n popz.v\n exit\n",
         "(no error)"},
        // Try blocks: what the try block and the calls inside it left is released before the
        // handler runs (offsets: the hook's block takes bytes 0 to 27).
        {"caught_from_callee", TryBlock(44) + " call fails 0\n popz.v\n exit\n" + kCatch, "(no error)"},
        {"caught_in_level", TryBlock(52) + " call test_method 0\n call test_fail 0\n popz.v\n exit\n" + kCatch,
         "(no error)"},
        {"thrown_in_level",
         TryBlock(60) + " call test_method 0\n call test_method 0\n call @@throw@@ 1\n popz.v\n exit\n" + kCatch,
         "(no error)"},
        {"thrown_in_with_block",
         TryBlock(76) + " call @@NewObject@@ 0\n pushenv struct end\nbody:\n call test_method 0\n"
                        " call test_method 0\n call @@throw@@ 1\n exit\nend:\n popenv body\n exit\n" +
             kCatch,
         "(no error)"},
        // A try block whose code consumed a copy the hook's call left below it: its handler would
        // find that copy released already, so nothing resumes there.
        {"caught_below_its_block",
         " call test_method 0\n push.i.e -1\n conv.i.v\n push.i.e 56\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n"
         " popz.v\n call test_fail 0\n popz.v\n exit\n"
         " call @@try_unhook@@ 0\n popz.v\n call @@finish_catch@@ 0\n popz.v\n popz.v\n popz.v\n exit\n",
         "Damaged code in vtl_Script_caught_below_its_block: its try block's handler finds the stack changed"},
    };
}

std::string Source(const std::vector<ReleaseCase>& cases, int32_t damagedIndex) {
    std::string source = kHelpers;
    std::string scripts = "scripts {\n fails vtl_Script_fails\n leaves_exit vtl_Script_leaves_exit\n"
                          " leaves_ret vtl_Script_leaves_ret\n leaves_end vtl_Script_leaves_end\n"
                          " returns_string vtl_Script_returns_string\n damaged vtl_Script_damaged\n";
    for (const ReleaseCase& c : cases) {
        std::string body = c.body;
        if (const size_t at = body.find("DAMAGED"); at != std::string::npos)
            body.replace(at, 7, std::to_string(FUNCTION_SCRIPT_BASE + damagedIndex));
        source += std::string("code vtl_Script_") + c.script + " {\n" + body + "}\n";
        scripts += std::string(" ") + c.script + " vtl_Script_" + c.script + "\n";
    }
    return source + scripts + "}\n";
}

TEST(StackRelease, EveryItemLeftOnTheStackIsReleasedOnce) {
    const std::vector<ReleaseCase> cases = Cases();
    // "damaged" is the sixth script of the package.
    LoadedPackage package(Source(cases, 5));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    ASSERT_EQ(Script_Find("damaged"), 5);
    for (const ReleaseCase& c : cases) package.ScriptCode(c.script);
    // Without extension functions a call of one is an error in the instruction (with them, an id
    // no library holds answers undefined).
    const SavedFloorHooks saved;
    ScriptHooks_SetExtensionCalls(nullptr);
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.script);
        g_testMethod = String("held");
        g_countdown = -9;
        const InterpreterState before = CaptureInterpreterState();
        RValue result{};
        RValue_InitUndefined(&result);
        const std::string raised =
            RaisedMessage([&] { Code_Execute(nullptr, nullptr, package.ScriptCode(c.script), &result, false); });
        RValue_SetUndefined(&result);
        EXPECT_EQ(raised, c.raised);
        EXPECT_EQ(g_testMethod.str->refCount, 1) << "every copy the code pushed was released once";
        InterpreterState after = CaptureInterpreterState();
        after.liveObjects = before.liveObjects; // structs the code made are the collector's to free
        EXPECT_EQ(after, before);
        EXPECT_EQ(VM_WithBlockCount(), 0);
        EXPECT_FALSE(Exception_IsPending());
        RValue_SetUndefined(&g_testMethod);
    }
}

} // namespace
