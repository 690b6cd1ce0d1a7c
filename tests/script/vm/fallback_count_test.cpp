#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/calls/code_entry.h"
#include "script/script_fixture.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/fallback_count.h"
#include "script/vm/register/register_loop.h"
#include "script/vm/register_steps.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_fast_ops.h"
#include "support/scope_end.h"
#include "support/vm_fixture.h"

// The suite's fast loop counts the instructions of the shapes it covers that reach the general
// handler (tests/CMakeLists.txt links that copy of it): only those, with what they are and where.

namespace {

// sum: two numbers added. joined: two strings added. unset: a local read before it is set. hop:
// a branch and nothing else.
const char kFallbackSource[] = "code vtl_Script_sum {\n"
                       "    push.i.e 2\n    conv.i.v\n    push.i.e 3\n    conv.i.v\n    add.v.v\n    ret.v\n}\n"
                       "code vtl_Script_joined {\n"
                       "    push.s \"a\"\n    conv.s.v\n    push.s \"b\"\n    conv.s.v\n    add.v.v\n    ret.v\n}\n"
                       "code vtl_Script_unset locals=1 {\n"
                       "    push.l.v x\n    ret.v\n}\n"
                       "code vtl_Script_hop {\n"
                       "    b next\nnext:\n    push.i.e 1\n    conv.i.v\n    ret.v\n}\n"
                       "scripts {\n    sum vtl_Script_sum\n    joined vtl_Script_joined\n"
                       "    unset vtl_Script_unset\n    hop vtl_Script_hop\n}\n";

// The form of the instruction at byte `pc` of the script's code, replaced by one whose own check
// refuses it (an element read of an instruction that names no local): the instruction then reaches
// the general handler although its operands are of the kinds its own form takes.
void RefuseFallbackForm(LoadedPackage& package, const char* script, int32_t pc) {
    CCode* code = package.ScriptCode(script);
    ASSERT_TRUE(VM_PrepareCode(code->m_bytecode, code->m_startOffset));
    VMBuffer* buffer = code->m_bytecode;
    buffer->m_fastOps[buffer->m_wordMap[pc / 4]] = FAST_LOCAL_ELEMENT_PUSH;
    // (The count is the fast loop's: a register program, built from the forms as they were, would
    // run the code in its place.)
    VM_FreeRegisterLoop(buffer);
}

struct CountedFallbackCase {
    const char* script;
    int32_t refusedPc;          // -1: the forms as the pre-decoder chose them
    uint32_t branchCounter;     // the interpreter's branch counter as the script starts
    const char* outcome;
    uint32_t counted;
    const char* site;           // the report's line for it, where one is counted
};

TEST(FallbackCount, OnlyCoveredShapesWithTheirOperandsKindsAreCountedAndNamed) {
    const uint32_t branches = g_VM.BranchCounter;
    AtScopeEnd restore([&] {
        g_VM.BranchCounter = branches;
        VM_ClearFallbacks();
    });
    const std::string refused = "fallback add.v.v form " + std::to_string(FAST_LOCAL_ELEMENT_PUSH) +
                                " x1 in vtl_Script_sum at 16";
    const std::vector<CountedFallbackCase> cases = {
        {"sum", -1, 0x100, "number 5", 0, nullptr},
        // Numbers, but the form refuses them: the one case that counts.
        {"sum", 16, 0x100, "number 5", 1, refused.c_str()},
        // Strings are not the numbers "add.v.v"'s form takes.
        {"joined", -1, 0x100, "string ab", 0, nullptr},
        // An unset local raises its error in the handler.
        {"unset", -1, 0x100, "error: ", 0, nullptr},
        // The branch that pumps the window messages is the handler's by design; the next one is not.
        {"hop", -1, 0xFFF, "number 1", 0, nullptr},
        {"hop", -1, 0x100, "number 1", 0, nullptr},
    };
    for (const CountedFallbackCase& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " refused at " + std::to_string(c.refusedPc));
        LoadedPackage package(kFallbackSource);
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        if (c.refusedPc >= 0) RefuseFallbackForm(package, c.script, c.refusedPc);
        VM_ClearFallbacks();
        g_VM.BranchCounter = c.branchCounter;
        const std::string outcome = ScriptOutcome(package, c.script);
        EXPECT_EQ(outcome.rfind(c.outcome, 0), 0u) << outcome;
        EXPECT_EQ(g_VM.Fallbacks.total, c.counted);
        EXPECT_EQ(g_VM.Fallbacks.handlerOnly, 0u);
        const std::string report = VM_FallbackReport();
        EXPECT_EQ(report.rfind("fallbacks " + std::to_string(c.counted) + " handler-only 0\n", 0), 0u) << report;
        if (c.site != nullptr) {
            EXPECT_NE(report.find(std::string(c.site) + "\n"), std::string::npos) << report;
        }
    }
}

