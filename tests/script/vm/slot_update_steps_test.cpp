#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/calls/code_entry.h"
#include "script/values/ref_array.h"
#include "script/vm/breakpoints.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/debug_step.h"
#include "script/vm/register_steps.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_fast_ops.h"
#include "support/vm_fixture.h"

// The updates of an element ("a[i] += v") and of a struct's member ("p.x = p.x + 1") whose
// operands are locals the call's slots hold or constants run in the loop of steps of locals and
// constants, with the loop's test and count: a loop of them never goes back to the fast loop.
// Where an operand is not what the loop's code takes (an element or a value that is no number, a remainder by
// zero, an index past the end, an array shared under copy-on-write, a local holding no struct, a
// member missing or no number), the loop stops at the update and the stack code runs it, with what
// the handlers alone give.

namespace slot_update_steps_test {

struct Case {
    const char* name;
    std::string code;     // the body's code
    const char* result;   // worked by hand where the steps take it; null: the handlers' outcome
    int32_t updates;      // the update steps of the body
    int32_t inLoop;       // those the loop of steps runs
};

// a = [0, 1, ..., 39], v = 3, then `setup`, three rounds of `body` for i from 0 to limit - 1, and
// the result: by default a[39] + a[7] * 1000 + a[20] * 1000000.
std::string ElementLoop(const std::string& setup, const std::string& body, int limit = 40,
                        const std::string& result = "    push.i.e 39\n    push.v local.a index\n"
                                                    "    push.i.e 7\n    push.v local.a index\n"
                                                    "    push.i 1000\n    mul.i.v\n    add.v.v\n"
                                                    "    push.i.e 20\n    push.v local.a index\n"
                                                    "    push.i 1000000\n    mul.i.v\n    add.v.v\n",
                        const std::string& before = "") {
    return before +
           "    call @@NewVTLArray@@ 0\n    pop.v.v local.a\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
           "fill:\n    push.l.v i\n    push.i.e 40\n    set.i.v lt\n    bf filled\n"
           "    push.l.v i\n    push.l.v i\n    conv.v.i\n    pop.v.v local.a index\n"
           "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b fill\n"
           "filled:\n    push.i.e 3\n    conv.i.v\n    pop.v.v local.v\n" +
           setup +
           "    push.i.e 0\n    conv.i.v\n    pop.v.v local.r\n"
           "rounds:\n    push.l.v r\n    push.i.e 3\n    set.i.v lt\n    bf summed\n"
           "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
           "update:\n    push.l.v i\n    push.i " +
           std::to_string(limit) + "\n    set.i.v lt\n    bf updated\n" + body +
           "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b update\n"
           "updated:\n    push.l.v r\n    push.i.e 1\n    add.i.v\n    pop.v.v local.r\n    b rounds\n"
           "summed:\n" +
           result + "    ret.v\n";
}

// a[i] op= value, as the compiler writes a compound assignment; a[i] = a[i] op value.
std::string Compound(const char* value, const char* operation) {
    return std::string("    push.l.v i\n    conv.v.i\n    dup.i 0\n    push.v local.a index\n    ") + value + "\n    " +
           operation + "\n    pop.i.v local.a index\n";
}
std::string Spelled(const char* value, const char* operation) {
    return std::string("    push.l.v i\n    conv.v.i\n    push.v local.a index\n    ") + value + "\n    " + operation +
           "\n    push.l.v i\n    conv.v.i\n    pop.v.v local.a index\n";
}

// {x: first, y: second} into a local (each a push of a variable).
std::string NewPoint(const char* local, const char* first, const char* second) {
    return std::string("    ") + second + "\n    push.s \"y\"\n    conv.s.v\n    " + first +
           "\n    push.s \"x\"\n    conv.s.v\n    call @@NewObject@@ 4\n    pop.v.v local." + local + "\n";
}
const char* const kZero = "push.i.e 0\n    conv.i.v";

// L.M = L.M op value; L.M = L.M op L2.M2.
std::string Member(const char* local, const char* member, const char* value, const char* operation) {
    return std::string("    push.l.v ") + local + "\n    push.v target." + member + "\n    " + value + "\n    " +
           operation + "\n    push.l.v " + local + "\n    pop.v.v target." + member + "\n";
}
std::string MemberByMember(const char* local, const char* member, const char* other, const char* otherMember,
                           const char* operation) {
    return std::string("    push.l.v ") + local + "\n    push.v target." + member + "\n    push.l.v " + other +
           "\n    push.v target." + otherMember + "\n    " + operation + "\n    push.l.v " + local +
           "\n    pop.v.v target." + member + "\n";
}

// p (and q) as `setup` makes them, v = 3, twenty rounds of `body`, then p.x * 1000 + p.y (or
// `result`).
std::string MemberLoop(const std::string& setup, const std::string& body,
                       const std::string& result = "    push.l.v p\n    push.v target.x\n    push.i 1000\n"
                                                   "    mul.i.v\n    push.l.v p\n    push.v target.y\n"
                                                   "    add.v.v\n") {
    return setup +
           "    push.i.e 3\n    conv.i.v\n    pop.v.v local.v\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
           "top:\n    push.l.v i\n    push.i.e 20\n    set.i.v lt\n    bf done\n" +
           body +
           "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b top\n"
           "done:\n" +
           result + "    ret.v\n";
}
const std::string kPoint = NewPoint("p", kZero, kZero);
const std::string kGrow = Member("p", "x", "push.i.e 1", "add.i.v") + MemberByMember("p", "y", "p", "x", "add.v.v");

std::vector<Case> Cases() {
    const std::string text = "push.s \"s\"\n    conv.s.v";
    return {
        // Three rounds over a[k] = k with v = 3.
        {"element_local", ElementLoop("", Compound("push.l.v v", "add.v.v")), "number 29016048", 1, 1},
        {"element_constant", ElementLoop("", Compound("push.i.e 3", "mul.i.v")), "number 540190053", 1, 1},
        {"element_double", ElementLoop("", Spelled("push.d 0.5", "sub.d.v")), "number 18505537.5", 1, 1},
        {"element_remainder", ElementLoop("", Spelled("push.l.v v", "mod.v.v")), "number 2001000", 1, 1},
        {"element_whole_remainder", ElementLoop("", Compound("push.i.e 7", "mod.i.v")), "number 6000004", 1, 1},
        // An argument is the fast loop's to read: the update stays its step there.
        {"element_argument", ElementLoop("", Compound("push.v argscope.0", "add.v.v")), "number 26013045", 1, 0},
        {"string_element",
         ElementLoop("    push.s \"s\"\n    conv.s.v\n    push.i.e 20\n    pop.v.v local.a index\n",
                     Compound("push.l.v v", "add.v.v")),
         nullptr, 1, 1},
        // An element of no reference that is no number.
        {"undefined_element",
         ElementLoop("    call test_record 0\n    push.i.e 20\n    pop.v.v local.a index\n",
                     Spelled("push.l.v v", "add.v.v")),
         nullptr, 1, 1},
        {"string_value", ElementLoop("    " + text + "\n    pop.v.v local.v\n", Spelled("push.l.v v", "add.v.v")),
         nullptr, 1, 1},
        {"remainder_by_zero", ElementLoop("    push.i.e 0\n    conv.i.v\n    pop.v.v local.v\n",
                                          Compound("push.l.v v", "mod.v.v")),
         nullptr, 1, 1},
        {"past_the_end", ElementLoop("", Compound("push.l.v v", "add.v.v"), 41), nullptr, 1, 1},
        // b shares a, written by another owner: under copy-on-write a's first update copies it, and
        // b keeps 7 (else b[7] + a[7] * 1000 is 16016).
        {"shared",
         ElementLoop("    push.l.v a\n    pop.v.v local.b\n    push.i.e -6\n    setowner\n",
                     Compound("push.l.v v", "add.v.v"), 40,
                     "    push.i.e 7\n    push.v local.b index\n    push.i.e 7\n    push.v local.a index\n"
                     "    push.i 1000\n    mul.i.v\n    add.v.v\n",
                     "    push.i.e -5\n    setowner\n"),
         nullptr, 1, 1},
        // Twenty rounds of p.x += 1; p.y += p.x.
        {"member_constant", MemberLoop(kPoint, kGrow), "number 20210", 2, 2},
        {"member_local", MemberLoop(kPoint, Member("p", "x", "push.l.v v", "sub.v.v") +
                                                MemberByMember("p", "y", "p", "x", "add.v.v")),
         "number -60630", 2, 2},
        {"member_doubling", MemberLoop(NewPoint("p", "push.i.e 1\n    conv.i.v", kZero),
                                       Member("p", "x", "push.i.e 2", "mul.i.v") +
                                           MemberByMember("p", "y", "p", "x", "add.v.v")),
         "number 1050673150", 2, 2},
        {"member_remainder", MemberLoop(NewPoint("p", kZero, "push.i 100\n    conv.i.v"),
                                        Member("p", "x", "push.i.e 1", "add.i.v") + Member("p", "y", "push.l.v v", "mod.v.v")),
         "number 20001", 2, 2},
        {"other_struct", MemberLoop(kPoint + NewPoint("q", "push.i.e 5\n    conv.i.v", kZero),
                                    Member("p", "x", "push.i.e 1", "add.i.v") +
                                        MemberByMember("p", "y", "q", "x", "add.v.v")),
         "number 20100", 2, 2},
        // A member written into another struct's is the fast loop's step.
        {"other_destination",
         MemberLoop(kPoint + NewPoint("q", kZero, kZero),
                    Member("p", "x", "push.i.e 1", "add.i.v") +
                        "    push.l.v p\n    push.v target.x\n    push.i.e 1\n    add.i.v\n"
                        "    push.l.v q\n    pop.v.v target.x\n",
                    "    push.l.v p\n    push.v target.x\n    push.i 1000\n    mul.i.v\n"
                    "    push.l.v q\n    push.v target.x\n    add.v.v\n"),
         "number 20021", 2, 1},
        {"string_member", MemberLoop(NewPoint("p", text.c_str(), kZero), kGrow), nullptr, 2, 2},
        {"missing_member",
         MemberLoop("    push.i.e 0\n    conv.i.v\n    push.s \"y\"\n    conv.s.v\n    call @@NewObject@@ 2\n"
                    "    pop.v.v local.p\n",
                    kGrow),
         nullptr, 2, 2},
        {"number_local", MemberLoop("    push.i.e 4\n    conv.i.v\n    pop.v.v local.p\n", kGrow), nullptr, 2, 2},
        {"other_not_struct",
         MemberLoop(kPoint + "    push.i.e 4\n    conv.i.v\n    pop.v.v local.q\n",
                    Member("p", "x", "push.i.e 1", "add.i.v") + MemberByMember("p", "y", "q", "x", "add.v.v")),
         nullptr, 2, 2},
        {"member_string_value",
         MemberLoop(kPoint + "    " + text + "\n    pop.v.v local.w\n",
                    Member("p", "x", "push.i.e 1", "add.i.v") + Member("p", "y", "push.l.v w", "add.v.v")),
         nullptr, 2, 2},
    };
}

// Each case a body of the code and a script calling it with the argument 2.
std::string Source(const std::vector<Case>& cases) {
    std::string source;
    std::string table = "scripts {\n";
    for (const Case& c : cases) {
        source += std::string("code vtl_Script_") + c.name + "_body arguments=1 locals=6 {\n" + c.code + "}\n";
        source += std::string("code vtl_Script_") + c.name + " {\n    push.i.e 2\n    conv.i.v\n    call " + c.name +
                  "_body 1\n    ret.v\n}\n";
        table += std::string(" ") + c.name + " vtl_Script_" + c.name + "\n " + c.name + "_body vtl_Script_" + c.name +
                 "_body\n";
    }
    return source + table + "}\n";
}

bool IsUpdate(uint8_t form) { return form == FAST_ELEMENT_UPDATE_STEP || form == FAST_MEMBER_STEP; }

// The indexes of the code's update steps.
std::vector<int32_t> Updates(const VMBuffer* buffer) {
    std::vector<int32_t> found;
    for (int32_t word = 0; word < buffer->m_size / 4; ++word) {
        const int32_t index = buffer->m_wordMap[word];
        if (index >= 0 && IsUpdate(buffer->m_fastOps[index])) found.push_back(index);
    }
    return found;
}

// The pc of an instruction.
int32_t PcOf(const VMBuffer* buffer, int32_t index) {
    for (int32_t word = 0; word < buffer->m_size / 4; ++word) {
        if (buffer->m_wordMap[word] == index) return word * 4;
    }
    return -1;
}

class SlotUpdateSteps : public ::testing::Test {
protected:
    SlotUpdateSteps() : m_cases(Cases()), m_package(Source(m_cases)) {}
    void SetUp() override { ASSERT_TRUE(m_package.Loaded()) << m_package.Errors(); }
    void TearDown() override {
        Breakpoints_RestoreOriginals();
        Breakpoints_Reset();
        VM_SetWordLoop(false);
        Array_SetCopyOnWrite(false);
    }
    const VMBuffer* Body(const Case& c) {
        CCode* code = m_package.ScriptCode((std::string(c.name) + "_body").c_str());
        EXPECT_NE(code, nullptr);
        EXPECT_TRUE(VM_PredecodeBuffer(code->m_bytecode));
        return code->m_bytecode;
    }
    std::vector<Case> m_cases;
    LoadedPackage m_package;
};

// Each update of slots and constants has its code in the loop of steps, which the loop's test
// starts; one that reads an argument or writes another struct's member has none.
TEST_F(SlotUpdateSteps, UpdatesOfSlotsAloneRunInTheLoopOfSteps) {
    for (const Case& c : m_cases) {
        SCOPED_TRACE(c.name);
        const VMBuffer* buffer = Body(c);
        const std::vector<int32_t> updates = Updates(buffer);
        EXPECT_EQ(static_cast<int32_t>(updates.size()), c.updates);
        int32_t inLoop = 0;
        for (const int32_t index : updates) {
            const VMRegisterStep& step = buffer->m_registerSteps[index];
            const bool element = buffer->m_fastOps[index] == FAST_ELEMENT_UPDATE_STEP;
            const uint8_t first = element ? kSlotUpdateCode : kSlotMemberCode;
            if (step.slotCode == 0) continue;
            ++inLoop;
            EXPECT_EQ(step.slotCode, first + (step.form - FAST_ADD));
            EXPECT_EQ(step.slotForm, buffer->m_fastOps[index]);
        }
        EXPECT_EQ(inLoop, c.inLoop);
        // The loop's test, the four instructions before the first update, starts the loop of steps
        // where every update of the loop has its code there.
        if (c.inLoop == c.updates) {
            EXPECT_EQ(buffer->m_fastOps[updates.front() - 4], FAST_STEP_CHAIN);
        }
    }
}

TEST_F(SlotUpdateSteps, OperandsOfEveryKindGiveWhatTheHandlersGive) {
    for (const bool copyOnWrite : {false, true}) {
        Array_SetCopyOnWrite(copyOnWrite);
        for (const Case& c : m_cases) {
            SCOPED_TRACE(std::string(c.name) + (copyOnWrite ? " (copy on write)" : ""));
            const std::string outcome = FastOutcome(m_package, c.name);
            if (c.result != nullptr) {
                EXPECT_EQ(outcome, c.result);
            }
        }
    }
    Array_SetCopyOnWrite(false);
    EXPECT_EQ(ScriptOutcome(m_package, "shared"), "number 16016");
    Array_SetCopyOnWrite(true);
    EXPECT_EQ(ScriptOutcome(m_package, "shared"), "number 16007");
    Array_SetCopyOnWrite(false);
    for (const char* failing : {"string_element", "string_value", "remainder_by_zero", "past_the_end", "string_member",
                                "number_local", "other_not_struct", "member_string_value"}) {
        SCOPED_TRACE(failing);
        EXPECT_EQ(ScriptOutcome(m_package, failing).rfind("error: ", 0), 0u);
    }
}

// The loops count their branches as the handlers do, from just below the pump's turn too.
TEST_F(SlotUpdateSteps, ALoopOfUpdatesCountsWhatTheHandlersCount) {
    EXPECT_EQ(FastOutcomeFromEveryPumpTurn(m_package, "element_local"), "number 29016048");
    EXPECT_EQ(FastOutcomeFromEveryPumpTurn(m_package, "member_constant"), "number 20210");
}

// An armed breakpoint on any instruction of an update takes its step away (the loop of steps stops
// before it) until it goes.
TEST_F(SlotUpdateSteps, ABreakpointOnEachInstructionOfAnUpdateTakesTheStepAway) {
    for (const char* name : {"element_local", "member_constant"}) {
        SCOPED_TRACE(name);
        const Case* c = nullptr;
        for (const Case& each : m_cases) {
            if (std::string(each.name) == name) c = &each;
        }
        ASSERT_NE(c, nullptr);
        VMBuffer* buffer = const_cast<VMBuffer*>(Body(*c));
        const int32_t index = Updates(buffer).front();
        const int32_t span = buffer->m_registerSteps[index].span;
        for (int32_t at = index; at < index + span; ++at) {
            SCOPED_TRACE(at);
            const int32_t pc = PcOf(buffer, at);
            ASSERT_GE(pc, 0);
            BreakpointsSuspended = false;
            ASSERT_TRUE(Breakpoint_Set(buffer->m_data + pc, 0, nullptr));
            Breakpoints_Arm();
            EXPECT_FALSE(IsUpdate(buffer->m_fastOps[index]));
            EXPECT_EQ(ScriptOutcome(m_package, name), c->result) << "the breakpoint's handler runs";
            Breakpoints_RestoreOriginals();
            Breakpoints_Reset();
            EXPECT_TRUE(IsUpdate(buffer->m_fastOps[index]));
        }
    }
}

} // namespace slot_update_steps_test
