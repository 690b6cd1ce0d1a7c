#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/calls/code_entry.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/register_steps.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_fast_ops.h"
#include "support/vm_fixture.h"

// The pushes of a script call's last arguments run as one step that writes them where the callee
// reads them (VM_TranslateCallArguments): whatever each value is and whatever the callee takes,
// the outcome, the branches counted and the pumps are the handlers'.

namespace call_argument_steps_test {

struct Case {
    std::string name;
    std::string source;
    // The instructions the call argument step of the code covers (0: the code has none).
    int span = 0;
    const char* outcome = nullptr; // worked by hand, where given
};

// The drivers' locals: x 1, y 2, z 3, s the string "ab", u never set.
const char* const kPrelude = "    push.i.e 1\n    conv.i.v\n    pop.v.v local.x\n"
                             "    push.i.e 2\n    conv.i.v\n    pop.v.v local.y\n"
                             "    push.i.e 3\n    conv.i.v\n    pop.v.v local.z\n"
                             "    push.s \"ab\"\n    conv.s.v\n    pop.v.v local.s\n";

Case Driver(const std::string& name, const std::string& body, int span, const char* outcome = nullptr) {
    return {name, "code vtl_Script_" + name + " locals=5 {\n" + kPrelude + body + "    ret.v\n}\n", span, outcome};
}

// A script of `arguments` arguments reading three (the third missing where it takes two), each
// pushed as the next call's, which names `callee`.
Case Middle(const std::string& name, int arguments, const std::string& callee) {
    return {name,
            "code vtl_Script_" + name + " arguments=" + std::to_string(arguments) +
                " {\n    push.v argscope.2\n    push.v argscope.1\n    push.v argscope.0\n    call " + callee +
                " 3\n    ret.v\n}\n",
            3};
}

std::vector<Case> Cases() {
    // The callees: weigh(a, b, c) = 100a + 10b + c, which tells each argument's place; first(a, b,
    // c) = a; pair(a, b), which takes fewer than it is given; four(a, b, c, d), which takes more (its
    // call is the handler's: the fast call makes none).
    const std::string weigh = "    push.v argscope.0\n    push.i.e 100\n    mul.i.v\n    push.v argscope.1\n"
                              "    push.i.e 10\n    mul.i.v\n    add.v.v\n    push.v argscope.2\n    add.v.v\n";
    std::vector<Case> cases = {
        {"weigh", "code vtl_Script_weigh arguments=3 {\n" + weigh + "    ret.v\n}\n"},
        {"first", "code vtl_Script_first arguments=3 {\n    push.v argscope.0\n    ret.v\n}\n"},
        {"pair", "code vtl_Script_pair arguments=2 {\n    push.v argscope.0\n    push.i.e 10\n    mul.i.v\n"
                 "    push.v argscope.1\n    add.v.v\n    ret.v\n}\n"},
        {"four", "code vtl_Script_four arguments=4 {\n" + weigh + "    push.v argscope.3\n    add.v.v\n    ret.v\n}\n"},
        Middle("mid", 3, "weigh"),
        Middle("midfirst", 3, "first"),
        Middle("midshort", 2, "weigh"),
    };
    const std::vector<Case> drivers = {
        // Locals set, in their places.
        Driver("d_locals", "    push.l.v z\n    push.l.v y\n    push.l.v x\n    call weigh 3\n", 3, "number 123"),
        // A local never set, first, last and in the middle of the run.
        Driver("d_unset_first", "    push.l.v u\n    push.l.v y\n    push.l.v x\n    call weigh 3\n", 3),
        Driver("d_unset_last", "    push.l.v z\n    push.l.v y\n    push.l.v u\n    call weigh 3\n", 3),
        Driver("d_unset_middle", "    push.l.v z\n    push.l.v u\n    push.l.v x\n    call weigh 3\n", 3),
        // A local holding a string, passed on and returned.
        Driver("d_string", "    push.l.v z\n    push.l.v y\n    push.l.v s\n    call first 3\n", 3, "string ab"),
        Driver("d_string_last", "    push.l.v s\n    push.l.v y\n    push.l.v x\n    call first 3\n", 3, "number 1"),
        // int32 constants (an immediate and an int32 operand) and doubles, in every place; a third
        // value that is a fraction or a negative zero is no part of the run.
        Driver("d_constants", "    push.i.e 7\n    conv.i.v\n    push.i 100000\n    conv.i.v\n    push.l.v x\n"
                              "    call weigh 3\n",
               5, "number 1000107"),
        Driver("d_doubles", "    push.d 4\n    conv.d.v\n    push.d 0.5\n    conv.d.v\n    push.d 2.25\n    conv.d.v\n"
                            "    call weigh 3\n",
               6, "number 234"),
        Driver("d_negative", "    push.i.e -3\n    conv.i.v\n    push.l.v y\n    push.l.v x\n    call weigh 3\n", 4,
               "number 117"),
        Driver("d_fraction_third", "    push.d 0.25\n    conv.d.v\n    push.l.v y\n    push.l.v x\n    call weigh 3\n", 2,
               "number 120.25"),
        Driver("d_negative_zero_third", "    push.d -0\n    conv.d.v\n    push.l.v y\n    push.l.v x\n    call first 3\n",
               2, "number 1"),
        // More values than three before the call: the step takes the three nearest it.
        Driver("d_four", "    push.l.v z\n    push.l.v z\n    push.l.v y\n    push.l.v x\n    call four 4\n", 3,
               "number 126"),
        // A callee taking fewer than it is given.
        Driver("d_fewer", "    push.l.v z\n    push.l.v y\n    push.l.v x\n    call pair 3\n", 3),
        // Fewer values than the callee takes: the handler makes the call with what is there.
        Driver("d_more", "    push.l.v y\n    push.l.v x\n    call four 2\n", 2),
        // Arguments present, holding a string, and missing.
        Driver("d_arguments", "    push.l.v z\n    push.l.v y\n    push.l.v x\n    call mid 3\n", 3, "number 123"),
        Driver("d_argument_string", "    push.l.v z\n    push.l.v y\n    push.l.v s\n    call midfirst 3\n", 3,
               "string ab"),
        Driver("d_argument_missing", "    push.l.v y\n    push.l.v x\n    call midshort 2\n", 2),
        // A branch into the run: the values the branch passed are pushed before it, the rest by
        // their own forms.
        Driver("d_branch_into", "    push.l.v z\n    b into\n    push.l.v z\ninto:\n    push.l.v y\n    push.l.v x\n"
                                "    call weigh 3\n",
               3, "number 123"),
        // The run again and again, in a loop whose branch the pump's turn reaches (4 rounds).
        Driver("d_loop", "    push.i.e 0\n    conv.i.v\n    pop.v.v local.u\ntop:\n    push.l.v u\n    push.l.v y\n"
                         "    push.l.v x\n    call weigh 3\n    pop.v.v local.z\n    push.l.v u\n    push.i.e 1\n"
                         "    add.i.v\n    pop.v.v local.u\n    push.l.v u\n    push.i.e 4\n    set.i.v lt\n    bt top\n"
                         "    push.l.v z\n",
               3, "number 123"),
    };
    cases.insert(cases.end(), drivers.begin(), drivers.end());
    return cases;
}

// The first instruction of the code's call argument step, or -1; `span` the instructions it covers.
int StepAt(const VMBuffer& buffer, int* span) {
    for (int32_t word = 0; word < buffer.m_size / 4; ++word) {
        const int32_t i = buffer.m_wordMap[word];
        if (i >= 0 && buffer.m_fastOps[i] == FAST_CALL_ARGUMENTS) {
            *span = buffer.m_registerSteps[i].span;
            return i;
        }
    }
    return -1;
}

TEST(CallArgumentSteps, EveryValueAndCalleeGivesWhatTheHandlersGive) {
    const std::vector<Case> cases = Cases();
    LoadedPackage package(ScriptsPackageText(cases, [](const Case& c) { return c.source; }));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VMBuffer* buffer = package.ScriptCode(c.name.c_str())->m_bytecode;
        ASSERT_TRUE(VM_PredecodeBuffer(buffer));
        int span = 0;
        const int at = StepAt(*buffer, &span);
        if (c.span == 0) {
            EXPECT_EQ(at, -1);
        } else {
            ASSERT_GE(at, 0);
            EXPECT_EQ(span, c.span);
            EXPECT_EQ(buffer->m_fastOps[at + span], FAST_CALL_SCRIPT);
        }
        if (c.name.rfind("d_", 0) != 0) continue;
        const std::string outcome = FastOutcomeFromEveryPumpTurn(package, c.name.c_str());
        if (c.outcome != nullptr) {
            EXPECT_EQ(outcome, c.outcome);
        }
    }
}

} // namespace call_argument_steps_test
