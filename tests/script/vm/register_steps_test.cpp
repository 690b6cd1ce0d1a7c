#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "script/calls/code_entry.h"
#include "script/script_fixture.h"
#include "script/vm/breakpoints.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/register_steps.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/debug_step.h"
#include "script/vm/vm_execute.h"
#include "script/vm/vm_fast_ops.h"
#include "support/vm_fixture.h"

// Runs of stack instructions on locals, arguments and constants become three-address steps; the
// steps run the numbers, and every other kind of operand goes the stack code's way with the same
// outcome as the handlers alone give it.

namespace {

using Texts = std::vector<std::string>;

// count: s = 0 + 1 + ... + 99 by a loop on i. mix(a, b): steps on two locals, a constant and the
// arguments, whatever the arguments are; the drivers call it with operands of every kind.
const char kSource[] = "code vtl_Script_count locals=2 {\n"
                       "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"          // 0-2
                       "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n"          // 3-5
                       "top:\n"
                       "    push.l.v i\n    push.i 100\n    set.i.v lt\n    bf done\n" // 6-9
                       "    push.l.v s\n    push.l.v i\n    add.v.v\n    pop.v.v local.s\n" // 10-13
                       "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n" // 14-17
                       "    b top\n"                                                     // 18
                       "done:\n"
                       "    push.l.v s\n    ret.v\n" // 19-20
                       "}\n"
                       "code vtl_Script_mix arguments=2 locals=3 {\n"
                       "    push.v argscope.0\n    pop.v.v local.a\n"                    // 0-1
                       "    push.v argscope.1\n    pop.v.v local.b\n"                    // 2-3
                       "    push.l.v a\n    push.l.v b\n    add.v.v\n    pop.v.v local.c\n" // 4-7
                       "    push.l.v c\n    push.i.e 3\n    mul.i.v\n    pop.v.v local.c\n" // 8-11
                       "    push.l.v a\n    push.l.v b\n    set.v.v lt\n    bt less\n"  // 12-15
                       "    push.l.v c\n    push.i.e 7\n    sub.i.v\n    pop.v.v local.c\n" // 16-19
                       "    push.l.v c\n    ret.v\n"                                     // 20-21
                       "less:\n"
                       "    push.v argscope.0\n    push.i 100000\n    mod.i.v\n    pop.v.v local.c\n" // 22-25
                       "    push.l.v c\n    push.v argscope.1\n    sub.v.v\n    pop.v.v local.c\n"  // 26-29
                       "    push.v argscope.1\n    push.i.e 2\n    set.i.v ge\n    bt done\n"      // 30-33
                       "    push.l.v c\n    push.i.e 0\n    mod.i.v\n    pop.v.v local.c\n"       // 34-37
                       "done:\n"
                       "    push.l.v c\n    ret.v\n" // 38-39
                       "}\n"
                       // The shapes with an inner operation.
                       "code vtl_Script_shapes arguments=2 locals=3 {\n"
                       "    push.v argscope.0\n    pop.v.v local.a\n"    // 0-1
                       "    push.v argscope.1\n    pop.v.v local.b\n"    // 2-3
                       "    push.l.v a\n    push.i.e 3\n    mod.i.v\n    push.i.e 1\n    add.i.v\n    pop.v.v local.c\n" // 4-9
                       "    push.l.v c\n    push.l.v b\n    push.i.e 2\n    mul.i.v\n    add.v.v\n    pop.v.v local.c\n" // 10-15
                       "    push.v argscope.0\n    push.i.e 2\n    mod.i.v\n    push.i.e 0\n    set.i.v eq\n    bf odd\n" // 16-21
                       "    push.l.v c\n    ret.v\n" // 22-23
                       "odd:\n"
                       "    push.l.v c\n    push.l.v a\n    push.i.e 10\n    mul.i.v\n    set.v.v lt\n    bt less\n" // 24-29
                       "    push.l.v c\n    ret.v\n" // 30-31
                       "less:\n"
                       "    push.l.v a\n    ret.v\n" // 32-33
                       "}\n"
                       "code vtl_Script_shapes_even {\n"
                       "    push.i.e 5\n    conv.i.v\n    push.i.e 4\n    conv.i.v\n    call shapes 2\n    ret.v\n}\n"
                       "code vtl_Script_shapes_odd {\n"
                       "    push.i.e 1\n    conv.i.v\n    push.i.e 7\n    conv.i.v\n    call shapes 2\n    ret.v\n}\n"
                       "code vtl_Script_shapes_string {\n"
                       "    push.i.e 1\n    conv.i.v\n    push.s \"7\"\n    conv.s.v\n    call shapes 2\n    ret.v\n}\n"
                       // Not runs of a step: a comparison whose result is stored, an operation
                       // whose result stays on the stack, a store into an element.
                       "code vtl_Script_plain locals=2 checks=off {\n"
                       "    push.i.e 4\n    conv.i.v\n    pop.v.v local.x\n"                  // 0-2
                       "    push.l.v x\n    push.i.e 3\n    set.i.v gt\n    pop.v.v local.y\n" // 3-6
                       "    push.l.v x\n    push.i.e 1\n    add.i.v\n    ret.v\n"             // 7-10
                       "}\n"
                       // The count again, and a read of a local never set, after an element
                       // write moved the call's locals into its locals object.
                       "code vtl_Script_count_object locals=3 {\n"
                       "    push.i.e 7\n    conv.i.v\n    push.i.e 0\n    pop.v.v local.a index\n"
                       "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
                       "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n"
                       "top:\n"
                       "    push.l.v i\n    push.i 100\n    set.i.v lt\n    bf done\n"
                       "    push.l.v s\n    push.l.v i\n    add.v.v\n    pop.v.v local.s\n"
                       "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n"
                       "    b top\n"
                       "done:\n"
                       "    push.l.v s\n    ret.v\n"
                       "}\n"
                       "code vtl_Script_unset_object locals=3 {\n"
                       "    push.i.e 7\n    conv.i.v\n    push.i.e 0\n    pop.v.v local.a index\n"
                       "    push.l.v s\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n"
                       "    push.l.v i\n    ret.v\n"
                       "}\n"
                       // Inner operations on locals and arguments, and a result pushed and returned.
                       "code vtl_Script_chain arguments=3 locals=3 {\n"
                       "    push.v argscope.0\n    pop.v.v local.a\n"                                              // 0-1
                       "    push.v argscope.1\n    pop.v.v local.b\n"                                              // 2-3
                       "    push.v argscope.2\n    pop.v.v local.c\n"                                              // 4-5
                       "    push.l.v a\n    push.l.v b\n    sub.v.v\n    push.l.v c\n    mul.v.v\n    pop.v.v local.a\n" // 6-11
                       "    push.l.v a\n    push.l.v b\n    push.l.v c\n    mul.v.v\n    add.v.v\n    pop.v.v local.b\n" // 12-17
                       "    push.l.v b\n    push.v argscope.0\n    add.v.v\n    push.v argscope.2\n    sub.v.v\n    ret.v\n" // 18-23
                       "}\n"
                       "code vtl_Script_chain_numbers {\n"
                       "    push.i.e 2\n    conv.i.v\n    push.i.e 3\n    conv.i.v\n    push.i.e 10\n    conv.i.v\n"
                       "    call chain 3\n    ret.v\n}\n"
                       "code vtl_Script_chain_string {\n"
                       "    push.i.e 2\n    conv.i.v\n    push.i.e 3\n    conv.i.v\n    push.s \"x\"\n    conv.s.v\n"
                       "    call chain 3\n    ret.v\n}\n"
                       "code vtl_Script_chain_last_string {\n"
                       "    push.s \"x\"\n    conv.s.v\n    push.i.e 3\n    conv.i.v\n    push.i.e 10\n    conv.i.v\n"
                       "    call chain 3\n    ret.v\n}\n"
                       // A loop of steps whose store meets strings: the loop of steps stops there
                       // and the general instructions add them.
                       "code vtl_Script_concat locals=3 {\n"
                       "    push.s \"n\"\n    conv.s.v\n    pop.v.v local.t\n"
                       "    push.s \"x\"\n    conv.s.v\n    pop.v.v local.u\n"
                       "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
                       "again:\n"
                       "    push.l.v i\n    push.i.e 3\n    set.i.v lt\n    bf over\n"
                       "    push.l.v t\n    push.l.v u\n    add.v.v\n    pop.v.v local.t\n"
                       "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n"
                       "    b again\n"
                       "over:\n"
                       "    push.l.v t\n    ret.v\n"
                       "}\n"
                       "code vtl_Script_numbers {\n"
                       "    push.i.e 9\n    conv.i.v\n    push.i.e 5\n    conv.i.v\n    call mix 2\n    ret.v\n}\n"
                       "code vtl_Script_greater {\n"
                       "    push.i.e 1\n    conv.i.v\n    push.i.e 5\n    conv.i.v\n    call mix 2\n    ret.v\n}\n"
                       "code vtl_Script_fraction {\n"
                       "    push.i.e 3\n    conv.i.v\n    push.d 2.5\n    conv.d.v\n    call mix 2\n    ret.v\n}\n"
                       "code vtl_Script_strings {\n"
                       "    push.s \"ab\"\n    conv.s.v\n    push.s \"cd\"\n    conv.s.v\n    call mix 2\n    ret.v\n}\n"
                       "code vtl_Script_int64s {\n"
                       "    push.i.e 9\n    conv.i.v\n    push.i.e 5\n    conv.i.v\n    call int64 1\n"
                       "    call mix 2\n    ret.v\n}\n"
                       "code vtl_Script_bools {\n"
                       "    push.i.e 9\n    conv.i.v\n    push.i.e 1\n    conv.i.v\n    call bool 1\n"
                       "    call mix 2\n    ret.v\n}\n"
                       "code vtl_Script_undefined {\n"
                       "    push.i.e 9\n    conv.i.v\n    call test_record 0\n    call mix 2\n    ret.v\n}\n"
                       "code vtl_Script_one {\n    push.i.e 5\n    conv.i.v\n    call mix 1\n    ret.v\n}\n"
                       "scripts {\n count vtl_Script_count\n mix vtl_Script_mix\n plain vtl_Script_plain\n"
                       " numbers vtl_Script_numbers\n greater vtl_Script_greater\n fraction vtl_Script_fraction\n"
                       " strings vtl_Script_strings\n int64s vtl_Script_int64s\n bools vtl_Script_bools\n"
                       " undefined vtl_Script_undefined\n one vtl_Script_one\n shapes vtl_Script_shapes\n"
                       " shapes_even vtl_Script_shapes_even\n shapes_odd vtl_Script_shapes_odd\n"
                       " shapes_string vtl_Script_shapes_string\n count_object vtl_Script_count_object\n"
                       " unset_object vtl_Script_unset_object\n chain vtl_Script_chain\n"
                       " chain_numbers vtl_Script_chain_numbers\n chain_string vtl_Script_chain_string\n"
                       " chain_last_string vtl_Script_chain_last_string\n concat vtl_Script_concat\n}\n";

std::string Operand(uint8_t source, int32_t number, double constant) {
    if (source == STEP_SOURCE_LOCAL) return "l" + std::to_string(number);
    if (source == STEP_SOURCE_ARGUMENT) return "a" + std::to_string(number);
    char text[32];
    std::snprintf(text, sizeof text, "%g", constant);
    return text;
}

std::string StepText(const VMRegisterStep& step) {
    static const char* const kOperators[] = {"+", "-", "*", "%"};
    std::string left = Operand(step.leftSource, step.left, 0);
    std::string right = Operand(step.rightSource, step.right, step.constant);
    if (step.shape != STEP_SHAPE_PLAIN) {
        std::string& inner = step.shape == STEP_SHAPE_INNER_LEFT ? left : right;
        inner = "(" + inner + " " + kOperators[step.innerForm - FAST_ADD] + " " +
                Operand(step.innerSource, step.inner, step.innerConstant) + ")";
    }
    if (step.pushes) return "push " + left + " " + kOperators[step.form - FAST_ADD] + " " + right;
    if (step.form == FAST_SET) {
        static const char* const kComparisons[] = {"?", "<", "<=", "==", "!=", ">=", ">"};
        return left + " " + kComparisons[VM_Subcode(step.operation)] + " " + right +
               (step.branchWhenTrue ? " bt #" : " bf #") + std::to_string(step.targetIndex);
    }
    return "l" + std::to_string(step.destination) + " = " + left + " " + kOperators[step.form - FAST_ADD] + " " + right +
           (step.jumps ? " b #" + std::to_string(step.jumpIndex) : "");
}

// The steps of the code's bytecode, "index: step" for each instruction that starts one; the
// target of each branch step must be the instruction at its byte offset, and each step must span
// its run's bytes.
Texts StepsOf(CCode* code) {
    VMBuffer* buffer = code->m_bytecode;
    EXPECT_TRUE(VM_PredecodeBuffer(buffer));
    const VMRegisterStep* steps = VM_RegisterSteps(buffer->m_data);
    EXPECT_EQ(steps, buffer->m_registerSteps);
    Texts texts;
    if (steps == nullptr) return texts;
    for (int32_t word = 0; word < buffer->m_size / 4; ++word) {
        const int32_t index = buffer->m_wordMap[word];
        if (index < 0) continue;
        const uint8_t form = buffer->m_fastOps[index];
        if (!VM_IsStepForm(form)) continue;
        const VMRegisterStep& step = steps[index];
        // (" loop": the step leads into two more of locals and constants, which run in their own loop;
        // " count": a loop's count step, which takes the test it leads to with it.)
        texts.push_back(std::to_string(index) + ": " + StepText(step) + (form == FAST_STEP_CHAIN ? " loop" : "") +
                        (VM_IsCountStep(step) ? " count" : ""));
        EXPECT_EQ(step.span, (step.shape == STEP_SHAPE_PLAIN ? 4 : 6) - (step.pushes ? 1 : 0));
        const int32_t after = word * 4 + step.length;
        EXPECT_TRUE(after == buffer->m_size || buffer->m_wordMap[after / 4] == index + step.span) << texts.back();
        if (step.form == FAST_SET && step.targetPc < buffer->m_size) {
            EXPECT_EQ(buffer->m_wordMap[step.targetPc / 4], step.targetIndex) << texts.back();
        }
        // The loop of steps of locals and constants moves by the byte offsets a step keeps, not
        // by its index: they must name the step after its run and the one its branch leads to.
        if (step.slotCode != 0) {
            const auto at = [](int32_t stepIndex) { return stepIndex * static_cast<int32_t>(sizeof(VMRegisterStep)); };
            EXPECT_EQ(static_cast<int32_t>(step.nextAt), at(index + step.span)) << texts.back();
            EXPECT_EQ(step.branchAt, at(step.jumps ? step.jumpIndex : step.targetIndex)) << texts.back();
        }
    }
    return texts;
}

class RegisterSteps : public ::testing::Test {
protected:
    RegisterSteps() : m_package(kSource) {}
    void SetUp() override { ASSERT_TRUE(m_package.Loaded()) << m_package.Errors(); }
    void TearDown() override {
        Breakpoints_RestoreOriginals();
        Breakpoints_Reset();
        VM_SetWordLoop(false);
    }
    LoadedPackage m_package;
};

TEST_F(RegisterSteps, SmallCodesAndTheirSteps) {
    struct Case {
        const char* script;
        Texts steps;
    };
    const Case cases[] = {
        // (The store at 14 takes the "b" after it: the loop's increment leads back to its test.)
        {"count", {"6: l0 < 100 bf #19 loop", "10: l1 = l1 + l0 loop", "14: l0 = l0 + 1 b #6 loop count"}},
        {"mix",
         {"4: l2 = l0 + l1 loop", "8: l2 = l2 * 3 loop", "12: l0 < l1 bt #22", "16: l2 = l2 - 7", "22: l2 = a0 % 100000",
          "26: l2 = l2 - a1", "30: a1 >= 2 bt #38"}},
        // (The remainder by the constant 0 at 34 stays the handler's, which reports it.)
        {"shapes",
         {"4: l2 = (l0 % 3) + 1", "10: l2 = l2 + (l1 * 2)", "16: (a0 % 2) == 0 bf #24", "24: l2 < (l0 * 10) bt #32"}},
        {"plain", {}},
        // (13 is where a branch landing inside the run at 12 would find a step of its own.)
        {"chain",
         {"6: l0 = (l0 - l1) * l2", "12: l1 = l0 + (l1 * l2)", "13: push l1 * l2", "18: push (l1 + a0) - a2"}},
        {"numbers", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(StepsOf(m_package.ScriptCode(c.script)), c.steps);
    }
}

// Each driver's outcome through the steps, then through the handlers alone (the debug loop runs
// no fast forms): they must agree, numbers or not.
TEST_F(RegisterSteps, OperandsOfEveryKindGiveWhatTheHandlersGive) {
    struct Case {
        const char* script;
        const char* result; // where the steps take the operands as they are: the sum worked by hand
    };
    // Arguments go first on top: mix(5, 9) of "numbers" runs (5 + 9) * 3, 5 < 9, 5 % 100000 - 9;
    // mix(5, 1) of "greater" (5 + 1) * 3 - 7; mix(2.5, 3) of "fraction" 2.5 % 100000 - 3.
    const Case cases[] = {{"count", "number 4950"},    {"numbers", "number -4"}, {"greater", "number 11"},
                          {"fraction", "number -0.5"}, {"strings", nullptr},     {"int64s", nullptr},
                          {"bools", nullptr},          {"undefined", nullptr},   {"one", nullptr},
                          // shapes(4, 5): (4 % 3) + 1 = 2, 2 + 5 * 2 = 12, 4 even; shapes(7, 1):
                          // (7 % 3) + 1 = 2, 2 + 1 * 2 = 4, 7 odd and 4 < 70: a.
                          {"shapes_even", "number 12"}, {"shapes_odd", "number 7"},
                          {"shapes_string", nullptr},
                          // The locals in the locals object: its members are the steps' operands.
                          {"count_object", "number 4950"}, {"unset_object", nullptr},
                          // chain(10, 3, 2): a = (10 - 3) * 2 = 14, b = 14 + 3 * 2 = 20, (20 + 10) - 2.
                          // A string on either side fails where the handlers fail, with their text.
                          {"chain_numbers", "number 28"}, {"chain_string", nullptr},
                          {"chain_last_string", nullptr}, {"concat", "string nxxx"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string stepped = FastOutcome(m_package, c.script);
        if (c.result != nullptr) {
            EXPECT_EQ(stepped, c.result);
        }
    }
}

// A store step that takes the loop's "b" counts it as the branch would, and leaves the branch
// that pumps the window messages to it: the count of branches run is the handlers' (each round
// of count runs its test's "bf" and the "b" back; the last test leaves).
TEST_F(RegisterSteps, AStepTakingTheBranchAfterItCountsItAsTheBranchWould) {
    for (const bool handlers : {false, true}) {
        SCOPED_TRACE(handlers ? "handlers" : "steps");
        VM_SetWordLoop(handlers);
        // From just below the pump's turn, so that one round's "b" is the pump's.
        g_VM.BranchCounter = 0xFFF - 7;
        const uint32_t before = g_VM.BranchCounter;
        EXPECT_EQ(ScriptOutcome(m_package, "count"), "number 4950");
        EXPECT_EQ(g_VM.BranchCounter - before, 201u);
        VM_SetWordLoop(false);
    }
}

// An armed breakpoint inside a run takes its step away until it goes; the code runs alike.
TEST_F(RegisterSteps, ABreakpointInsideARunTakesItsStepAway) {
    CCode* code = m_package.ScriptCode("count");
    const Texts steps = StepsOf(code);
    uint8_t* bytes = code->m_bytecode->m_data;
    int32_t addAt = -1; // the "add.v.v" of the run at 10
    for (int32_t word = 0; word < code->m_bytecode->m_size / 4; ++word) {
        if (code->m_bytecode->m_wordMap[word] == 12) addAt = word * 4;
    }
    ASSERT_GE(addAt, 0);
    BreakpointsSuspended = false;
    ASSERT_TRUE(Breakpoint_Set(bytes + addAt, 0, nullptr));
    Breakpoints_Arm();
    EXPECT_EQ(StepsOf(code), (Texts{"6: l0 < 100 bf #19", "14: l0 = l0 + 1 b #6 count"}));
    EXPECT_EQ(ScriptOutcome(m_package, "count"), "number 4950") << "the fast loop runs the breakpoint's handler";
    Breakpoints_RestoreOriginals();
    Breakpoints_Reset();
    EXPECT_EQ(StepsOf(code), steps);
    // The steps chosen again run the loop in the loop of steps, where each moves on by what its
    // new choice left in it, as they did before the breakpoint.
    EXPECT_EQ(FastOutcomeFromEveryPumpTurn(m_package, "count"), "number 4950");
}

} // namespace
