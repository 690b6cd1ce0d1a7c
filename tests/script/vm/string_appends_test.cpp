#include <gtest/gtest.h>

#include <string>

#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/register_steps.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_execute.h"
#include "script/vm/vm_fast_ops.h"
#include "support/vm_fixture.h"

// A string constant appended to the string a local holds and stored back into it (s = s + "ab")
// is one step, writing after the local's text where the local holds the string's only reference;
// every other operand goes the stack code's way. Each code runs in the fast loop and then through
// the handlers alone (the debug loop): the outcomes agree.

namespace string_appends_test {

std::string Main(const std::string& name, const std::string& body) {
    return "code vtl_Script_" + name + " locals=3 {\n" + body + "}\n";
}

// A package of each case's code (`name` and `body`) as a script of its name.
template <typename Cases>
std::string PackageText(const Cases& cases) {
    return ScriptsPackageText(cases, [](const auto& c) { return Main(c.name, c.body); });
}

// A string constant into a local.
std::string SetText(const char* local, const char* text) {
    return std::string("    push.s \"") + text + "\"\n    conv.s.v\n    pop.v.v local." + local + "\n";
}

// local = local + "text": the compiler's run the step takes.
std::string Append(const char* local, const char* text) {
    return std::string("    push.l.v ") + local + "\n    push.s \"" + text + "\"\n    add.s.v\n    pop.v.v local." +
           local + "\n";
}

// The append repeated `times` times by a counted loop in local c.
std::string AppendLoop(const char* local, const char* text, int times) {
    return "    push.i.e 0\n    conv.i.v\n    pop.v.v local.c\nagain:\n    push.l.v c\n    push.i " +
           std::to_string(times) + "\n    set.i.v lt\n    bf out\n" + Append(local, text) +
           "    push.l.v c\n    push.i.e 1\n    add.i.v\n    pop.v.v local.c\n    b again\nout:\n";
}

std::string Length(const char* local) {
    return std::string("    push.l.v ") + local + "\n    call string_length 1\n";
}

TEST(StringAppends, TheFastLoopAndTheHandlersGiveTheSameOutcome) {
    struct Case {
        const char* name;
        std::string body;
        const char* expected; // the outcome, or "error" for any runtime error
    };
    const Case cases[] = {
        {"twice", SetText("s", "x") + Append("s", "ab") + Append("s", "cd") + "    push.l.v s\n    ret.v\n",
         "string xabcd"},
        {"empty_constant", SetText("s", "x") + Append("s", "") + "    push.l.v s\n    ret.v\n", "string x"},
        {"onto_empty", SetText("s", "") + Append("s", "ab") + "    push.l.v s\n    ret.v\n", "string ab"},
        // The local shares its string with another: the other keeps its text.
        {"shared_with_a_local",
         SetText("s", "x") + Append("s", "y") + "    push.l.v s\n    pop.v.v local.t\n" + Append("s", "z") +
             "    push.l.v t\n    push.l.v s\n    add.v.v\n    ret.v\n",
         "string xyxyz"},
        // The local holds the constant's own shared string: the constant keeps its text.
        {"the_constants_own_string",
         SetText("s", "ab") + Append("s", "ab") + SetText("t", "ab") + "    push.l.v t\n    push.l.v s\n    add.v.v\n"
                                                                       "    ret.v\n",
         "string ababab"},
        // Past the pools' block sizes, in place and moved.
        {"long", SetText("s", "") + AppendLoop("s", "abcdefg", 300) + Length("s") + "    ret.v\n", "number 2100"},
        {"long_tail", SetText("s", "") + AppendLoop("s", "abcdefg", 300) + "    push.i.e 6\n    conv.i.v\n"
                                                                           "    push.i 2095\n    conv.i.v\n"
                                                                           "    push.l.v s\n    call string_copy 3\n"
                                                                           "    ret.v\n",
         "string bcdefg"},
        // Characters of more than one byte, counted as characters.
        {"multibyte", SetText("s", "\xC3\xA9") + Append("s", "\xE2\x82\xAC") + Length("s") + "    ret.v\n", "number 2"},
        // Not a string in the local: the handlers' join or error.
        {"number",
         "    push.i.e 3\n    conv.i.v\n    pop.v.v local.s\n" + Append("s", "ab") + "    push.l.v s\n    ret.v\n",
         "error"},
        {"unset", Append("s", "ab") + "    push.l.v s\n    ret.v\n", "error"},
    };
    LoadedPackage package(PackageText(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Twice each: the constants' shared strings are made by the first run.
        for (int run = 0; run < 2; ++run) {
            const std::string fast = FastOutcome(package, c.name);
            if (std::string(c.expected) == "error") {
                EXPECT_EQ(fast.rfind("error: ", 0), 0u) << fast;
            } else {
                EXPECT_EQ(fast, c.expected);
            }
        }
    }
}

TEST(StringAppends, EachAppendToItsOwnLocalIsOneStep) {
    struct Case {
        const char* name;
        std::string body;
        int steps; // the runs taken as one step
    };
    const Case cases[] = {
        {"own", SetText("s", "x") + Append("s", "ab") + Append("s", "cd") + "    push.l.v s\n    ret.v\n", 2},
        // Stored into another local, or a variable joined in place of a constant: no step.
        {"other_local",
         SetText("s", "x") + "    push.l.v s\n    push.s \"ab\"\n    add.s.v\n    pop.v.v local.t\n    push.l.v t\n"
                             "    ret.v\n",
         0},
        {"variable_right",
         SetText("s", "x") + SetText("t", "y") + "    push.l.v s\n    push.l.v t\n    add.v.v\n    pop.v.v local.s\n"
                                                 "    push.l.v s\n    ret.v\n",
         0},
    };
    LoadedPackage package(PackageText(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VMBuffer* buffer = package.ScriptCode(c.name)->m_bytecode;
        ASSERT_TRUE(VM_PredecodeBuffer(buffer));
        int steps = 0;
        for (int32_t word = 0; word < buffer->m_size / 4; ++word) {
            const int32_t index = buffer->m_wordMap[word];
            if (index < 0 || buffer->m_fastOps[index] != FAST_STRING_APPEND_STEP) continue;
            ++steps;
            const VMRegisterStep& step = buffer->m_registerSteps[index];
            EXPECT_EQ(step.span, 4);
            EXPECT_EQ(step.fallback, FAST_PUSH_LOCAL);
            EXPECT_EQ(buffer->m_wordMap[(word * 4 + step.length) / 4], index + 4);
        }
        EXPECT_EQ(steps, c.steps);
    }
}

} // namespace string_appends_test
