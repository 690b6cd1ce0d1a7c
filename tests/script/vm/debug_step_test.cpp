#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "foundation/profiler.h"
#include "script/calls/scripts.h"
#include "script/script_hooks.h"
#include "script/structs/method_values.h"
#include "script/vm/breakpoints.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/debug_step.h"
#include "script/vm/vm_execute.h"
#include "support/scoped_breakpoint_debugger.h"
#include "support/vm_fixture.h"

namespace {

// main runs line 1, calls helper on line 2, runs line 3; nested calls helper through a built-in
// (a nested activation) on its line 1 and runs its line 2 after. Every code has its source text.
const char kSteps[] = "code vtl_Script_main {\n"
                      " .pos 0\n push.i.e 1\n popz.i\n"          // line 1: 0, 4
                      " .pos 7\n call helper 0\n popz.v\n"       // line 2: 8, 16
                      " .pos 17\n push.i.e 3\n popz.i\n"         // line 3: 20, 24
                      "}\n"
                      "code vtl_Script_helper {\n"
                      " .pos 0\n push.i.e 1\n popz.i\n"          // line 1: 0, 4
                      " .pos 7\n push.i.e 2\n popz.i\n"          // line 2: 8, 12
                      "}\n"
                      "code vtl_Script_nested {\n"
                      " .pos 0\n call test_method 0\n call test_call 1\n popz.v\n" // line 1: 0, 8, 16
                      " .pos 19\n push.i.e 2\n popz.i\n"        // line 2: 20, 24
                      "}\n"
                      "scripts {\n main vtl_Script_main\n helper vtl_Script_helper\n nested vtl_Script_nested\n}\n"
                      "debug {\n"
                      "    source vtl_Script_main \"a = 1;\\nhelper();\\nb = 3;\\n\"\n"
                      "    source vtl_Script_helper \"x = 1;\\ny = 2;\\n\"\n"
                      "    source vtl_Script_nested \"test_call(helper);\\nc = 2;\\n\"\n"
                      "}\n";

struct Stop {
    std::string code;
    int32_t line;
    int32_t depth;
    bool operator==(const Stop&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Stop& stop) {
    return out << stop.code << ":" << stop.line << " depth " << stop.depth;
}

std::vector<Stop> g_stops;
std::vector<int32_t> g_actions; // the step kind each stop answers with; -1 resumes
size_t g_nextAction = 0;

// The pause: what stopped where, then the next step (as the debugger's step command begins it).
bool RecordStop() {
    const VMFrame* frame = g_VM.CurrentVMFrame;
    g_stops.push_back({VM_CodeName(frame->code), VM_DebugLineAt(frame, frame->currentPc), VM_DebugCallDepth()});
    VM_DebugBeginStep(g_nextAction < g_actions.size() ? g_actions[g_nextAction++] : -1);
    return VM_DebugStepKind() >= 0;
}


class DebugSteps : public ::testing::Test {
protected:
    DebugSteps() : m_package(kSteps) {}
    void SetUp() override {
        ASSERT_TRUE(m_package.Loaded()) << m_package.Errors();
        Breakpoints_Reset();
        VM_SetDebugInterface(true);
        m_package.ScriptCode("helper");
        ASSERT_TRUE(Method_FromFunctionIndex(&g_testMethod, FUNCTION_SCRIPT_BASE + Script_Find("helper"), nullptr));
    }
    void TearDown() override {
        RValue_SetUndefined(&g_testMethod);
        Breakpoints_RestoreOriginals();
        Breakpoints_Reset();
        VM_DebugBeginStep(-1);
        VM_DebugRequestPause(false);
        VM_SetDebugInterface(false);
        CProfiler::SetSuspended(false);
    }
    // Runs the script with the actions answering its stops; the stops it made.
    std::vector<Stop> Run(const char* script, std::vector<int32_t> actions) {
        g_stops.clear();
        g_actions = std::move(actions);
        g_nextAction = 0;
        RValue result = RunScript(m_package, script);
        RValue_SetUndefined(&result);
        EXPECT_EQ(g_VM.DebugAttention, 0u) << "nothing stands once the last stop resumed";
        return g_stops;
    }