// An element update step (a[i] += v) not taken although its operands are of the kinds it takes is
// counted at its first instruction: here its index local is made to name the array's slot, which
// no step takes; the stack code still gives the answer.
TEST(FallbackCount, AnUpdateStepNotTakenOnOperandsItTakesIsCounted) {
    AtScopeEnd restore([] { VM_ClearFallbacks(); });
    const char source[] = "code vtl_Script_update locals=3 {\n"
                          "    call @@NewVTLArray@@ 0\n    pop.v.v local.a\n"
                          "    push.i.e 7\n    conv.i.v\n    push.i.e 0\n    pop.v.v local.a index\n"
                          "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
                          "    push.i.e 4\n    conv.i.v\n    pop.v.v local.v\n"
                          "    push.l.v i\n    conv.v.i\n    dup.i 0\n    push.v local.a index\n    push.l.v v\n"
                          "    add.v.v\n    pop.i.v local.a index\n"
                          "    push.i.e 0\n    push.v local.a index\n    ret.v\n}\n"
                          "scripts {\n    update vtl_Script_update\n}\n";
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "taken");
        LoadedPackage package(source);
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        CCode* code = package.ScriptCode("update");
        ASSERT_TRUE(VM_PrepareCode(code->m_bytecode, code->m_startOffset));
        VMBuffer* buffer = code->m_bytecode;
        const int32_t index = buffer->m_wordMap[68 / 4]; // the update's "push.l.v i"
        ASSERT_EQ(buffer->m_fastOps[index], FAST_ELEMENT_UPDATE_STEP);
        if (refused) buffer->m_registerSteps[index].inner = buffer->m_registerSteps[index].arraySlot;
        VM_ClearFallbacks();
        EXPECT_EQ(ScriptOutcome(package, "update"), "number 11");
        EXPECT_EQ(g_VM.Fallbacks.total, refused ? 1u : 0u);
        if (refused) {
            const std::string report = VM_FallbackReport();
            EXPECT_NE(report.find(" form " + std::to_string(FAST_ELEMENT_UPDATE_STEP) + " x1 in vtl_Script_update at 68\n"),
                      std::string::npos)
                << report;
        }
    }
}

// The record outlives the interpreter's reset (a played package's count is read after it goes).
TEST(FallbackCount, TheCountOutlivesTheInterpretersReset) {
    AtScopeEnd restore([] { VM_ClearFallbacks(); });
    LoadedPackage package(kFallbackSource);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    RefuseFallbackForm(package, "sum", 16);
    VM_ClearFallbacks();
    EXPECT_EQ(ScriptOutcome(package, "sum"), "number 5");
    ASSERT_EQ(g_VM.Fallbacks.total, 1u);
    VMState_Reset();
    EXPECT_EQ(g_VM.Fallbacks.total, 1u);
    EXPECT_EQ(g_VM.Fallbacks.siteCount, 1);
    VM_ClearFallbacks();
    EXPECT_EQ(g_VM.Fallbacks.total, 0u);
    EXPECT_EQ(g_VM.Fallbacks.siteCount, 0);
}

} // namespace
