/*
 * Runs compiled debugger expressions against a live VM and checks the value, or the refusal, that
 * each gives. Source describes an expression, Compile turns it into bytes, and Evaluate wraps
 * those bytes in a request. Watches reach the evaluator through shared globals: FromInsideMain
 * fills g_watches and runs main, whose script calls TestWatch, which evaluates each watch and
 * appends to g_results and g_evaluated. The breakpoint test takes another path, attaching
 * condition bytes to an address and counting how often the pause hook is called.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_client/debug_expression_builder.h"
#include "debugger/inspect/debug_expression.h"
#include "debugger/link/debug_packets.h"
#include "foundation/profiler.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/code_execute.h"
#include "script/vm/breakpoints.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/debug_step.h"
#include "script/vm/vm_execute.h"
#include "support/scoped_breakpoint_debugger.h"
#include "support/vm_fixture.h"

namespace {

// main sets global score to 42 and its local hp to 7, then asks test_watch to evaluate the watches
// from inside its own running call, as a debugger's pause would.
const char kWatchGame[] = "code vtl_Script_main locals=1 {\n"
                     "    push.i.e 42\n    conv.i.v\n    pop.v.v global.score\n"
                     "    push.i.e 7\n    conv.i.v\n    pop.v.v local.hp\n"
                     "    call test_watch 0\n    popz.v\n"
                     "}\n"
                     "scripts {\n main vtl_Script_main\n}\n";

// A built-in's fixed signature has no room for test data, so input and output pass through these
// globals. Entry i of g_results and of g_evaluated belongs to entry i of g_watches.
std::vector<std::vector<uint8_t>> g_watches;
std::vector<std::string> g_results;
std::vector<bool> g_evaluated;

debugclient::ExpressionSource Source(std::string code, std::vector<std::string> strings = {}, bool condition = false) {
    debugclient::ExpressionSource source;
    source.code = std::move(code);
    source.strings = std::move(strings);
    source.condition = condition;
    return source;
}

// A failed compile is recorded as a test failure with its error text, but the function still
// returns, so the caller goes on with whatever bytes there are.
std::vector<uint8_t> Compile(const debugclient::ExpressionSource& source, const debugclient::ExpressionPatch& patch = {}) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(debugclient::CompileExpressionWith(source, patch, &bytes, &error)) << error;
    return bytes;
}

// A request of the expression's bytes, as command 10 carries one.
bool Evaluate(const std::vector<uint8_t>& expression, bool condition, RValue* result) {
    // Sixteen zero bytes come before the expression, so its first byte is at offset 16 of the
    // request, and the size passed on counts them too.
    std::vector<uint8_t> record(16, 0);
    record.insert(record.end(), expression.begin(), expression.end());
    DebugRequest request(record.data(), static_cast<int32_t>(record.size()));
    return Debug_EvaluateExpression(request, condition, result);
}

// Runs while main's call is still active, which is why a watch can read local.hp. Each value is
// turned into text before it is released, so the results outlive both the value and the package.
void TestWatch(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    for (const std::vector<uint8_t>& watch : g_watches) {
        RValue value;
        g_evaluated.push_back(Evaluate(watch, false, &value));
        g_results.push_back(Describe(value));
        RValue_SetUndefined(&value);
    }
}

class DebugExpressions : public ::testing::Test {
protected:
    DebugExpressions() {
        // The fixture is built anew for each test, so the lookup keeps test_watch from being added
        // twice. Doing it in the constructor puts the function in place before a test body loads
        // the script that calls it.
        int32_t index = 0;
        if (!Function_Find("test_watch", &index)) Function_Add("test_watch", TestWatch, 0);
    }
    void TearDown() override {
        // TestWatch only appends, so entries left here would shift the indices of the next test
        // that reads results.
        g_watches.clear();
        g_results.clear();
        g_evaluated.clear();
    }
    // Evaluates each expression from inside main; what each gave.
    std::vector<std::string> FromInsideMain(const std::vector<std::vector<uint8_t>>& watches) {
        LoadedPackage package(kWatchGame);
        EXPECT_TRUE(package.Loaded()) << package.Errors();
        // Must be set before RunScript, because TestWatch reads the list during that run.
        g_watches = watches;
        g_records.clear();
        RValue result = RunScript(package, "main");
        RValue_SetUndefined(&result);
        return g_results;
    }
};

// A global, a local of the running call, a text of the expression's own table, a function called
// through its patched index, and an error: each watch's value.
TEST_F(DebugExpressions, WatchesReadTheRunningCallsState) {
    const struct {
        const char* what;
        debugclient::ExpressionSource source;
        std::string expected;
        bool evaluated;
    } cases[] = {
        {"a global", Source("push.v global.score\nret.v\n"), "number 42", true},
        {"a local of the paused call", Source("push.v local.hp\nret.v\n"), "number 7", true},
        {"a text of its own table", Source("push.ds 1\nconv.s.v\nret.v\n", {"first", "second"}), "string second", true},
        {"a function by its patched index", Source("push.i.e 5\nconv.i.v\ncall test_hold 1\nret.v\n"), "number 5", true},
        {"an error", Source("call test_fail 0\nret.v\n"), "string Unable to evaluate", false},
    };
    std::vector<std::vector<uint8_t>> watches;
    for (const auto& c : cases) watches.push_back(Compile(c.source));
    const std::vector<std::string> results = FromInsideMain(watches);
    // Has to stop the test on a mismatch: the loop below uses the result index on cases and
    // g_evaluated as well.
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], cases[i].expected) << cases[i].what;
        EXPECT_EQ(g_evaluated[i], cases[i].evaluated) << cases[i].what;
    }
    // Five nested evaluations, one of them failing, must leave no frame behind once main has
    // returned.
    EXPECT_EQ(g_VM.CurrentVMFrame, nullptr);
}

// Expressions that would write outside their code or read outside their tables, or whose code
// fails the checks package code must pass, are refused without running: none records a call.
TEST_F(DebugExpressions, HostileExpressionsAreRefusedWithoutRunning) {
    LoadedPackage package(kWatchGame); // (the test built-ins, a string table)
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    // Put in front of each expression as a probe: had even the start of the code run, test_record
    // would have left an entry. It drops the call's result, so the stack is empty again when the
    // part under test begins.
    const std::string records = "push.i.e 1\nconv.i.v\ncall test_record 1\npopz.v\n";
    // The first four cases are spoiled by their patch. The last three have an empty patch and are
    // bad as written: string 3 of a one-entry table, a popz.v on the empty stack although a later
    // push would even out the total, and a branch of 100 in far shorter code.
    const struct {
        const char* what;
        debugclient::ExpressionSource source;
        debugclient::ExpressionPatch patch;
    } cases[] = {
        {"a variable site past the end", Source(records + "push.v global.score\nret.v\n"), {4000, 0, 0}},
        {"a variable site off a word's boundary", Source(records + "push.v global.score\nret.v\n"), {2, 0, 0}},
        {"a string site past the end", Source(records + "push.ds 0\nconv.s.v\nret.v\n", {"x"}), {0, 1, 0x7FFFFFF0}},
        {"a string site before the start", Source(records + "push.ds 0\nconv.s.v\nret.v\n", {"x"}), {0, 1, 0}},
        {"a string index past its table", Source(records + "push.ds 3\nconv.s.v\nret.v\n", {"x"}), {}},
        {"a body that takes more than it pushed", Source(records + "popz.v\npush.i.e 1\nconv.i.v\nret.v\n"), {}},
        {"a branch out of the code", Source(records + "b 100\n"), {}},
    };
    for (const auto& c : cases) {
        g_records.clear();
        RValue value;
        EXPECT_FALSE(Evaluate(Compile(c.source, c.patch), false, &value)) << c.what;
        EXPECT_EQ(Describe(value), "string Unable to evaluate") << c.what;
        RValue_SetUndefined(&value);
        EXPECT_TRUE(g_records.empty()) << c.what << ": it ran";
    }
    // The same code, unharmed, runs.
    g_records.clear();
    RValue value;
    EXPECT_TRUE(Evaluate(Compile(Source(records + "push.ds 0\nconv.s.v\nret.v\n", {"x"})), false, &value));
    EXPECT_EQ(Describe(value), "string x");
    RValue_SetUndefined(&value);
    // Shows that the probe does record when code runs, so the empty lists above mean refusal.
    EXPECT_EQ(g_records.size(), 1u);
}

// A truncated request is refused, as is an empty one.
TEST_F(DebugExpressions, ShortRequestsAreRefused) {
    LoadedPackage package(kWatchGame);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    const std::vector<uint8_t> whole = Compile(Source("push.i.e 1\nconv.i.v\nret.v\n"));
    // Only the expression is cut; the 16 bytes in front stay whole. The compiled code must be at
    // least 10 bytes long, since the copied range ends at begin() plus keep.
    for (const size_t keep : {size_t{0}, size_t{3}, size_t{10}, whole.size() / 2}) {
        RValue value;
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_FALSE(Evaluate(cut, false, &value)) << keep;
        EXPECT_EQ(Describe(value), "string Unable to evaluate") << keep;
        RValue_SetUndefined(&value);
    }
}

int g_conditionPauses = 0;
bool CountConditionPause() {
    ++g_conditionPauses;
    return false;
}

// A breakpoint's condition run by the evaluator: above 0.5 pauses, 0.5 does not, a failing one does.
TEST_F(DebugExpressions, ConditionsAbove05PauseAndFailingOnesToo) {
    LoadedPackage package("code vtl_Script_once {\n    push.i.e 1\n    popz.i\n}\nscripts {\n once vtl_Script_once\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    // The first instruction word of once, so every run of the script meets the breakpoint.
    uint8_t* at = package.ScriptCode("once")->m_bytecode->m_data;
    ScopedBreakpointDebugger debugger(Debug_EvaluateConditionBytes, CountConditionPause);
    VM_SetDebugInterface(true);
    // 0.5 is exact in binary, so the first case sits right on the limit and shows that the
    // comparison is strict.
    const struct {
        const char* code;
        int pauses;
    } cases[] = {
        {"push.d 0.5\nconv.d.v\nret.v\n", 0},
        {"push.d 0.6\nconv.d.v\nret.v\n", 1},
        {"call test_fail 0\nret.v\n", 1},
    };
    for (const auto& c : cases) {
        // These bytes go to the breakpoint as they are, without the 16 bytes that Evaluate adds.
        const std::vector<uint8_t> condition = Compile(Source(c.code, {}, true));
        // The order for each case is reset, set, arm, run, restore. All cases use the same
        // address, so one must be undone before the next is set.
        Breakpoints_Reset();
        ASSERT_TRUE(Breakpoint_Set(at, static_cast<int32_t>(condition.size()), condition.data()));
        Breakpoints_Arm();
        g_conditionPauses = 0;
        RValue result = RunScript(package, "once");
        RValue_SetUndefined(&result);
        EXPECT_EQ(g_conditionPauses, c.pauses) << c.code;
        Breakpoints_RestoreOriginals();
    }
    Breakpoints_Reset();
    // The debug interface and the profiler's suspension outlast this test, so both are put back
    // for the tests that follow.
    VM_SetDebugInterface(false);
    CProfiler::SetSuspended(false);
}

} // namespace
