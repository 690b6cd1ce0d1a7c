/*
 * Checks that a breakpoint, which replaces the first word of a loaded instruction, pauses at the
 * right moment and still lets the covered instruction run. The fixture loads two small scripts,
 * hooks an evaluator and a pause callback into the debugger, and watches one call in a loop. Tests
 * set a breakpoint, arm it, run the loop, then compare three things: the calls recorded, the
 * pauses counted and the word now in the code. The breakpoint table, the suspension flag and the
 * hooks' results are global, so each test starts from a reset.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/profiler.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_execute.h"
#include "script/script_fixture.h"
#include "script/vm/breakpoints.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/debug_step.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_execute.h"
#include "support/scoped_breakpoint_debugger.h"
#include "support/vm_fixture.h"

namespace {

// Adds up over the runs of one test, since RunPasses leaves it alone; expected values are
// therefore running totals.
int g_pauses = 0;
uint32_t g_wordDuringPause = 0;
const uint8_t* g_watched = nullptr;
double g_condition = 0.0;
bool g_conditionFails = false;
int32_t g_conditionBytes = 0;

// Reads the code from inside the pause, the one moment when the word under the breakpoint can be
// seen with the game stopped. g_watched has to point at the instruction under test before any run
// that may pause.
bool CountPause() {
    ++g_pauses;
    g_wordDuringPause = VM_ReadWord(g_watched);
    return false;
}

// Writes the result even when it reports failure, so a failing condition still carries a number.
bool Evaluate(const uint8_t*, int32_t length, RValue* result) {
    g_conditionBytes = length;
    *result = Number(g_condition);
    return !g_conditionFails;
}

// A loop that calls test_record once per pass while the countdown lasts; the call stands at
// byte 16 of the code.
const char* kLoop = "code vtl_Script_loop {\n"
                    "top:\n"
                    "    call test_countdown 0\n" // 0
                    "    conv.v.b\n"              // 8
                    "    bf done\n"               // 12
                    "    call test_record 0\n"    // 16
                    "    popz.v\n"
                    "    b top\n"
                    "done:\n"
                    "}\n"
                    "code vtl_Script_failing {\n"
                    "    call test_fail 0\n"
                    "    popz.v\n"
                    "}\n"
                    "scripts {\n loop vtl_Script_loop\n failing vtl_Script_failing\n}\n";
// Counted from the start of the buffer: the countdown call takes 8 bytes (word and operand), conv
// and bf 4 each, so 8 + 4 + 4 = 16. Instructions added to the script before the call move it.
constexpr int32_t kCallAt = 16;

class Breakpoints : public ::testing::Test {
protected:
    Breakpoints() : m_package(kLoop) {}
    void SetUp() override {
        ASSERT_TRUE(m_package.Loaded()) << m_package.Errors();
        m_code = m_package.ScriptCode("loop");
        m_bytes = m_code->m_bytecode->m_data;
        Breakpoints_Reset();
        BreakpointsSuspended = false;
        g_pauses = 0;
        g_watched = m_bytes + kCallAt;
    }
    // Runs before the members are destroyed, so the package's bytes still exist when the original
    // words are written back into them.
    void TearDown() override {
        Breakpoints_RestoreOriginals();
        Breakpoints_Reset();
        BreakpointsSuspended = false;
        VM_SetDebugInterface(false);
        VM_SetWordLoop(false);
        CProfiler::SetSuspended(false); // (what the debugger's resume does)
    }

    // Runs the loop for that many passes; answers the number of calls made.
    size_t RunPasses(int passes) {
        // The records outlive a run; without clearing them the count would include the calls of
        // earlier passes.
        g_records.clear();
        g_countdown = passes;
        Code_Execute(nullptr, nullptr, m_code, nullptr, false);
        return g_records.size();
    }

    LoadedPackage m_package;
    ScopedBreakpointDebugger m_debugger{Evaluate, CountPause};
    CCode* m_code = nullptr;
    uint8_t* m_bytes = nullptr;
};

TEST_F(Breakpoints, ABreakpointOnACallPausesOnceAPassAndComesBack) {
    const uint32_t original = VM_ReadWord(m_bytes + kCallAt);
    VM_SetDebugInterface(true);
    ASSERT_TRUE(Breakpoint_Set(m_bytes + kCallAt, 0, nullptr));
    Breakpoints_Arm();
    EXPECT_EQ(VM_ReadWord(m_bytes + kCallAt), BREAKPOINT_WORD);
    EXPECT_EQ(RunPasses(2), 2u) << "the call runs once a pass";
    EXPECT_EQ(g_pauses, 2);
    EXPECT_EQ(g_wordDuringPause, original) << "the original is in place while the game is paused";
    EXPECT_EQ(VM_ReadWord(m_bytes + kCallAt), BREAKPOINT_WORD) << "armed again";

    // Without a debugger interface the fast loop runs the code: no pause, and the call still
    // runs once a pass.
    VM_SetDebugInterface(false);
    EXPECT_EQ(RunPasses(3), 3u);
    EXPECT_EQ(g_pauses, 2);
    EXPECT_EQ(VM_ReadWord(m_bytes + kCallAt), BREAKPOINT_WORD);

    // Suspended breakpoints are not written back after a hit.
    BreakpointsSuspended = true;
    // The word is still armed from before, so pass one hits and takes the pauses from 2 to 3; pass
    // two finds the original word and runs straight through.
    VM_SetDebugInterface(true);
    EXPECT_EQ(RunPasses(2), 2u);
    EXPECT_EQ(g_pauses, 3) << "one hit, then the original word runs";
    EXPECT_EQ(VM_ReadWord(m_bytes + kCallAt), original);
}

TEST_F(Breakpoints, ConditionsDecideWhetherAHitPauses) {
    const uint8_t condition[6] = {1, 2, 3, 4, 5, 6};
    const uint8_t other[2] = {9, 9};
    VM_SetDebugInterface(true);
    ASSERT_TRUE(Breakpoint_Set(m_bytes + kCallAt, 6, condition));
    ASSERT_TRUE(Breakpoint_Set(m_bytes + kCallAt, 2, other));
    // Compares addresses, not bytes: the entry keeps the caller's pointer, so the condition's
    // array has to outlive the runs. The second setting of the same address answers true yet
    // changes nothing.
    EXPECT_EQ(Breakpoint_Find(m_bytes + kCallAt)->condition, condition) << "the first setting stays";
    Breakpoints_Arm();
    g_condition = 0.4;
    EXPECT_EQ(RunPasses(1), 1u);
    EXPECT_EQ(g_pauses, 0);
    EXPECT_EQ(g_conditionBytes, 6) << "the evaluator sees the condition's bytes";
    g_condition = 0.6;
    RunPasses(1);
    EXPECT_EQ(g_pauses, 1);
    g_condition = 0.0;
    // The number stays at 0.0, below the 0.4 that did not pause, so the pause can only come from
    // the failure.
    g_conditionFails = true;
    RunPasses(1);
    EXPECT_EQ(g_pauses, 2) << "a condition that fails pauses";
    g_conditionFails = false;
}

// An error inside the covered instruction does not lose the breakpoints.
TEST_F(Breakpoints, AnErrorInTheCoveredInstructionLeavesTheBreakpointArmed) {
    CCode* failing = m_package.ScriptCode("failing");
    // This script need not begin at its buffer's first byte, so its start offset is added.
    uint8_t* call = failing->m_bytecode->m_data + failing->m_startOffset;
    VM_SetDebugInterface(true);
    g_watched = call;
    ASSERT_TRUE(Breakpoint_Set(call, 0, nullptr));
    Breakpoints_Arm();
    // The original call is in place when it raises, so the breakpoint word has to be written back
    // on the error's way out too, not just after a normal return.
    EXPECT_EQ(RaisedMessage([&] { Code_Execute(nullptr, nullptr, failing, nullptr, false); }), "test failure");
    EXPECT_EQ(g_pauses, 1);
    EXPECT_EQ(VM_ReadWord(call), BREAKPOINT_WORD);
}

// Breakpoints are taken only at the first word of an instruction of loaded bytecode.
TEST_F(Breakpoints, OnlyInstructionStartsOfLoadedBytecodeAreTaken) {
    uint8_t elsewhere[8] = {};
    EXPECT_FALSE(Breakpoint_Set(m_bytes + kCallAt + 4, 0, nullptr)) << "the call's operand";
    EXPECT_FALSE(Breakpoint_Set(m_bytes + kCallAt + 2, 0, nullptr)) << "inside a word";
    const VMBuffer* last = m_package.ScriptCode("failing")->m_bytecode;
    EXPECT_FALSE(Breakpoint_Set(last->m_data + last->m_size, 0, nullptr)) << "past the end of the code";
    EXPECT_FALSE(Breakpoint_Set(elsewhere, 0, nullptr));
    EXPECT_EQ(Breakpoint_Find(m_bytes + kCallAt + 4), nullptr);
    Breakpoints_Arm();
    EXPECT_EQ(RunPasses(1), 1u) << "nothing was written";

    EXPECT_TRUE(Breakpoint_Set(m_bytes + kCallAt, 0, nullptr));
    // Removed without having been armed; the next test covers an armed one.
    Breakpoint_Remove(m_bytes + kCallAt);
    EXPECT_EQ(Breakpoint_Find(m_bytes + kCallAt), nullptr);
}

// A breakpoint removed while armed gives its instruction back at once, in both loops: the code
// runs as written and nothing pauses.
TEST_F(Breakpoints, RemovingAnArmedBreakpointPutsTheInstructionBack) {
    const uint32_t original = VM_ReadWord(m_bytes + kCallAt);
    ASSERT_TRUE(Breakpoint_Set(m_bytes + kCallAt, 0, nullptr));
    Breakpoints_Arm();
    ASSERT_EQ(VM_ReadWord(m_bytes + kCallAt), BREAKPOINT_WORD);
    Breakpoint_Remove(m_bytes + kCallAt);
    EXPECT_EQ(VM_ReadWord(m_bytes + kCallAt), original);
    EXPECT_EQ(Breakpoint_CodeWord(m_bytes + kCallAt), original);
    for (const bool words : {true, false}) {
        VM_SetWordLoop(words);
        EXPECT_EQ(RunPasses(2), 2u) << words;
    }
    EXPECT_EQ(g_pauses, 0);
    Breakpoints_Arm();
    EXPECT_EQ(VM_ReadWord(m_bytes + kCallAt), original) << "arming again writes nothing there";
}

TEST(BreakpointTable, TakesAtMost255Breakpoints) {
    std::string body;
    // Each pair is two one-word instructions, giving 600 starts, one at every fourth byte, so 4 *
    // i below always names an instruction.
    for (int i = 0; i < 300; ++i) body += "push.i.e 1\npopz.i\n";
    LoadedPackage package("code vtl_Script_long {\n" + body + "}\nscripts {\n long vtl_Script_long\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    uint8_t* bytes = package.ScriptCode("long")->m_bytecode->m_data;
    Breakpoints_Reset();
    for (int i = 0; i < BREAKPOINT_USABLE; ++i) ASSERT_TRUE(Breakpoint_Set(bytes + 4 * i, 0, nullptr)) << i;
    EXPECT_FALSE(Breakpoint_Set(bytes + 4 * BREAKPOINT_USABLE, 0, nullptr));
    Breakpoint_Remove(bytes);
    EXPECT_TRUE(Breakpoint_Set(bytes + 4 * BREAKPOINT_USABLE, 0, nullptr)) << "a freed entry is taken again";
    // Emptied before the package goes out of scope, so no entry is left naming its bytes; this
    // test has no fixture to do it.
    Breakpoints_Reset();
}

} // namespace
