#include <gtest/gtest.h>

#include <string>

#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/register_steps.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_execute.h"
#include "script/vm/vm_fast_ops.h"
#include "support/vm_fixture.h"

// A loop's count step (i = i + K or i - K, the "b" back and the test of i at the loop's top) takes
// the test with it. Each loop runs in the fast loop and then through the handlers alone (the debug
// loop): the outcomes and the number of branches counted agree, for every comparison, a bound in a
// constant or a local, a counter or a bound that is no number, and from just below the pump's turn.

namespace count_steps_test {

// n counts the rounds of a loop on i from `start` while `i <cmp> bound`, i stepped by `op` K; the
// loop's body is one more step so that the count step's loop runs in the slot steps' own loop
// when `chain` (n = n + 1 and m = m + 2), else in the fast loop (n = n + 1 alone). The outcome is
// n * 1000 + i. The bound local b holds what `localBound` pushes.
std::string Loop(const std::string& name, const std::string& start, const char* comparison, const std::string& bound,
                 const char* op, int by, bool chain, const std::string& localBound = "    push.i.e 9\n    conv.i.v\n") {
    return "code vtl_Script_" + name + " locals=4 {\n" + start + "    pop.v.v local.i\n" +
           "    push.i.e 0\n    conv.i.v\n    pop.v.v local.n\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.m\n" +
           localBound + "    pop.v.v local.b\n" +
           "top:\n    push.l.v i\n" + bound + "    set." + (bound.find("push.l.v") != std::string::npos ? "v" : "i") +
           ".v " + comparison + "\n    bf done\n" +
           "    push.l.v n\n    push.i.e 1\n    add.i.v\n    pop.v.v local.n\n" +
           (chain ? "    push.l.v m\n    push.i.e 2\n    add.i.v\n    pop.v.v local.m\n" : "") +
           "    push.l.v i\n    push.i.e " + std::to_string(by) + "\n    " + op + ".i.v\n    pop.v.v local.i\n" +
           "    b top\ndone:\n"
           "    push.l.v n\n    push.i 1000\n    mul.i.v\n    push.l.v i\n    add.v.v\n    ret.v\n}\n";
}

const std::string kZero = "    push.i.e 0\n    conv.i.v\n";
const std::string kTwentyOne = "    push.i.e 21\n    conv.i.v\n";
const std::string kOne = "    push.d 1\n    conv.d.v\n";
const std::string kText = "    push.s \"x\"\n    conv.s.v\n";
const std::string kNine = "    push.i.e 9\n"; // the bound as a constant
const std::string kLocalBound = "    push.l.v b\n"; // the bound in b (9)

TEST(CountSteps, LoopsCountAndBranchAsTheHandlersDo) {
    struct Case {
        std::string name;
        std::string source;
        bool counts; // the store at the loop's end is a count step
    };
    std::vector<Case> cases;
    const char* const comparisons[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    for (const bool chain : {false, true}) {
        const std::string kind = chain ? "_chain" : "";
        for (const char* comparison : comparisons) {
            const std::string up = std::string(comparison) + "_up" + kind;
            const std::string down = std::string(comparison) + "_down" + kind;
            const std::string local = std::string(comparison) + "_local" + kind;
            // Up from 0 by 1 (lt, le, ne run; eq, ge, gt stop at once), down from 21 by 3, up from a
            // double 1 by 2 to the bound in a local: each meets 9, so every "ne" loop ends.
            cases.push_back({up, Loop(up, kZero, comparison, kNine, "add", 1, chain), true});
            cases.push_back({down, Loop(down, kTwentyOne, comparison, kNine, "sub", 3, chain), true});
            cases.push_back({local, Loop(local, kOne, comparison, kLocalBound, "add", 2, chain), true});
        }
        // A negative K, added and taken away: the count adds -K where it takes K away.
        cases.push_back({"sub_negative" + kind, Loop("sub_negative" + kind, kZero, "lt", kNine, "sub", -1, chain), true});
        cases.push_back(
            {"add_negative" + kind, Loop("add_negative" + kind, kTwentyOne, "gt", kNine, "add", -3, chain), true});
        // A double K taken away from a double (0.1 rounds: each step's result is the subtraction's).
        cases.push_back({"sub_double" + kind,
                         "code vtl_Script_sub_double" + kind + " locals=4 {\n" + kOne + "    pop.v.v local.i\n" +
                             "    push.i.e 0\n    conv.i.v\n    pop.v.v local.n\n" +
                             "top:\n    push.l.v i\n    push.d -0.25\n    set.d.v gt\n    bf done\n"
                             "    push.l.v n\n    push.i.e 1\n    add.i.v\n    pop.v.v local.n\n" +
                             (chain ? "    push.l.v n\n    push.i.e 0\n    add.i.v\n    pop.v.v local.n\n" : "") +
                             "    push.l.v i\n    push.d 0.1\n    sub.d.v\n    pop.v.v local.i\n    b top\ndone:\n"
                             "    push.l.v n\n    push.i 1000\n    mul.i.v\n    push.l.v i\n    add.v.v\n    ret.v\n}\n",
                         true});
        // A counter or a bound that is no number: the handlers' outcome, an error.
        cases.push_back(
            {"text_counter" + kind, Loop("text_counter" + kind, kText, "lt", kNine, "add", 1, chain), true});
        cases.push_back({"text_bound" + kind,
                         Loop("text_bound" + kind, kZero, "lt", kLocalBound, "add", 1, chain, kText), true});
        // Not the counter's own store: no count step.
        cases.push_back({"other_store" + kind,
                         "code vtl_Script_other_store" + kind + " locals=4 {\n" + kZero + "    pop.v.v local.i\n" +
                             "top:\n    push.l.v i\n    push.i.e 9\n    set.i.v lt\n    bf done\n"
                             "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.n\n"
                             "    push.l.v n\n    pop.v.v local.i\n    b top\ndone:\n    push.l.v i\n    ret.v\n}\n",
                         false});
    }
    LoadedPackage package(ScriptsPackageText(cases, [](const Case& c) { return c.source; }));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VMBuffer* buffer = package.ScriptCode(c.name.c_str())->m_bytecode;
        ASSERT_TRUE(VM_PredecodeBuffer(buffer));
        int countSteps = 0;
        for (int32_t word = 0; word < buffer->m_size / 4; ++word) {
            const int32_t index = buffer->m_wordMap[word];
            if (index >= 0 && VM_IsStepForm(buffer->m_fastOps[index]) &&
                VM_IsCountStep(buffer->m_registerSteps[index])) {
                ++countSteps;
            }
        }
        EXPECT_EQ(countSteps, c.counts ? 1 : 0);
        FastOutcomeFromEveryPumpTurn(package, c.name.c_str());
    }
    EXPECT_EQ(ScriptOutcome(package, "lt_up"), "number 9009");
    EXPECT_EQ(ScriptOutcome(package, "gt_down_chain"), "number 4009");
    EXPECT_EQ(ScriptOutcome(package, "le_local"), "number 5011");
    EXPECT_EQ(ScriptOutcome(package, "text_counter").rfind("error: ", 0), 0u);
    EXPECT_EQ(ScriptOutcome(package, "sub_negative"), "number 9009");
    EXPECT_EQ(ScriptOutcome(package, "add_negative_chain"), "number 4009");
}

} // namespace count_steps_test
