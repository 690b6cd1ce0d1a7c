#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/values/ref_array.h"
#include "support/vm_fixture.h"

// Element reads and writes whose value, index, array and result are locals the call's slots hold
// run in the loop of steps of locals and constants with the loop's test and count step: a loop
// that fills an array and one that sums it run there whole. Each loop runs in the fast loop and
// then through the handlers alone (the debug loop): the outcomes and the branches counted agree,
// for appends that grow the array, fraction and negative indexes, a read past the end, an element
// that is no number, a remainder by an element of zero, an array another local shares under
// copy-on-write, and from just below the pump's turn.

namespace element_loops_test {

// a is filled with a[i] = i for i from 0 while i < `count` (after `fill`, which may set a up
// otherwise), then `middle` runs, then s starts at `first` and takes s = s `op` a[i] for i from
// `start` while i < `bound`, each loop's i stepped by 1; the outcome is s.
std::string Loop(const std::string& name, int count, const std::string& middle, const char* first, const char* start,
                 int bound, const char* op, const std::string& fill = "") {
    return "code vtl_Script_" + name + " locals=4 {\n" +
           (fill.empty() ? "    call @@NewVTLArray@@ 0\n    pop.v.v local.a\n" : fill) +
           "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
           "fill:\n    push.l.v i\n    push.i " + std::to_string(count) + "\n    set.i.v lt\n    bf filled\n"
           "    push.l.v i\n    push.l.v i\n    conv.v.i\n    pop.v.v local.a index\n"
           "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b fill\n"
           "filled:\n" + middle + first + "    pop.v.v local.s\n" + start + "    pop.v.v local.i\n"
           "sum:\n    push.l.v i\n    push.i " + std::to_string(bound) + "\n    set.i.v lt\n    bf done\n"
           "    push.l.v s\n    push.l.v i\n    conv.v.i\n    push.v local.a index\n    " + op + ".v.v\n"
           "    pop.v.v local.s\n"
           "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b sum\n"
           "done:\n    push.l.v s\n    ret.v\n}\n";
}

const char* const kZero = "    push.i.e 0\n    conv.i.v\n";
const char* const kOne = "    push.i.e 1\n    conv.i.v\n";
const char* const kHalf = "    push.d 0.5\n    conv.d.v\n";
const char* const kMinusTwo = "    push.i.e -2\n    conv.i.v\n";
const std::string kStringAtTwo = "    push.s \"x\"\n    conv.s.v\n    push.i.e 2\n    pop.v.v local.a index\n";

struct Case {
    std::string name;
    std::string source;
    const char* result; // worked by hand where the loops take every element; null: the handlers'
};

std::vector<Case> Cases() {
    std::vector<Case> cases = {
        // 0 + 1 + ... + 299, the fill growing the array many times over.
        {"sum", Loop("sum", 300, "", kZero, kZero, 300, "add"), "number 44850"},
        {"difference", Loop("difference", 10, "", kZero, kZero, 10, "sub"), "number -45"},
        {"product", Loop("product", 8, "", kOne, kOne, 8, "mul"), "number 5040"},
        // 1000 % 1 % 2 ...: 0 from the first; then s % 0 from index 0 is the handler's error.
        {"remainder", Loop("remainder", 9, "", "    push.i 1000\n    conv.i.v\n", kOne, 9, "mod"), "number 0"},
        {"remainder_by_zero", Loop("remainder_by_zero", 9, "", "    push.i 1000\n    conv.i.v\n", kZero, 9, "mod"),
         nullptr},
        // Indexes 0.5, 1.5 ... read as 0, 1 ...
        {"fraction_index", Loop("fraction_index", 20, "", kZero, kHalf, 20, "add"), "number 190"},
        {"negative_index", Loop("negative_index", 20, "", kZero, kMinusTwo, 20, "add"), nullptr},
        {"past_the_end", Loop("past_the_end", 20, "", kZero, kZero, 25, "add"), nullptr},
        {"string_element", Loop("string_element", 20, kStringAtTwo, kZero, kZero, 20, "add"), nullptr},
        // The array a holds shared with b before the fill writes into it.
        {"shared", Loop("shared", 30, "", kZero, kZero, 30, "add",
                        "    call @@NewVTLArray@@ 0\n    pop.v.v local.a\n    push.i.e 7\n    conv.i.v\n"
                        "    push.i.e 0\n    pop.v.v local.a index\n    push.l.v a\n    pop.v.v local.b\n"),
         nullptr},
        // a holds a number: no element step takes it.
        {"not_an_array", Loop("not_an_array", 5, "", kZero, kZero, 5, "add", "    push.i.e 4\n    conv.i.v\n"
                                                                              "    pop.v.v local.a\n"),
         nullptr},
    };
    return cases;
}

class ElementLoops : public ::testing::Test {
protected:
    void TearDown() override {
        VM_SetWordLoop(false);
        Array_SetCopyOnWrite(false);
    }
};

TEST_F(ElementLoops, LoopsOverElementsGiveAndCountWhatTheHandlersDo) {
    const std::vector<Case> cases = Cases();
    LoadedPackage package(ScriptsPackageText(cases, [](const Case& c) { return c.source; }));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const bool copyOnWrite : {false, true}) {
        Array_SetCopyOnWrite(copyOnWrite);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (copyOnWrite ? " (copy on write)" : ""));
            const std::string outcome = FastOutcomeFromEveryPumpTurn(package, c.name.c_str());
            if (c.result != nullptr) {
                EXPECT_EQ(outcome, c.result);
            }
        }
    }
    Array_SetCopyOnWrite(false);
    // The cases that leave the loop of steps end where the handlers end.
    EXPECT_EQ(ScriptOutcome(package, "past_the_end").rfind("error: ", 0), 0u);
    EXPECT_EQ(ScriptOutcome(package, "remainder_by_zero").rfind("error: ", 0), 0u);
}

} // namespace element_loops_test
