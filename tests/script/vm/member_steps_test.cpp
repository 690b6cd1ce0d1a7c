#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "script/calls/code_entry.h"
#include "script/script_fixture.h"
#include "script/vm/breakpoints.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/register_steps.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/debug_step.h"
#include "script/vm/vm_execute.h"
#include "script/vm/vm_fast_ops.h"
#include "support/vm_fixture.h"

// A member of the struct a local holds, updated from itself and a second operand, is one step
// over the members where they live; every operand of another kind, a struct that is not one and a
// destination that holds a reference go the stack code's way, with what the handlers alone give.

namespace member_steps_test {

using Texts = std::vector<std::string>;

// {x: <first>, y: <second>} into a local.
std::string NewPoint(const char* local, const char* first, const char* second) {
    return std::string("    ") + second + "    push.s \"y\"\n    conv.s.v\n    " + first +
           "    push.s \"x\"\n    conv.s.v\n    call @@NewObject@@ 4\n    pop.v.v local." + local + "\n";
}

const std::string kArgument0 = "push.v argscope.0\n";
const std::string kArgument1 = "push.v argscope.1\n";
const std::string kZero = "push.i.e 0\n    conv.i.v\n";
const std::string kText = "push.s \"text\"\n    conv.s.v\n";

// members(a, b): p = {x: a, y: b}, q = {x: 0, y: "text"}, i = 3, then one update of each shape:
//   p.x = p.x + 1; p.y = p.y + p.x; p.y = p.y * i; p.x = p.x - b; p.y = p.y % 7;
//   q.x = p.y + 2; q.y = p.x + 1   (q.y held a string: the stack code's way)
// and returns q.x * 100 + q.y.
const std::string kSource =
    "code vtl_Script_members arguments=2 locals=3 {\n" + NewPoint("p", kArgument0.c_str(), kArgument1.c_str()) + // 0-7
    NewPoint("q", kZero.c_str(), kText.c_str()) +                                                               // 8-17
    "    push.i.e 3\n    conv.i.v\n    pop.v.v local.i\n"                                                        // 18-20
    "    push.l.v p\n    push.v target.x\n    push.i.e 1\n    add.i.v\n    push.l.v p\n    pop.v.v target.x\n"  // 21-26
    "    push.l.v p\n    push.v target.y\n    push.l.v p\n    push.v target.x\n    add.v.v\n"                    // 27-31
    "    push.l.v p\n    pop.v.v target.y\n"                                                                     // 32-33
    "    push.l.v p\n    push.v target.y\n    push.l.v i\n    mul.v.v\n    push.l.v p\n    pop.v.v target.y\n"  // 34-39
    "    push.l.v p\n    push.v target.x\n    push.v argscope.1\n    sub.v.v\n    push.l.v p\n    pop.v.v target.x\n" // 40-45
    "    push.l.v p\n    push.v target.y\n    push.i.e 7\n    mod.i.v\n    push.l.v p\n    pop.v.v target.y\n"  // 46-51
    "    push.l.v p\n    push.v target.y\n    push.i.e 2\n    add.i.v\n    push.l.v q\n    pop.v.v target.x\n"  // 52-57
    "    push.l.v p\n    push.v target.x\n    push.i.e 1\n    add.i.v\n    push.l.v q\n    pop.v.v target.y\n"  // 58-63
    "    push.l.v q\n    push.v target.x\n    push.i 100\n    mul.i.v\n    push.l.v q\n    push.v target.y\n"
    "    add.v.v\n    ret.v\n"
    "}\n"
    // A loop of updates: p.x and p.y of ten rounds of p.x = p.x + 1; p.y = p.y + p.x.
    "code vtl_Script_loop locals=2 {\n" +
    NewPoint("p", kZero.c_str(), kZero.c_str()) + // 0-9
    "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n" // 10-12
    "top:\n"
    "    push.l.v i\n    push.i.e 10\n    set.i.v lt\n    bf done\n" // 13-16
    "    push.l.v p\n    push.v target.x\n    push.i.e 1\n    add.i.v\n    push.l.v p\n    pop.v.v target.x\n" // 17-22
    "    push.l.v p\n    push.v target.y\n    push.l.v p\n    push.v target.x\n    add.v.v\n"                   // 23-27
    "    push.l.v p\n    pop.v.v target.y\n"                                                                    // 28-29
    "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b top\n"
    "done:\n"
    "    push.l.v p\n    push.v target.x\n    push.i 1000\n    mul.i.v\n    push.l.v p\n    push.v target.y\n"
    "    add.v.v\n    ret.v\n"
    "}\n"
    // The same update with the locals in the locals object (an element write moved them there).
    "code vtl_Script_object_locals locals=2 {\n"
    "    push.i.e 7\n    conv.i.v\n    push.i.e 0\n    pop.v.v local.a index\n" +
    NewPoint("p", kZero.c_str(), kZero.c_str()) +
    "    push.l.v p\n    push.v target.x\n    push.i.e 5\n    add.i.v\n    push.l.v p\n    pop.v.v target.x\n"
    "    push.l.v p\n    push.v target.x\n    ret.v\n"
    "}\n"
    // No struct: a number, a struct without the member, and no local at all.
    "code vtl_Script_number_local locals=1 {\n"
    "    push.i.e 4\n    conv.i.v\n    pop.v.v local.p\n"
    "    push.l.v p\n    push.v target.x\n    push.i.e 1\n    add.i.v\n    push.l.v p\n    pop.v.v target.x\n"
    "    push.l.v p\n    ret.v\n"
    "}\n"
    "code vtl_Script_missing_member locals=1 {\n" +
    NewPoint("p", kZero.c_str(), kZero.c_str()) +
    "    push.l.v p\n    push.v target.z\n    push.i.e 1\n    add.i.v\n    push.l.v p\n    pop.v.v target.z\n"
    "    push.l.v p\n    push.v target.z\n    ret.v\n"
    "}\n"
    "code vtl_Script_unset_local locals=1 {\n"
    "    push.l.v p\n    push.v target.x\n    push.i.e 1\n    add.i.v\n    push.l.v p\n    pop.v.v target.x\n"
    "    push.i.e 0\n    conv.i.v\n    ret.v\n"
    "}\n"
    // A remainder by the constant 0 is the handler's every time: no step.
    "code vtl_Script_by_zero locals=1 {\n" +
    NewPoint("p", kZero.c_str(), kZero.c_str()) +
    "    push.l.v p\n    push.v target.x\n    push.i.e 0\n    mod.i.v\n    push.l.v p\n    pop.v.v target.x\n"
    "    push.l.v p\n    push.v target.x\n    ret.v\n"
    "}\n"
    "code vtl_Script_numbers {\n    push.i.e 9\n    conv.i.v\n    push.i.e 5\n    conv.i.v\n    call members 2\n"
    "    ret.v\n}\n"
    "code vtl_Script_fraction {\n    push.i.e 9\n    conv.i.v\n    push.d 2.5\n    conv.d.v\n    call members 2\n"
    "    ret.v\n}\n"
    "code vtl_Script_string_first {\n    push.i.e 9\n    conv.i.v\n    push.s \"a\"\n    conv.s.v\n"
    "    call members 2\n    ret.v\n}\n"
    "code vtl_Script_string_second {\n    push.s \"b\"\n    conv.s.v\n    push.i.e 5\n    conv.i.v\n"
    "    call members 2\n    ret.v\n}\n"
    "code vtl_Script_int64s {\n    push.i.e 9\n    conv.i.v\n    push.i.e 5\n    conv.i.v\n    call int64 1\n"
    "    call members 2\n    ret.v\n}\n"
    "code vtl_Script_bools {\n    push.i.e 9\n    conv.i.v\n    push.i.e 1\n    conv.i.v\n    call bool 1\n"
    "    call members 2\n    ret.v\n}\n"
    "code vtl_Script_undefined {\n    push.i.e 9\n    conv.i.v\n    call test_record 0\n    call members 2\n"
    "    ret.v\n}\n"
    // elements(v): a = [0, 1, 2, 3, 4] by a[i] = i, s = v + a[0] + ... + a[4], a[5] = v, s = s * a[5].
    "code vtl_Script_elements arguments=1 locals=3 {\n"
    "    call @@NewVTLArray@@ 0\n    pop.v.v local.a\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n" // 0-4
    "fill:\n"
    "    push.l.v i\n    push.i.e 5\n    set.i.v lt\n    bf filled\n"                                  // 5-8
    "    push.l.v i\n    push.l.v i\n    conv.v.i\n    pop.v.v local.a index\n"                       // 9-12
    "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b fill\n"                  // 13-17
    "filled:\n"
    "    push.v argscope.0\n    pop.v.v local.s\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n" // 18-22
    "sum:\n"
    "    push.l.v i\n    push.i.e 5\n    set.i.v lt\n    bf summed\n"                                  // 23-26
    "    push.l.v s\n    push.l.v i\n    conv.v.i\n    push.v local.a index\n    add.v.v\n"            // 27-31
    "    pop.v.v local.s\n"                                                                           // 32
    "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b sum\n"                   // 33-37
    "summed:\n"
    "    push.v argscope.0\n    push.l.v i\n    conv.v.i\n    pop.v.v local.a index\n"                 // 38-41
    "    push.l.v s\n    push.l.v i\n    conv.v.i\n    push.v local.a index\n    mul.v.v\n"            // 42-46
    "    pop.v.v local.s\n    push.l.v s\n    ret.v\n"                                                // 47-49
    "}\n"
    "code vtl_Script_element_numbers {\n    push.i.e 10\n    conv.i.v\n    call elements 1\n    ret.v\n}\n"
    "code vtl_Script_element_fraction {\n    push.d 2.5\n    conv.d.v\n    call elements 1\n    ret.v\n}\n"
    "code vtl_Script_element_string {\n    push.s \"x\"\n    conv.s.v\n    call elements 1\n    ret.v\n}\n"
    // The sum with the locals in the locals object (an element write by a constant index moved
    // them there); a read past the end; an element holding a string; a local holding no array.
    "code vtl_Script_object_elements locals=3 {\n"
    "    push.i.e 7\n    conv.i.v\n    push.i.e 0\n    pop.v.v local.a index\n"
    "    push.i.e 2\n    conv.i.v\n    pop.v.v local.s\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
    "    push.l.v s\n    push.l.v i\n    conv.v.i\n    push.v local.a index\n    add.v.v\n    pop.v.v local.s\n"
    "    push.l.v s\n    push.l.v i\n    conv.v.i\n    pop.v.v local.a index\n"
    "    push.l.v s\n    push.l.v i\n    conv.v.i\n    push.v local.a index\n    sub.v.v\n    pop.v.v local.s\n"
    "    push.l.v s\n    ret.v\n"
    "}\n"
    "code vtl_Script_past_the_end locals=3 {\n"
    "    push.i.e 7\n    conv.i.v\n    push.i.e 0\n    pop.v.v local.a index\n"
    "    push.i.e 2\n    conv.i.v\n    pop.v.v local.s\n    push.i.e 3\n    conv.i.v\n    pop.v.v local.i\n"
    "    push.l.v s\n    push.l.v i\n    conv.v.i\n    push.v local.a index\n    add.v.v\n    pop.v.v local.s\n"
    "    push.l.v s\n    ret.v\n"
    "}\n"
    "code vtl_Script_string_element locals=3 {\n"
    "    call @@NewVTLArray@@ 0\n    pop.v.v local.a\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
    "    push.s \"t\"\n    conv.s.v\n    pop.v.v local.s\n"
    "    push.l.v s\n    push.l.v i\n    conv.v.i\n    pop.v.v local.a index\n"
    "    push.l.v s\n    push.l.v i\n    conv.v.i\n    push.v local.a index\n    add.v.v\n    pop.v.v local.s\n"
    "    push.l.v s\n    ret.v\n"
    "}\n"
    "code vtl_Script_not_an_array locals=3 {\n"
    "    push.i.e 4\n    conv.i.v\n    pop.v.v local.a\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
    "    push.l.v i\n    pop.v.v local.s\n"
    "    push.l.v s\n    push.l.v i\n    conv.v.i\n    push.v local.a index\n    add.v.v\n    pop.v.v local.s\n"
    "    push.l.v s\n    ret.v\n"
    "}\n"
    "scripts {\n members vtl_Script_members\n loop vtl_Script_loop\n object_locals vtl_Script_object_locals\n"
    " number_local vtl_Script_number_local\n missing_member vtl_Script_missing_member\n"
    " unset_local vtl_Script_unset_local\n by_zero vtl_Script_by_zero\n numbers vtl_Script_numbers\n"
    " fraction vtl_Script_fraction\n string_first vtl_Script_string_first\n"
    " string_second vtl_Script_string_second\n int64s vtl_Script_int64s\n bools vtl_Script_bools\n"
    " undefined vtl_Script_undefined\n elements vtl_Script_elements\n element_numbers vtl_Script_element_numbers\n"
    " element_fraction vtl_Script_element_fraction\n element_string vtl_Script_element_string\n"
    " object_elements vtl_Script_object_elements\n past_the_end vtl_Script_past_the_end\n"
    " string_element vtl_Script_string_element\n not_an_array vtl_Script_not_an_array\n}\n";

std::string RightText(const VMRegisterStep& step, const VMBuffer* buffer, int32_t pc) {
    if (step.rightSource == STEP_SOURCE_MEMBER) {
        return "member #" + std::to_string(buffer->m_wordMap[(pc + step.right) / 4]);
    }
    if (step.rightSource == STEP_SOURCE_LOCAL) return "l" + std::to_string(step.right);
    if (step.rightSource == STEP_SOURCE_ARGUMENT) return "a" + std::to_string(step.right);
    char text[32];
    std::snprintf(text, sizeof text, "%g", step.constant);
    return text;
}

const char* const kStepOperators[] = {"+", "-", "*", "%"};

// The steps of the code whose form `wanted` accepts, each described by `describe(index, step, pc)`;
// each must span its run's bytes.
template <typename Wanted, typename Describe>
Texts StepsOf(CCode* code, Wanted wanted, Describe describe) {
    VMBuffer* buffer = code->m_bytecode;
    EXPECT_TRUE(VM_PredecodeBuffer(buffer));
    const VMRegisterStep* steps = buffer->m_registerSteps;
    Texts texts;
    if (steps == nullptr) return texts;
    for (int32_t word = 0; word < buffer->m_size / 4; ++word) {
        const int32_t index = buffer->m_wordMap[word];
        if (index < 0 || !wanted(buffer->m_fastOps[index], steps[index])) continue;
        const VMRegisterStep& step = steps[index];
        texts.push_back(describe(index, step, word * 4));
        const int32_t after = word * 4 + step.length;
        EXPECT_TRUE(after == buffer->m_size || buffer->m_wordMap[after / 4] == index + step.span) << texts.back();
    }
    return texts;
}

// The member steps of the code, "index: destination = member op operand": "m" the member the
// run reads first, "#n" the member the store at instruction n names where it is another.
Texts MemberStepsOf(CCode* code) {
    const VMBuffer* buffer = code->m_bytecode;
    return StepsOf(code, [](uint8_t form, const VMRegisterStep&) { return form == FAST_MEMBER_STEP; },
                   [buffer](int32_t index, const VMRegisterStep& step, int32_t pc) {
                       const std::string destination =
                           step.destinationAt == 0 ? "m"
                                                   : "#" + std::to_string(buffer->m_wordMap[(pc + step.destinationAt) / 4]);
                       std::string text = std::to_string(index) + ": " + destination + " = m " +
                                          kStepOperators[step.form - FAST_ADD] + " " + RightText(step, buffer, pc);
                       EXPECT_EQ(step.fallback, FAST_LOCAL_MEMBER_PUSH);
                       EXPECT_EQ(step.span, step.rightSource == STEP_SOURCE_MEMBER ? 7 : 6) << text;
                       return text;
                   });
}

class MemberSteps : public ::testing::Test {
protected:
    MemberSteps() : m_package(kSource) {}
    void SetUp() override { ASSERT_TRUE(m_package.Loaded()) << m_package.Errors(); }
    void TearDown() override {
        Breakpoints_RestoreOriginals();
        Breakpoints_Reset();
        VM_SetWordLoop(false);
    }
    // The script's outcome through the fast loop, which must be the handlers' alone (the debug
    // loop runs no fast forms).
    std::string Outcome(const char* script) { return FastOutcome(m_package, script); }
    LoadedPackage m_package;
};

// The element form of a step: its own, or the one a step starting a loop of steps keeps.
uint8_t ElementForm(uint8_t form, const VMRegisterStep& step) {
    if (form == FAST_STEP_CHAIN) form = step.slotForm;
    return form == FAST_ELEMENT_READ_STEP || form == FAST_ELEMENT_WRITE_STEP ? form : 0;
}

// The element steps of the code, "index: lC = A op a[lI]" and "index: a[lI] = V", " loop" where
// the step starts a loop of steps.
Texts ElementStepsOf(CCode* code) {
    const VMBuffer* buffer = code->m_bytecode;
    return StepsOf(
        code, [](uint8_t form, const VMRegisterStep& step) { return ElementForm(form, step) != 0; },
        [buffer](int32_t index, const VMRegisterStep& step, int32_t) {
            const std::string value = (step.leftSource == STEP_SOURCE_LOCAL ? "l" : "a") + std::to_string(step.left);
            const std::string element = "a[l" + std::to_string(step.inner) + "]";
            const std::string loop = buffer->m_fastOps[index] == FAST_STEP_CHAIN ? " loop" : "";
            std::string text;
            if (ElementForm(buffer->m_fastOps[index], step) == FAST_ELEMENT_WRITE_STEP) {
                text = std::to_string(index) + ": " + element + " = " + value + loop;
                EXPECT_EQ(step.span, 4) << text;
            } else {
                text = std::to_string(index) + ": l" + std::to_string(step.destination) + " = " + value + " " +
                       kStepOperators[step.form - FAST_ADD] + " " + element + loop;
                EXPECT_EQ(step.span, 6) << text;
            }
            // Of slots alone (the value a local), it runs in the loop of steps too.
            EXPECT_EQ(step.slotCode != 0, step.leftSource == STEP_SOURCE_LOCAL) << text;
            return text;
        });
}

TEST_F(MemberSteps, UpdatesOfAMemberAndTheirSteps) {
    struct Case {
        const char* script;
        Texts steps;
    };
    const Case cases[] = {
        {"members",
         {"21: m = m + 1", "27: m = m + member #29", "34: m = m * l2", "40: m = m - a1", "46: m = m % 7",
          "52: #56 = m + 2", "58: #62 = m + 1"}},
        {"loop", {"17: m = m + 1", "23: m = m + member #25"}},
        {"object_locals", {"14: m = m + 5"}},
        {"by_zero", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(MemberStepsOf(m_package.ScriptCode(c.script)), c.steps);
    }
}

TEST_F(MemberSteps, OperandsOfEveryKindGiveWhatTheHandlersGive) {
    struct Case {
        const char* script;
        const char* result; // where the steps take the operands as they are: worked by hand
    };
    // members(5, 9): p.x 6, p.y 15, 45, p.x -3, p.y 3, q.x 5, q.y -2: 498. members(2.5, 9): p.x 3.5,
    // p.y 12.5, 37.5, p.x -5.5, p.y 2.5, q.x 4.5, q.y -4.5: 445.5. loop: p.x 10, p.y 55.
    const Case cases[] = {
        {"numbers", "number 498"},   {"fraction", "number 445.5"},  {"string_first", nullptr},
        {"string_second", nullptr},  {"int64s", nullptr},           {"bools", nullptr},
        {"undefined", nullptr},      {"loop", "number 10055"},      {"object_locals", "number 5"},
        {"number_local", nullptr},   {"missing_member", nullptr},   {"unset_local", nullptr},
        {"by_zero", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string outcome = Outcome(c.script);
        if (c.result != nullptr) {
            EXPECT_EQ(outcome, c.result);
        }
    }
    // A string operand fails where the handlers fail, with their text.
    EXPECT_NE(Outcome("string_first").find("error: "), std::string::npos);
}

TEST_F(MemberSteps, ElementReadsAndWritesAndTheirSteps) {
    struct Case {
        const char* script;
        Texts steps;
    };
    // (The write at 38 stores the argument, appending a sixth element; the fill and the sum run in
    // the loop of steps, as do the three element steps in a row of object_elements.)
    const Case cases[] = {
        {"elements", {"9: a[l1] = l1 loop", "27: l2 = l2 + a[l1] loop", "38: a[l1] = a0", "42: l2 = l2 * a[l1]"}},
        {"object_elements", {"10: l1 = l1 + a[l2] loop", "16: a[l2] = l1", "20: l1 = l1 - a[l2]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(ElementStepsOf(m_package.ScriptCode(c.script)), c.steps);
    }
}

TEST_F(MemberSteps, ElementsOfEveryKindGiveWhatTheHandlersGive) {
    struct Case {
        const char* script;
        const char* result; // where the steps take the operands as they are: worked by hand
    };
    // elements(10): s = 10 + 0 + 1 + 2 + 3 + 4 = 20, a[5] = 10, 200; elements(2.5): 12.5 * 2.5.
    // object_elements: s = 2 + 7 = 9, a[0] = 9, s = 9 - 9.
    const Case cases[] = {
        {"element_numbers", "number 200"}, {"element_fraction", "number 31.25"}, {"element_string", nullptr},
        {"object_elements", "number 0"},   {"past_the_end", nullptr},           {"string_element", nullptr},
        {"not_an_array", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string outcome = Outcome(c.script);
        if (c.result != nullptr) {
            EXPECT_EQ(outcome, c.result);
        }
    }
}

// An armed breakpoint inside a run takes its step away until it goes; the code runs alike.
TEST_F(MemberSteps, ABreakpointInsideARunTakesItsStepAway) {
    CCode* code = m_package.ScriptCode("loop");
    const Texts steps = MemberStepsOf(code);
    uint8_t* bytes = code->m_bytecode->m_data;
    int32_t addAt = -1; // the "add.i.v" of the run at 17
    for (int32_t word = 0; word < code->m_bytecode->m_size / 4; ++word) {
        if (code->m_bytecode->m_wordMap[word] == 20) addAt = word * 4;
    }
    ASSERT_GE(addAt, 0);
    BreakpointsSuspended = false;
    ASSERT_TRUE(Breakpoint_Set(bytes + addAt, 0, nullptr));
    Breakpoints_Arm();
    EXPECT_EQ(MemberStepsOf(code), (Texts{"23: m = m + member #25"}));
    EXPECT_EQ(ScriptOutcome(m_package, "loop"), "number 10055") << "the fast loop runs the breakpoint's handler";
    Breakpoints_RestoreOriginals();
    Breakpoints_Reset();
    EXPECT_EQ(MemberStepsOf(code), steps);
}

} // namespace member_steps_test