    LoadedPackage m_package;
    ScopedBreakpointDebugger m_debugger{nullptr, RecordStop};
};

// A stop request stops before the next instruction; each step kind then stops where its rule says.
TEST_F(DebugSteps, EachKindStopsWhereItsRuleSays) {
    const struct {
        const char* what;
        std::vector<int32_t> actions;
        std::vector<Stop> expected;
    } cases[] = {
        {"over, over: the call runs without a stop inside it",
         {1, 1, -1},
         {{"vtl_Script_main", 1, 1}, {"vtl_Script_main", 2, 1}, {"vtl_Script_main", 3, 1}}},
        {"into the callee, then out to the caller",
         {1, 0, 2, -1},
         {{"vtl_Script_main", 1, 1}, {"vtl_Script_main", 2, 1}, {"vtl_Script_helper", 1, 2}, {"vtl_Script_main", 2, 1}}},
        {"into, over within the callee, over out of it",
         {1, 0, 1, 1, -1},
         {{"vtl_Script_main", 1, 1},
          {"vtl_Script_main", 2, 1},
          {"vtl_Script_helper", 1, 2},
          {"vtl_Script_helper", 2, 2},
          {"vtl_Script_main", 2, 1}}},
        {"resume at once", {-1}, {{"vtl_Script_main", 1, 1}}},
    };
    for (const auto& c : cases) {
        VM_DebugRequestPause(true);
        EXPECT_EQ(Run("main", c.actions), c.expected) << c.what;
    }
}

// A breakpoint hit inside a method that a built-in runs (a nested activation), while its caller
// runs the fast loop: the step ends in the caller once the method's activation has ended.
TEST_F(DebugSteps, AStepOutOfANestedActivationStopsInItsCaller) {
    CCode* helper = m_package.ScriptCode("helper");
    ASSERT_TRUE(Breakpoint_Set(helper->m_bytecode->m_data, 0, nullptr));
    const struct {
        const char* what;
        std::vector<int32_t> actions;
        std::vector<Stop> expected;
    } cases[] = {
        {"out", {2, -1}, {{"vtl_Script_helper", 1, 2}, {"vtl_Script_nested", 1, 1}}},
        {"over, over",
         {1, 1, -1},
         {{"vtl_Script_helper", 1, 2}, {"vtl_Script_helper", 2, 2}, {"vtl_Script_nested", 1, 1}}},
        {"resume", {-1}, {{"vtl_Script_helper", 1, 2}}},
    };
    for (const auto& c : cases) {
        Breakpoints_Arm();
        EXPECT_EQ(Run("nested", c.actions), c.expected) << c.what;
    }
}

// A step begun while no code runs (paused between frames) stops at the first instruction of the
// next code to run, whatever its kind.
TEST_F(DebugSteps, AStepBegunBetweenFramesStopsInTheNextCode) {
    for (const int32_t kind : {0, 1, 2}) {
        VM_DebugBeginStep(kind);
        EXPECT_EQ(Run("main", {-1}), (std::vector<Stop>{{"vtl_Script_main", 1, 1}})) << kind;
    }
}

// The call depth counts every activation and the calls pending in each.
TEST_F(DebugSteps, TheCallDepthCountsActivationsAndTheirPendingCalls) {
    EXPECT_EQ(VM_DebugCallDepth(), 0) << "no code running";
    VM_DebugBeginStep(1);
    EXPECT_EQ(g_VM.DebugStepLine, -1) << "a step begun with no code running starts from nowhere";
    EXPECT_EQ(g_VM.DebugStepCode, nullptr);
    EXPECT_EQ(g_VM.DebugStepDepth, 0);
    EXPECT_NE(g_VM.DebugAttention & kAttendStep, 0u);
    VM_DebugBeginStep(-1);
    EXPECT_EQ(g_VM.DebugAttention, 0u);
}

} // namespace
