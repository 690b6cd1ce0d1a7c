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

// An element of the array a local holds, updated by a local, an argument or a constant with its
// index a local, is one step in either of the compiler's ways ("a[i] += v" copies the index,
// "a[i] = a[i] + v" pushes it again); every case the step does not take (an index or element of
// another kind or out of range, a value that is no number, a remainder by zero, an array shared
// under copy-on-write, a local holding no array) runs the stack code, with what the handlers
// alone give.

namespace element_update_steps_test {

// a = [5, 7, 9], i = 1 and v = 4, then `setup`, the update and `result` (by default
// a[0] + a[1] * 100 + a[2] * 10000).
const std::string kFill = "    call @@NewVTLArray@@ 0\n    pop.v.v local.a\n"
                          "    push.i.e 5\n    conv.i.v\n    push.i.e 0\n    pop.v.v local.a index\n"
                          "    push.i.e 7\n    conv.i.v\n    push.i.e 1\n    pop.v.v local.a index\n"
                          "    push.i.e 9\n    conv.i.v\n    push.i.e 2\n    pop.v.v local.a index\n";
const std::string kSetup = "    push.i.e 1\n    conv.i.v\n    pop.v.v local.i\n"
                           "    push.i.e 4\n    conv.i.v\n    pop.v.v local.v\n";
const std::string kResult = "    push.i.e 0\n    push.v local.a index\n"
                            "    push.i.e 1\n    push.v local.a index\n    push.i 100\n    mul.i.v\n    add.v.v\n"
                            "    push.i.e 2\n    push.v local.a index\n    push.i 10000\n    mul.i.v\n    add.v.v\n"
                            "    ret.v\n";

// The values the update takes, and the type pair of its operation with each.
struct Value {
    const char* push;
    const char* pair;
};
const Value kLocal{"    push.l.v v\n", "v.v"};
const Value kArgument{"    push.v argscope.0\n", "v.v"};
const Value kThree{"    push.i.e 3\n", "i.v"};
const Value kHalf{"    push.d 0.5\n", "d.v"};
const Value kZero{"    push.i.e 0\n", "i.v"};

// a[i] op= value, as the compiler writes a compound assignment.
std::string Compound(const Value& value, const char* op) {
    return std::string("    push.l.v i\n    conv.v.i\n    dup.i 0\n    push.v local.a index\n") + value.push + "    " +
           op + "." + value.pair + "\n    pop.i.v local.a index\n";
}

// a[i] = a[i] op value.
std::string Spelled(const Value& value, const char* op) {
    return std::string("    push.l.v i\n    conv.v.i\n    push.v local.a index\n") + value.push + "    " + op + "." +
           value.pair + "\n    push.l.v i\n    conv.v.i\n    pop.v.v local.a index\n";
}

std::string Local(const char* name, const char* push) { return std::string(push) + "    pop.v.v local." + name + "\n"; }

struct Case {
    const char* name;
    std::string body;     // after a, i and v are set
    std::string caller;   // the arguments' pushes of the script that calls it with one
    const char* result;   // worked by hand where the step takes the operands as they are; null: the handlers'
    bool stepped;         // the update is one step
    std::string fill = kFill;
};

const std::string kTwo = "    push.i.e 2\n    conv.i.v\n";

std::vector<Case> Cases() {
    return {
        {"compound_local", Compound(kLocal, "add") + kResult, kTwo, "number 91105", true},
        {"compound_argument", Compound(kArgument, "sub") + kResult, kTwo, "number 90505", true},
        {"compound_constant", Compound(kThree, "mul") + kResult, kTwo, "number 92105", true},
        {"compound_double", Compound(kHalf, "add") + kResult, kTwo, "number 90755", true},
        {"spelled_local", Spelled(kLocal, "mod") + kResult, kTwo, "number 90305", true},
        {"spelled_constant", Spelled(kThree, "add") + kResult, kTwo, "number 91005", true},
        {"spelled_argument", Spelled(kArgument, "mul") + kResult, kTwo, "number 91405", true},
        // The index truncated as the conversion truncates it, or parsed from a string (the stack
        // code's way).
        {"fraction_index", Local("i", "    push.d 1.9\n    conv.d.v\n") + Compound(kLocal, "add") + kResult, kTwo,
         "number 91105", true},
        {"string_index", Local("i", "    push.s \"1\"\n    conv.s.v\n") + Compound(kLocal, "add") + kResult, kTwo,
         "number 91105", true},
        {"negative_index", Local("i", "    push.i.e -1\n    conv.i.v\n") + Compound(kLocal, "add") + kResult, kTwo,
         nullptr, true},
        {"past_the_end", Local("i", "    push.i.e 3\n    conv.i.v\n") + Spelled(kLocal, "add") + kResult, kTwo,
         nullptr, true},
        {"undefined_index", Local("i", "    call test_record 0\n") + Compound(kLocal, "add") + kResult, kTwo, nullptr,
         true},
        // Values that are no numbers: a string element, a string value, an argument the call lacks.
        {"string_element", "    push.s \"s\"\n    conv.s.v\n    push.i.e 1\n    pop.v.v local.a index\n" +
                               Compound(kLocal, "add") + kResult, kTwo, nullptr, true},
        {"string_value", Local("v", "    push.s \"s\"\n    conv.s.v\n") + Spelled(kLocal, "add") + kResult, kTwo,
         nullptr, true},
        {"missing_argument", Compound(kArgument, "add") + kResult, "", nullptr, true},
        // A remainder by a local holding 0 is the handler's error; by a constant 0 it is no step.
        {"remainder_by_zero", Local("v", "    push.i.e 0\n    conv.i.v\n") + Compound(kLocal, "mod") + kResult, kTwo, nullptr, true},
        {"remainder_by_constant_zero", Compound(kZero, "mod") + kResult, kTwo, nullptr, false},
        // The array a shares with b, written by another owner: under copy-on-write the update
        // writes a's own copy.
        {"shared", "    push.l.v a\n    pop.v.v local.b\n    push.i.e -6\n    setowner\n" + Compound(kLocal, "add") +
                       "    push.i.e 1\n    push.v local.b index\n    push.i.e 1\n    push.v local.a index\n"
                       "    push.i 100\n    mul.i.v\n    add.v.v\n    ret.v\n",
         kTwo, nullptr, true, "    push.i.e -5\n    setowner\n" + kFill},
        {"not_an_array", Local("a", "    push.i.e 4\n    conv.i.v\n") + Compound(kLocal, "add") + "    push.l.v a\n"
                                                                                             "    ret.v\n",
         kTwo, nullptr, true},
        // The locals in the locals object: a's first element write made it an array there.
        {"object_locals", Compound(kLocal, "add") + Spelled(kThree, "add") + kResult, kTwo, "number 91405", true,
         "    push.i.e 5\n    conv.i.v\n    push.i.e 0\n    pop.v.v local.a index\n"
         "    push.i.e 7\n    conv.i.v\n    push.i.e 1\n    pop.v.v local.a index\n"
         "    push.i.e 9\n    conv.i.v\n    push.i.e 2\n    pop.v.v local.a index\n"},
    };
}

std::string Source(const std::vector<Case>& cases) {
    std::string source;
    std::string table = "scripts {\n";
    for (const Case& c : cases) {
        source += std::string("code vtl_Script_") + c.name + "_body arguments=1 locals=4 {\n" + c.fill + kSetup + c.body +
                  "}\n";
        const int arguments = c.caller.empty() ? 0 : 1;
        source += std::string("code vtl_Script_") + c.name + " {\n" + c.caller + "    call " + c.name + "_body " +
                  std::to_string(arguments) + "\n    ret.v\n}\n";
        table += std::string(" ") + c.name + " vtl_Script_" + c.name + "\n " + c.name + "_body vtl_Script_" + c.name +
                 "_body\n";
    }
    // A loop of updates: a[i] += i for i from 0 to 299 over 300 zeros, ten rounds.
    source += "code vtl_Script_loop locals=4 {\n"
              "    call @@NewVTLArray@@ 0\n    pop.v.v local.a\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
              "fill:\n    push.l.v i\n    push.i 300\n    set.i.v lt\n    bf filled\n"
              "    push.i.e 0\n    conv.i.v\n    push.l.v i\n    conv.v.i\n    pop.v.v local.a index\n"
              "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b fill\n"
              "filled:\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.r\n"
              "rounds:\n    push.l.v r\n    push.i.e 10\n    set.i.v lt\n    bf summed\n"
              "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
              "update:\n    push.l.v i\n    push.i 300\n    set.i.v lt\n    bf updated\n" +
              Compound(Value{"    push.l.v i\n", "v.v"}, "add") +
              "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b update\n"
              "updated:\n    push.l.v r\n    push.i.e 1\n    add.i.v\n    pop.v.v local.r\n    b rounds\n"
              "summed:\n    push.i 299\n    push.v local.a index\n    push.i.e 7\n    push.v local.a index\n"
              "    add.v.v\n    ret.v\n}\n";
    table += " loop vtl_Script_loop\n}\n";
    return source + table;
}

class ElementUpdateSteps : public ::testing::Test {
protected:
    void TearDown() override {
        Breakpoints_RestoreOriginals();
        Breakpoints_Reset();
        VM_SetWordLoop(false);
        Array_SetCopyOnWrite(false);
    }
};

// The index of the code's first update step, or -1.
int32_t UpdateIndex(const VMBuffer* buffer) {
    for (int32_t word = 0; word < buffer->m_size / 4; ++word) {
        const int32_t index = buffer->m_wordMap[word];
        if (index >= 0 && buffer->m_fastOps[index] == FAST_ELEMENT_UPDATE_STEP) return index;
    }
    return -1;
}

TEST_F(ElementUpdateSteps, EachWayOfUpdatingAnElementIsOneStep) {
    const std::vector<Case> cases = Cases();
    LoadedPackage package(Source(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCode* code = package.ScriptCode((std::string(c.name) + "_body").c_str());
        ASSERT_NE(code, nullptr);
        ASSERT_TRUE(VM_PredecodeBuffer(code->m_bytecode));
        const VMBuffer* buffer = code->m_bytecode;
        const int32_t index = UpdateIndex(buffer);
        EXPECT_EQ(index >= 0, c.stepped);
        if (index < 0) continue;
        const VMRegisterStep& step = buffer->m_registerSteps[index];
        EXPECT_EQ(step.fallback, FAST_LOCAL_INT32);
        const bool compound = c.body.find("dup.i 0") != std::string::npos;
        EXPECT_EQ(step.span, compound ? 7 : 8);
        // The run's bytes end where the instruction after it begins.
        int32_t pc = 0;
        for (int32_t word = 0; word < buffer->m_size / 4; ++word) {
            if (buffer->m_wordMap[word] == index) pc = word * 4;
        }
        EXPECT_EQ(buffer->m_wordMap[(pc + step.length) / 4], index + step.span);
    }
}

TEST_F(ElementUpdateSteps, OperandsOfEveryKindGiveWhatTheHandlersGive) {
    const std::vector<Case> cases = Cases();
    LoadedPackage package(Source(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const bool copyOnWrite : {false, true}) {
        Array_SetCopyOnWrite(copyOnWrite);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (copyOnWrite ? " (copy on write)" : ""));
            const std::string outcome = FastOutcome(package, c.name);
            if (c.result != nullptr) {
                EXPECT_EQ(outcome, c.result);
            }
        }
    }
    Array_SetCopyOnWrite(false);
    // b keeps 7 where copy-on-write copies a before the write; else both read the update.
    EXPECT_EQ(ScriptOutcome(package, "shared"), "number 1111");
    Array_SetCopyOnWrite(true);
    EXPECT_EQ(ScriptOutcome(package, "shared"), "number 1107");
    Array_SetCopyOnWrite(false);
    // The cases the step leaves end where the handlers end, with their errors.
    for (const char* failing : {"negative_index", "past_the_end", "string_element", "string_value",
                                "remainder_by_zero", "remainder_by_constant_zero", "not_an_array"}) {
        SCOPED_TRACE(failing);
        EXPECT_EQ(ScriptOutcome(package, failing).rfind("error: ", 0), 0u);
    }
}

// A loop of updates counts its branches as the handlers do, from just below the pump's turn too.
TEST_F(ElementUpdateSteps, ALoopOfUpdatesCountsWhatTheHandlersCount) {
    LoadedPackage package(Source({}));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    // a[299] = 2990, a[7] = 70.
    EXPECT_EQ(FastOutcomeFromEveryPumpTurn(package, "loop"), "number 3060");
}

// An armed breakpoint on the index's copy or on the write takes the step away until it goes.
TEST_F(ElementUpdateSteps, ABreakpointOnAWordWithoutAFormTakesTheStepAway) {
    const std::vector<Case> cases = Cases();
    LoadedPackage package(Source(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    CCode* code = package.ScriptCode("compound_local_body");
    ASSERT_TRUE(VM_PredecodeBuffer(code->m_bytecode));
    VMBuffer* buffer = code->m_bytecode;
    const int32_t index = UpdateIndex(buffer);
    ASSERT_GE(index, 0);
    for (const int32_t at : {index + 2, index + 6}) { // the "dup.i 0" and the "pop.i.v"
        SCOPED_TRACE(at);
        int32_t pc = -1;
        for (int32_t word = 0; word < buffer->m_size / 4; ++word) {
            if (buffer->m_wordMap[word] == at) pc = word * 4;
        }
        ASSERT_GE(pc, 0);
        BreakpointsSuspended = false;
        ASSERT_TRUE(Breakpoint_Set(buffer->m_data + pc, 0, nullptr));
        Breakpoints_Arm();
        EXPECT_EQ(UpdateIndex(buffer), -1);
        EXPECT_EQ(ScriptOutcome(package, "compound_local"), "number 91105") << "the breakpoint's handler runs";
        Breakpoints_RestoreOriginals();
        Breakpoints_Reset();
        EXPECT_EQ(UpdateIndex(buffer), index);
    }
}

} // namespace element_update_steps_test
