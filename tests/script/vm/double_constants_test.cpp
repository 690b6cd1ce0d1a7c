#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/calls/code_entry.h"
#include "script/script_fixture.h"
#include "script/vm/breakpoints.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/register_steps.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_fast_ops.h"
#include "support/scope_end.h"
#include "support/vm_fixture.h"

// Double constants ("push.d", a fraction or a number past int32's range) are pushed, converted
// and taken by the operators and the steps in the fast loop, with the outcome the handlers give.

namespace {

const char kDoubleSource[] =
    // 2.5, pushed and converted.
    "code vtl_Script_fraction {\n    push.d 2.5\n    conv.d.v\n    ret.v\n}\n"
    // x = 3, y = x * 0.5 (a step), y.
    "code vtl_Script_scaled locals=2 {\n"
    "    push.i.e 3\n    conv.i.v\n    pop.v.v local.x\n"                          // 0, 4, 8
    "    push.l.v x\n    push.d 0.5\n    mul.d.v\n    pop.v.v local.y\n"           // 16, 24, 36, 40
    "    push.l.v y\n    ret.v\n}\n"
    // (a + 1) * 0.25, an operation on the number on top.
    "code vtl_Script_temporary arguments=1 {\n"
    "    push.v argscope.0\n    push.i.e 1\n    add.i.v\n    push.d 0.25\n    mul.d.v\n    ret.v\n}\n" // 16: push.d
    "code vtl_Script_temporary_number {\n    push.i.e 3\n    conv.i.v\n    call temporary 1\n    ret.v\n}\n"
    "code vtl_Script_temporary_string {\n    push.s \"a\"\n    conv.s.v\n    call temporary 1\n    ret.v\n}\n"
    "code vtl_Script_temporary_past_int32 {\n    push.d 3000000000\n    conv.d.v\n    call temporary 1\n    ret.v\n}\n"
    // x = 0.1 + 0.2 (into the local as the operation ends), then x == 0.3 within the tolerance.
    "code vtl_Script_near locals=1 {\n"
    "    push.d 0.1\n    conv.d.v\n    push.d 0.2\n    add.d.v\n    pop.v.v local.x\n"
    "    push.l.v x\n    push.d 0.3\n    set.d.v eq\n    bf no\n"
    "    push.i.e 1\n    conv.i.v\n    ret.v\n"
    "no:\n    push.i.e 0\n    conv.i.v\n    ret.v\n}\n"
    // The comparison's result on the stack: 2.5 > 1.5, as a bool.
    "code vtl_Script_greater {\n"
    "    push.d 2.5\n    conv.d.v\n    push.d 1.5\n    set.d.v gt\n    conv.b.v\n    ret.v\n}\n"
    // y = -7.5 % 2 (a step, a whole divisor), then y % 0.75 on the number on top.
    "code vtl_Script_remainders locals=2 {\n"
    "    push.d -7.5\n    conv.d.v\n    pop.v.v local.x\n"
    "    push.l.v x\n    push.d 2\n    mod.d.v\n    pop.v.v local.y\n"
    "    push.l.v y\n    push.d 0.75\n    mod.d.v\n    ret.v\n}\n"
    // A remainder by 0, and a string times a fraction: the handlers' errors.
    "code vtl_Script_by_zero locals=1 {\n"
    "    push.i.e 5\n    conv.i.v\n    pop.v.v local.x\n"
    "    push.l.v x\n    push.d 0\n    mod.d.v\n    pop.v.v local.x\n    push.l.v x\n    ret.v\n}\n"
    "code vtl_Script_on_zero {\n    push.i.e 5\n    conv.i.v\n    push.d 0\n    mod.d.v\n    ret.v\n}\n"
    "code vtl_Script_text locals=1 {\n"
    "    push.s \"a\"\n    conv.s.v\n    pop.v.v local.x\n"
    "    push.l.v x\n    push.d 0.5\n    mul.d.v\n    pop.v.v local.x\n    push.l.v x\n    ret.v\n}\n"
    "code vtl_Script_text_on_top {\n    push.s \"a\"\n    conv.s.v\n    push.d 0.5\n    mul.d.v\n    ret.v\n}\n"
    // s = 0 + 0.5 + ... + 9.5, i counted up by 0.5 (a count step).
    "code vtl_Script_halves locals=2 {\n"
    "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
    "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n"
    "top:\n"
    "    push.l.v i\n    push.i 10\n    set.i.v lt\n    bf done\n"
    "    push.l.v s\n    push.l.v i\n    add.v.v\n    pop.v.v local.s\n"
    "    push.l.v i\n    push.d 0.5\n    add.d.v\n    pop.v.v local.i\n"
    "    b top\n"
    "done:\n    push.l.v s\n    ret.v\n}\n"
    "scripts {\n"
    "    fraction vtl_Script_fraction\n"
    "    scaled vtl_Script_scaled\n"
    "    temporary vtl_Script_temporary\n"
    "    temporary_number vtl_Script_temporary_number\n"
    "    temporary_string vtl_Script_temporary_string\n"
    "    temporary_past_int32 vtl_Script_temporary_past_int32\n"
    "    near vtl_Script_near\n"
    "    greater vtl_Script_greater\n"
    "    remainders vtl_Script_remainders\n"
    "    by_zero vtl_Script_by_zero\n"
    "    on_zero vtl_Script_on_zero\n"
    "    text vtl_Script_text\n"
    "    text_on_top vtl_Script_text_on_top\n"
    "    halves vtl_Script_halves\n"
    "}\n";

// The form of the instruction at byte `pc` of the code; FAST_FORM_COUNT where the code cannot run.
uint8_t FormAt(CCode* code, int32_t pc) {
    VMBuffer* buffer = code->m_bytecode;
    PredecodeFault fault;
    const bool prepared = VM_PrepareCode(buffer, code->m_startOffset, &fault);
    EXPECT_TRUE(prepared) << VM_PredecodeFaultText(fault.kind) << " " << fault.offset;
    return prepared ? buffer->m_fastOps[buffer->m_wordMap[pc / 4]] : static_cast<uint8_t>(FAST_FORM_COUNT);
}

TEST(DoubleConstants, ThePushesAndTheRunsTheyStartHaveFastForms) {
    LoadedPackage package(kDoubleSource);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    EXPECT_EQ(FormAt(package.ScriptCode("fraction"), 0), FAST_DOUBLE_VARIABLE);
    EXPECT_EQ(FormAt(package.ScriptCode("temporary"), 16), FAST_DOUBLE_OPERATION);
    // x * 0.5 into y is a step of locals and a constant; the operation after the constant keeps
    // the handler (a branch landing on it finds a double on top).
    CCode* scaled = package.ScriptCode("scaled");
    EXPECT_EQ(FormAt(scaled, 16), FAST_STEP_STORE_MUL);
    EXPECT_EQ(FormAt(scaled, 24), FAST_DOUBLE_OPERATION);
    EXPECT_EQ(FormAt(scaled, 36), FAST_NONE);
    const VMRegisterStep& step = scaled->m_bytecode->m_registerSteps[scaled->m_bytecode->m_wordMap[16 / 4]];
    EXPECT_EQ(step.rightSource, STEP_SOURCE_CONSTANT);
    EXPECT_EQ(step.constant, 0.5);
    // i += 0.5 and the loop's test, one count step.
    CCode* halves = package.ScriptCode("halves");
    const VMBuffer* buffer = halves->m_bytecode;
    ASSERT_TRUE(VM_PrepareCode(halves->m_bytecode, halves->m_startOffset));
    bool counted = false;
    for (int32_t i = 0; buffer->m_handlers[i] != nullptr; ++i) {
        counted = counted || (buffer->m_registerSteps[i].slotCode >= kSlotCountCode &&
                              buffer->m_registerSteps[i].constant == 0.5);
    }
    EXPECT_TRUE(counted);
}

// A breakpoint on the operation after a double constant leaves the constant its push alone and
// takes the step away; the forms come back with the breakpoint gone.
TEST(DoubleConstants, ABreakpointOnTheOperationLeavesTheConstantItsPush) {
    LoadedPackage package(kDoubleSource);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    CCode* scaled = package.ScriptCode("scaled");
    ASSERT_EQ(FormAt(scaled, 24), FAST_DOUBLE_OPERATION);
    AtScopeEnd restore([] {
        Breakpoints_RestoreOriginals();
        Breakpoints_Reset();
    });
    BreakpointsSuspended = false;
    ASSERT_TRUE(Breakpoint_Set(scaled->m_bytecode->m_data + 36, 0, nullptr));
    Breakpoints_Arm();
    EXPECT_FALSE(VM_IsStepForm(FormAt(scaled, 16)));
    EXPECT_EQ(FormAt(scaled, 24), FAST_PUSH_DOUBLE);
    EXPECT_EQ(ScriptOutcome(package, "scaled"), "number 1.5") << "the fast loop runs the breakpoint's handler";
    Breakpoints_RestoreOriginals();
    Breakpoints_Reset();
    EXPECT_EQ(FormAt(scaled, 16), FAST_STEP_STORE_MUL);
    EXPECT_EQ(FormAt(scaled, 24), FAST_DOUBLE_OPERATION);
}

TEST(DoubleConstants, TheirOutcomesAreTheHandlers) {
    struct Case {
        const char* script;
        const char* result; // the sum worked by hand, where the operands are numbers
    };
    const std::vector<Case> cases = {
        {"fraction", "number 2.5"},       {"scaled", "number 1.5"},
        {"temporary_number", "number 1"}, {"temporary_string", nullptr},
        {"temporary_past_int32", "number 750000000.25"},
        {"near", "number 1"},             {"greater", "bool 1"},
        {"remainders", nullptr},          {"by_zero", nullptr},
        {"on_zero", nullptr},             {"text", nullptr},
        {"text_on_top", nullptr},         {"halves", "number 95"},
    };
    LoadedPackage package(kDoubleSource);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string outcome = FastOutcome(package, c.script);
        if (c.result != nullptr) {
            EXPECT_EQ(outcome, c.result);
        } else {
            EXPECT_FALSE(outcome.empty());
        }
    }
}

} // namespace
