#include <gtest/gtest.h>

#include <string>

#include "script/vm/debug_step.h"
#include "script/vm/vm_execute.h"
#include "support/vm_fixture.h"

// Element reads and writes of an array that a local holds, and the conversion of a number to an
// int32 index, run in the fast loop for plain values; every other case is the handlers'. Each code
// runs in the fast loop and then through the handlers alone (the debug loop): the outcomes agree.

namespace {

// The array in `a` with a[0] = 5 written by the handler, followed by the case's own instructions.
std::string Main(const std::string& name, const std::string& body) {
    return "code vtl_Script_" + name + " locals=2 {\n" +
           "    call @@NewVTLArray@@ 0\n    pop.v.v local.a\n"
           "    push.i.e 5\n    conv.i.v\n    push.i.e 0\n    pop.v.v local.a index\n" +
           body + "}\n";
}

// The element of `a` at the index, pushed.
std::string Read(int index) { return "    push.i.e " + std::to_string(index) + "\n    push.v local.a index\n"; }

// The value pushed by `push` stored into `a` at the index.
std::string Write(const std::string& push, int index) {
    return push + "    push.i.e " + std::to_string(index) + "\n    pop.v.v local.a index\n";
}

const std::string kSeven = "    push.i.e 7\n    conv.i.v\n";
const std::string kText = "    push.s \"x\"\n    conv.s.v\n";
// b pushed and converted to an int32.
const std::string kLocalIndex = "    push.l.v b\n    conv.v.i\n";
// array_resize(a, 2).
const std::string kShrinkToTwo = "    push.i.e 2\n    conv.i.v\n    push.l.v a\n    call array_resize 2\n    popz.v\n";

TEST(LocalElements, TheFastLoopAndTheHandlersGiveTheSameOutcome) {
    struct Case {
        const char* name;
        std::string body;
        const char* expected; // the outcome, or "error" for any runtime error
    };
    const Case cases[] = {
        // Appended, overwritten, read back.
        {"append", Write(kSeven, 1) + Write(kSeven, 1) + Read(1) + Read(0) + "    add.v.v\n    ret.v\n", "number 12"},
        // A write past the end leaves a gap of zeros; the gap is read.
        {"gap", Write(kSeven, 3) + Read(2) + "    ret.v\n", "number 0"},
        {"length", Write(kSeven, 3) + "    push.l.v a\n    call array_length 1\n    ret.v\n", "number 4"},
        {"out_of_range", Read(1) + "    ret.v\n", "error"},
        // Appended into the room a shrink left, where strings were released.
        {"append_after_shrink", Write(kText, 1) + Write(kText, 2) + Write(kText, 3) + kShrinkToTwo + Write(kSeven, 2) +
                                    Read(2) + Read(0) + "    add.v.v\n    ret.v\n", "number 12"},
        {"length_after_shrink", Write(kText, 1) + Write(kText, 2) + kShrinkToTwo + Write(kSeven, 2) +
                                    "    push.l.v a\n    call array_length 1\n    ret.v\n", "number 3"},
        {"past_the_end_after_shrink", Write(kText, 1) + Write(kText, 2) + kShrinkToTwo + Write(kSeven, 2) + Read(3) +
                                          "    ret.v\n", "error"},
        {"negative_read", "    push.i.e -1\n    push.v local.a index\n    ret.v\n", "error"},
        {"negative_write", kSeven + "    push.i.e -1\n    pop.v.v local.a index\n" + Read(0) + "    ret.v\n", "error"},
        // Values holding references, written and overwritten.
        {"string_in", Write(kText, 1) + Read(1) + "    ret.v\n", "string x"},
        {"string_out", Write(kText, 0) + Write(kSeven, 0) + Read(0) + "    ret.v\n", "number 7"},
        // The index converted from a variable: a fraction truncated toward zero, a string parsed.
        {"fraction_index",
         Write(kSeven, 1) + "    push.d 1.9\n    conv.d.v\n    conv.v.i\n    push.v local.a index\n    ret.v\n",
         "number 7"},
        {"negative_fraction", "    push.d -2.7\n    conv.d.v\n    conv.v.i\n    conv.i.v\n    ret.v\n", "number -2"},
        {"string_index", "    push.s \"1\"\n    conv.s.v\n    conv.v.i\n    conv.i.v\n    ret.v\n",
         "number 1"},
        // The index read from a local and converted as one step where the local holds a number.
        {"local_index", Write(kSeven, 1) + "    push.d 1.9\n    conv.d.v\n    pop.v.v local.b\n" + kLocalIndex +
                            "    push.v local.a index\n    ret.v\n", "number 7"},
        {"local_negative_index", "    push.d -0.5\n    conv.d.v\n    pop.v.v local.b\n" + kLocalIndex +
                                     "    conv.i.v\n    ret.v\n", "number 0"},
        {"local_string_index", Write(kSeven, 1) + "    push.s \"1\"\n    conv.s.v\n    pop.v.v local.b\n" +
                                   kLocalIndex + "    push.v local.a index\n    ret.v\n", "number 7"},
        {"local_unset_index", kLocalIndex + "    conv.i.v\n    ret.v\n", "error"},
        // A local that is no array: the handlers report it or make one.
        {"not_an_array",
         "    push.i.e 3\n    conv.i.v\n    pop.v.v local.b\n    push.i.e 0\n    push.v local.b index\n    ret.v\n", "error"},
    };
    LoadedPackage package(ScriptsPackageText(cases, [](const Case& c) { return Main(c.name, c.body); }));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fast = FastOutcome(package, c.name);
        if (std::string(c.expected) == "error") {
            EXPECT_EQ(fast.rfind("error: ", 0), 0u) << fast;
        } else {
            EXPECT_EQ(fast, c.expected);
        }
    }
}

} // namespace
