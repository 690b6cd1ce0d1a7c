/*
 * Small programs written as VM assembly text are loaded into a Scene and run against instances or
 * structs, and what they leave is compared with expected text. A script reports by pushing values
 * and ending in a recording call. Run returns the arguments of the last such call, or the error
 * message as a single element if the code failed, and Pushed turns the arguments back into push
 * order. Several tests run each script twice, first in the fast loop and then with
 * VM_SetWordLoop(true), which selects the general instructions, and require equal answers. That
 * switch, g_testMethod and g_records are global, so a test has to put them back or set them up
 * before the next run relies on them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "foundation/run/run_state.h"
#include "objects/instances/instance.h"
#include "script/builtins/builtin_variables.h"
#include "script/calls/access_state.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_execute.h"
#include "script/calls/variable_access.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/global_object.h"
#include "script/gc/object_creation.h"
#include "script/script_fixture.h"
#include "script/values/ref_array.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/debug_step.h"
#include "script/vm/vm_execute.h"
#include "script/vm/vm_fast_ops.h"
#include "script/vm/vm_variables.h"
#include "support/instance_fixture.h"

namespace {

using Texts = std::vector<std::string>;

// The recorded values in the order the code pushed them (the last pushed is argument 0).
Texts Pushed(Texts recorded) { return Texts(recorded.rbegin(), recorded.rend()); }

// Gives a value item made from an int32, the form in which these scripts hand an instance id such
// as 100002 to a selector that takes its target from the stack.
std::string PushInt(int value) { return "push.i " + std::to_string(value) + "\nconv.i.v\n"; }
constexpr const char* kNoIndex = "-2147483648"; // no array index, as messages print it

// Each selector written and read back by compiled code. Self is instance a, other instance b.
TEST(VariableInstructions, EverySelectorReadsWhatItWrote) {
    // The nine writes come before the fifteen reads, so a write that landed in the wrong place
    // would show in another selector's answer. The count given to Record has to match the number
    // of pushes: nine reads mirror the writes, and six more reach the same variables by other
    // forms.
    Scene scene({{"main", PushNumber(1) + "pop.v.v self.hp\n" + PushNumber(2) + "pop.v.v other.hp\n" +
                              PushNumber(3) + "pop.v.v global.g\n" + PushNumber(4) + "pop.v.v local.l\n" +
                              PushNumber(5) + "pop.v.v 1.hp\n" +           // every instance of obj_b
                              PushNumber(6) + "pop.v.v 100003.hp\n" +      // instance c
                              PushNumber(7) + "pop.v.v static.s\n" +
                              PushNumber(8) + "pop.v.v globalscope.gs\n" +
                              PushNumber(9) + "pop.v.v builtin.test_global\n" +
                              "push.v self.hp\npush.v other.hp\npush.v global.g\npush.v local.l\npush.v 1.hp\n"
                              "push.v 100003.hp\npush.v static.s\npush.v globalscope.gs\npush.v builtin.test_global\n"
                              "push.v all.hp\npush.l.v l\npush.g.v g\npush.v localself.l\npush.v localself.hp\n"
                              "push.v builtin.hp\n" +
                              Record(15)}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    // The answers follow the order of the writes. Instance b got 2 through other and then 5
    // through object index 1, so both other.hp and 1.hp read 5, while 100003.hp reads the later 6.
    // The selector all.hp answers with a's 1. localself.l finds the local's 4, but localself.hp
    // has no such local and falls to self's 1, as builtin.hp does.
    EXPECT_EQ(Pushed(scene.Run("main", scene.m_a, scene.m_b)),
              (Texts{"number 1", "number 5", "number 3", "number 4", "number 5", "number 6", "number 7", "number 8",
                     "number 9", "number 1", "number 4", "number 3", "number 4", "number 1", "number 1"}));
    EXPECT_EQ(g_testGlobal, 9.0) << "through the built-in variable's setter";
    RValue out{};
    RValue_InitUnset(&out);
    // Reads b's hp through the C++ access function instead of an instruction, so the check doesn't
    // depend on the push forms that the script has just used.
    ASSERT_TRUE(Variable_GetOnObject(scene.m_b, Variable_FindId("hp"), ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_EQ(Describe(out), "number 5") << "obj_b's write came after other's";
}

// Reading and writing the instance variable "x" of the test table goes through its getter and
// setter; a variable the instance lacks is found in the running code's static object.
TEST(VariableInstructions, BuiltinInstanceVariablesAndStaticsOfTheRunningCode) {
    // The name kept is written just to the static object and not to self, so the 3 that self.kept
    // reads can come from nowhere but the fall through to the running code's statics.
    Scene scene({{"main", PushNumber(12) + "pop.v.v self.x\npush.v self.x\n" + PushNumber(3) + "pop.v.v static.kept\n" +
                              "push.v self.kept\n" + Record(2)}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    EXPECT_EQ(Pushed(scene.Run("main", scene.m_a)), (Texts{"number 12", "number 3"}));
    // Looks at the C++ field itself: a store that had made an ordinary member called x would still
    // read back as 12 in the script, but would leave this field unchanged. 12 is exact in single
    // precision, so plain equality is enough.
    EXPECT_EQ(scene.m_a->i_x, 12.0f);
}

// Reads and writes of self's variables named in the word have a short way for an instance's
// built-in variables and for plain values the object holds; the debugger's loop runs the general
// instructions. Each case gives the same answer both ways, on an instance, a struct and no self.
TEST(VariableInstructions, SelfVariablesTheShortWayAndTheGeneralWayAgree) {
    // The store's source type varies on purpose. In "builtin", x takes a value item, then a double
    // (2.5), then an int32 (7), with a read after each; "own" does the same for members with a
    // number, a string and a bool. "captured" goes on after its failing read to a recording call,
    // which lets the test see whether anything ran past the failure.
    Scene scene({{"builtin", PushNumber(12) + "pop.v.v self.x\npush.v self.x\npush.d 2.5\npop.v.d self.x\npush.v self.x\n"
                             "push.i 7\npop.v.i self.x\npush.v self.x\n" + Record(3)},
                 {"own", PushNumber(7) + "pop.v.v self.hp\npush.v self.hp\npush.s \"t\"\nconv.s.v\npop.v.v self.name\n"
                         "push.v self.name\npush.b true\npop.v.b self.flag\npush.v self.flag\n" + Record(3)},
                 {"text", "push.s \"text\"\nconv.s.v\npop.v.v self.x\npush.v self.x\n" + Record(1)},
                 {"readonly", PushNumber(1) + "pop.v.v self.id\n"},
                 {"read", "push.v self.id\n" + Record(1)},
                 {"missing", "push.v self.missing\n"},
                 {"captured", "push.v self.missing\npopz.v\n" + PushNumber(1) + Record(1)}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    const std::string none = kNoIndex;
    struct Case {
        const char* script;
        int self; // 0: instance a, 1: a struct, 2: none
        Texts expected;
    };
    // A case whose code fails expects the message as its one element. The ids inside the messages
    // are looked up with Scene::Id, so the test doesn't depend on how variables happen to be
    // numbered. With no self, "builtin" fails at its first store and never reaches the recording
    // call.
    const Case cases[] = {
        {"builtin", 0, {"number 12", "number 2.5", "number 7"}},
        {"own", 0, {"number 7", "string t", "bool 1"}},
        {"own", 1, {"number 7", "string t", "bool 1"}},
        {"readonly", 0, {"unable to set built in variable id\n"}},
        {"read", 0, {"number 100001"}},
        {"missing", 0, {"Variable obj_a.missing(" + Scene::Id("missing") + ", " + none + ") not set before reading it."}},
        {"builtin", 2, {"Pop :: Execution Error - Variable set failed x - read only variable?"}},
    };
    // One struct can serve both ways here because "own", the script run on it, writes each member
    // before reading it. Nothing left by the first run can change the second run's answer.
    CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    for (const Case& c : cases) {
        CVObjectBase* self = c.self == 0 ? static_cast<CVObjectBase*>(scene.m_a) : c.self == 1 ? object : nullptr;
        SCOPED_TRACE(std::string(c.script) + " on self " + std::to_string(c.self));
        const Texts shortWay = Pushed(scene.Run(c.script, self, self));
        // The loop choice is global and outlasts the run, so it is set just around the general
        // run. If it stayed on, the next case's first run would use the general instructions too,
        // and the comparison would check them against themselves.
        VM_SetWordLoop(true);
        const Texts general = Pushed(scene.Run(c.script, self, self));
        VM_SetWordLoop(false);
        // Two checks are needed: the first pins the answer itself, the second the agreement.
        // Agreement alone would also hold if both ways were wrong in the same manner.
        EXPECT_EQ(shortWay, c.expected);
        EXPECT_EQ(general, shortWay);
    }
    // While errors are captured, the failed read ends the code where it stands, both ways.
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "general" : "short");
        VM_SetWordLoop(debug);
        // The scope lives for one pass of the loop, so each way starts with its own capture and
        // Failed() speaks of this pass alone.
        ErrorCaptureScope capture;
        // This pass calls Code_Execute directly instead of going through Run, so the records of
        // earlier runs have to be dropped by hand. Otherwise an old entry could make the emptiness
        // check below fail.
        g_records.clear();
        Code_Execute(scene.m_a, scene.m_a, scene.Code("captured"), nullptr, false);
        EXPECT_TRUE(capture.Failed());
        EXPECT_TRUE(g_records.empty()) << "nothing after the read ran";
        VM_SetWordLoop(false);
    }
    // A string into "x" goes through the setter too (which converts it); both ways agree.
    const Texts text = Pushed(scene.Run("text", scene.m_a, scene.m_a));
    VM_SetWordLoop(true);
    // Just the agreement is checked, not a fixed answer: what the text turns into is the setter's
    // business, and the test asks that both ways hand it over alike.
    EXPECT_EQ(Pushed(scene.Run("text", scene.m_a, scene.m_a)), text);
    VM_SetWordLoop(false);
}

// Reads of a global variable named in the word take a short way for a value that holds no
// reference; a string, an unset variable and a function's name go the general way. Every case
// gives the same answer as the debugger's loop, which runs the general instructions.
TEST(VariableInstructions, GlobalVariablesTheShortWayAndTheGeneralWayAgree) {
    // Four kinds of value are stored before any is read: a number, a string, a bool and an int32.
    // The string is the one that holds a reference, so this single script mixes reads that can
    // take the short way with one that can't. "function" reads the name of a registered built-in
    // as if it were a global variable.
    Scene scene({{"plain", PushNumber(7) + "pop.v.v global.n\npush.s \"t\"\nconv.s.v\npop.v.v global.s\n"
                           "push.b true\npop.v.b global.f\npush.i 5\npop.v.i global.i\n"
                           "push.v global.n\npush.v global.s\npush.v global.f\npush.v global.i\n" + Record(4)},
                 {"missing", "push.v global.never_set\n" + Record(1)},
                 {"function", "push.v global.test_record\n" + Record(1)}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    const std::string missing = "Variable <unknown_object>.never_set(" + Scene::Id("never_set") + ", " + kNoIndex +
                                ") not set before reading it.";
    // The unset global is reported with <unknown_object> in the place where a variable of an
    // instance would show its object's name. The function's name gives a value that is described
    // as an object, not an error.
    const std::pair<const char*, Texts> cases[] = {
        {"plain", {"number 7", "string t", "bool 1", "number 5"}},
        {"missing", {missing}},
        {"function", {"object"}},
    };
    // Both runs share the same global variables. This is harmless because "plain" stores before it
    // reads, and never_set is not written by any of the scripts.
    for (const auto& [script, expected] : cases) {
        SCOPED_TRACE(script);
        const Texts shortWay = Pushed(scene.Run(script, scene.m_a, scene.m_a));
        VM_SetWordLoop(true);
        const Texts general = Pushed(scene.Run(script, scene.m_a, scene.m_a));
        VM_SetWordLoop(false);
        EXPECT_EQ(shortWay, expected);
        EXPECT_EQ(general, shortWay);
    }
}

// "x" of the test table is an instance field that the fast loop reads and writes at its place,
// an operation's result stored straight into it; anything it does not take (another kind of value,
// a struct as self, no self) goes the general way. The debugger's loop runs the general
// instructions: every case gives the same answer both ways.
TEST(VariableInstructions, SelfFieldsTheShortWayAndTheGeneralWayAgree) {
    // Puts a known 10 into x at the start of a script, so its result can be worked by hand
    // whatever an earlier run left in the field.
    const std::string setTen = PushNumber(10) + "pop.v.v self.x\n";
    // From x = 10, "sum" gives 10 + 3 = 13 and "square" 10 * 10 = 100. In "wrap" the test 10 > 5
    // holds, so bf doesn't jump and x becomes 10 - 1024 = -1014. "kept" drops one read and doubles
    // the next, giving 20. In "nan" the product of 1e300 and 1e300 overflows to infinity; the bt
    // after the comparison must not jump, so 1 is recorded and exit keeps the code from running on
    // into "less".
    Scene scene({{"sum", setTen + "push.v self.x\npush.i.e 3\nadd.i.v\npop.v.v self.x\npush.v self.x\n" + Record(1)},
                 {"square", setTen + "push.v self.x\npush.v self.x\nmul.v.v\npop.v.v self.x\npush.v self.x\n" + Record(1)},
                 {"wrap", setTen + "push.v self.x\npush.i.e 5\nset.i.v gt\nbf done\npush.v self.x\npush.i 1024\n"
                                   "sub.i.v\npop.v.v self.x\ndone:\npush.v self.x\n" + Record(1)},
                 {"narrowed", "push.d 0.1\nconv.d.v\npop.v.v self.x\npush.v self.x\n" + Record(1)},
                 {"kept", setTen + "push.v self.x\npopz.v\npush.v self.x\npush.i.e 2\nmul.i.v\n" + Record(1)},
                 {"unread", "push.v self.x\n" + Record(1)},
                 // Infinity less itself: a NaN, which no comparison of the fast loop takes.
                 {"nan", "push.d 1e300\nconv.d.v\npush.d 1e300\nconv.d.v\nmul.v.v\npop.v.v self.x\npush.v self.x\n"
                         "push.v self.x\nsub.v.v\npop.v.v self.x\npush.v self.x\npush.i.e 5\nset.i.v lt\nbt less\n" +
                         PushNumber(1) + Record(1) + "exit\nless:\n" + PushNumber(2) + Record(1)}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    struct Case {
        const char* script;
        int self; // 0: instance a, 1: a struct, 2: none
        Texts expected;
    };
    // The same script can have different right answers by self. Storing 0.1 into the instance's
    // float field and reading it back gives 0.100000001490116, while a struct keeps x as an
    // ordinary member and returns 0.1. "unread" runs on a struct because there x doesn't exist
    // until something stores it.
    const Case cases[] = {
        {"sum", 0, {"number 13"}},
        {"sum", 1, {"number 13"}},
        {"square", 0, {"number 100"}},
        {"wrap", 0, {"number -1014"}},
        {"wrap", 1, {"number -1014"}},
        {"narrowed", 0, {"number 0.100000001490116"}}, // kept in single precision
        {"narrowed", 1, {"number 0.1"}},               // a struct's member keeps the double
        {"kept", 0, {"number 20"}},
        {"unread", 1, {"Variable <unknown_object>.x(" + std::to_string(BuiltinVariable_Find("x")) + ", " + kNoIndex +
                       ") not set before reading it."}},
        {"sum", 2, {"Pop :: Execution Error - Variable set failed x - read only variable?"}},
        {"nan", 0, {"number 1"}}, // NaN is not less than 5
        {"nan", 1, {"number 1"}},
    };
    for (const Case& c : cases) {
        // A new struct for each case matters to "unread": a shared one would still hold the x that
        // "sum", "wrap" or "narrowed" stored before it, and the read would succeed instead of
        // reporting the missing variable.
        CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        CVObjectBase* self = c.self == 0 ? static_cast<CVObjectBase*>(scene.m_a) : c.self == 1 ? object : nullptr;
        SCOPED_TRACE(std::string(c.script) + " on self " + std::to_string(c.self));
        // The field is cleared before each of the two runs so that what it holds afterwards comes
        // from that run. Without the second reset, a general run that failed to store would still
        // match, because the value left by the short way would be sitting there.
        scene.m_a->i_x = 0.0f;
        const Texts shortWay = Pushed(scene.Run(c.script, self, self));
        const float shortX = scene.m_a->i_x;
        scene.m_a->i_x = 0.0f;
        // The general way gets its own struct for the same reason as the field's reset: it must
        // not find members that the first run created.
        CVObjectBase* fresh = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        VM_SetWordLoop(true);
        const Texts general = Pushed(scene.Run(c.script, c.self == 1 ? fresh : self, c.self == 1 ? fresh : self));
        VM_SetWordLoop(false);
        EXPECT_EQ(shortWay, c.expected);
        EXPECT_EQ(general, shortWay);
        // The bits are compared instead of the floats because the "nan" case leaves a NaN in the
        // field, and a NaN is unequal to itself. Comparing bits also tells 0 from -0, which float
        // equality would not.
        EXPECT_EQ(std::bit_cast<uint32_t>(scene.m_a->i_x), std::bit_cast<uint32_t>(shortX))
            << "the instance's field holds what the short way left";
    }
}

// A self field compared with a constant and the branch on the comparison run as one step; every
// comparison, either branch and either constant's form give what the general instructions give,
// for values below, at (within the comparison tolerance) and above the constant, on an instance
// and on a struct (which the step leaves to the general way).
TEST(VariableInstructions, ASelfFieldsComparisonAndItsBranchAsOneStep) {
    const char* const comparisons[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    // Two encodings of the constant are covered: 5 fits in the instruction word, while 70000 is
    // beyond the range of a signed 16-bit immediate and follows as an operand.
    const char* const constants[] = {"push.i.e 5\n", "push.i 70000\n"}; // an immediate and an operand
    std::vector<std::pair<std::string, std::string>> scripts;
    std::vector<std::string> names;
    for (const char* comparison : comparisons) {
        for (const char* branch : {"bt", "bf"}) {
            for (const char* constant : constants) {
                // The names are numbered in loop order, with the constant changing fastest, so a
                // script's number is comparison * 4 + branch * 2 + constant. For example c0 is lt,
                // bt, 5, then c1 is lt, bt, 70000, and c2 is lt, bf, 5. The six comparisons make
                // 24 scripts, c0 to c23.
                names.push_back("c" + std::to_string(names.size()));
                // Records 1 when the branch is not taken and 2 when it is. The exit between them
                // is needed: without it the untaken path would run on into "taken", and its last
                // record would be 2 as well.
                const std::string body = "push.v self.x\n" + std::string(constant) + "set.i.v " + comparison + "\n" +
                                         branch + " taken\n" + PushNumber(1) + Record(1) + "exit\ntaken:\n" +
                                         PushNumber(2) + Record(1);
                scripts.emplace_back(names.back(), body);
            }
        }
    }
    // Setters of x for each value: 5 + 2^-20 is equal to 5 within the tolerance.
    const char* const values[] = {"4", "5", "5.00000095367431640625", "6.5", "-1048576", "70000", "70001.5"};
    // The setters are separate scripts, v0 to v6, named after the 24 comparisons in the same list.
    // The value 5 + 2^-20 survives being stored in the float field: between 4 and 8 single
    // precision steps by 2^-21, so it lies exactly two steps above 5 and still tests the
    // tolerance.
    for (size_t i = 0; i < std::size(values); ++i) {
        names.push_back("v" + std::to_string(i));
        scripts.emplace_back(names.back(), std::string("push.d ") + values[i] + "\nconv.d.v\npop.v.v self.x\n");
    }
    std::string source;
    std::string table;
    // Code blocks and table entries are gathered apart because the package text has the bodies
    // first and then one scripts block that names them.
    for (const auto& [name, body] : scripts) {
        source += "code vtl_Script_" + name + " {\n" + body + "}\n";
        table += " " + name + " vtl_Script_" + name + "\n";
    }
    Scene scene({}, source + "scripts {\n" + table + "}\n");
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    CCode* first = scene.Code("c0");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(VM_PredecodeBuffer(first->m_bytecode));
    // Makes sure the combined step is really formed at the first instruction. If predecoding
    // stopped producing it, the runs below would still agree, but they would no longer test the
    // step.
    EXPECT_EQ(first->m_bytecode->m_fastOps[0], FAST_SELF_FIELD_BRANCH);
    CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    // Stops before the setters at the end of the list: with 31 names and 7 values, c goes from 0
    // to 23.
    for (size_t c = 0; c + std::size(values) < names.size(); ++c) {
        for (size_t v = 0; v < std::size(values); ++v) {
            for (const bool instance : {true, false}) {
                SCOPED_TRACE(names[c] + " with x " + values[v] + (instance ? " on an instance" : " on a struct"));
                CVObjectBase* self = instance ? static_cast<CVObjectBase*>(scene.m_a) : object;
                const std::string setter = "v" + std::to_string(v);
                // One setter run serves both ways, since the comparison scripts read x without
                // storing to it. The empty answer also shows that the store raised no error,
                // because a message would come back as an element.
                EXPECT_EQ(scene.Run(setter.c_str(), self, self), Texts{});
                const Texts shortWay = scene.Run(names[c].c_str(), self, self);
                VM_SetWordLoop(true);
                const Texts general = scene.Run(names[c].c_str(), self, self);
                VM_SetWordLoop(false);
                // Two empty answers would compare equal, so the test first requires that something
                // came back.
                ASSERT_EQ(shortWay.size(), 1u);
                EXPECT_EQ(general, shortWay);
            }
        }
    }
    // The answers themselves, for one comparison each way (x = 6.5).
    ASSERT_EQ(scene.Run("v3", scene.m_a), Texts{});
    // The setter v3 has just put 6.5 into x. Scripts 0 and 2 share the comparison and the constant
    // and differ just in the branch, so the same false result must give opposite paths: bt falls
    // through and bf jumps.
    EXPECT_EQ(scene.Run(names[0].c_str(), scene.m_a), Texts{"number 1"}) << "6.5 < 5 is false: no branch";
    EXPECT_EQ(scene.Run(names[2].c_str(), scene.m_a), Texts{"number 2"}) << "6.5 < 5 is false: bf branches";
}

// A variable of self updated by a local, an argument or a constant and stored back is one step:
// "x", an instance's float field, at its place (an int32 constant's update is the constant form's
// already), and "hp", self's own, at the slot its push's member hint finds. On a struct (where x is
// a member too), with no self, with a value that is no number, with a remainder by zero or while a
// rollback session runs it goes the stack code's way. Every case gives the same answer and leaves
// the same field both ways.
TEST(VariableInstructions, ASelfVariablesUpdateByALocalAnArgumentOrAConstantAsOneStep) {
    struct Body {
        const char* name;
        std::string code; // VAR stands for the variable
    };
    // The shared end of each body: it stores the result back into the same variable, then reads it
    // again, so the recorded value is what the variable holds and not what the arithmetic left on
    // the stack.
    const std::string after = "pop.v.v self.VAR\npush.v self.VAR\n" + Record(1) + "exit\n";
    // Stores 10 and then leaves a read of the variable on the stack. That read is the left operand
    // of the update that follows, and the first instruction of the run taken as one step.
    const std::string setTen = PushNumber(10) + "pop.v.v self.VAR\npush.v self.VAR\n";
    // The left operand is 10 in the bodies that begin the update with setTen, which gives 10 - 3 =
    // 7, 10 * 2.5 = 25 (2.5 being the argument), 10 + 0.25 = 10.25, 10 + 4 = 14 and 10 mod 3 = 1.
    // The others feed the step operands it has to decline: a zero divisor, a string or unset
    // local, and a variable that was given a string.
    const Body bodies[] = {
        {"by_local", PushNumber(3) + "pop.v.v local.d\n" + setTen + "push.l.v d\nsub.v.v\n" + after},
        {"by_argument", setTen + "push.v argscope.0\nmul.v.v\n" + after},
        {"by_double", setTen + "push.d 0.25\nadd.d.v\n" + after},
        {"by_constant", setTen + "push.i.e 4\nadd.i.v\n" + after},
        {"remainder", PushNumber(3) + "pop.v.v local.d\n" + setTen + "push.l.v d\nmod.v.v\n" + after},
        {"remainder_by_zero", PushNumber(0) + "pop.v.v local.d\n" + setTen + "push.l.v d\nmod.v.v\n" + after},
        {"string_local", "push.s \"s\"\nconv.s.v\npop.v.v local.d\n" + setTen + "push.l.v d\nsub.v.v\n" + after},
        {"unset_local", setTen + "push.l.v d\nadd.v.v\n" + after},
        {"string_variable", "push.s \"s\"\nconv.s.v\npop.v.v self.VAR\npush.v self.VAR\npush.i.e 4\nadd.i.v\n" + after},
    };
    // Takes the text by value, so the same body can be filled in once for x and once for hp. The
    // search resumes at the place just replaced, which ends only because neither variable's name
    // contains VAR.
    const auto named = [](std::string text, const char* variable) {
        for (size_t at = text.find("VAR"); at != std::string::npos; at = text.find("VAR", at)) text.replace(at, 3, variable);
        return text;
    };
    std::string source;
    std::string table = "scripts {\n";
    for (const char* variable : {"x", "hp"}) {
        for (const Body& body : bodies) {
            const std::string name = std::string(body.name) + "_" + variable;
            source += "code vtl_Script_" + name + "_body arguments=1 locals=1 {\n" + named(body.code, variable) + "}\n";
            // The wrapper pushes 2.5 and calls the body with one argument, so that argscope.0 has
            // something to read. The body is a script of its own, which also lets the test inspect
            // its predecoded instructions apart from the call.
            source += "code vtl_Script_" + name + " {\npush.d 2.5\nconv.d.v\ncall " + name + "_body 1\nexit\n}\n";
            table += " " + name + "_body vtl_Script_" + name + "_body\n " + name + " vtl_Script_" + name + "\n";
        }
        // Calls the "by_argument" body with no arguments, so its argument 0 lies past the count.
        // The step was formed when the code was predecoded and has to notice this while it runs.
        source += std::string("code vtl_Script_no_argument_") + variable + " {\ncall by_argument_" + variable +
                  "_body 0\nexit\n}\n";
        table += std::string(" no_argument_") + variable + " vtl_Script_no_argument_" + variable + "\n";
    }
    Scene scene({}, source + table + "}\n");
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    for (const char* variable : {"x", "hp"}) {
        // The two variables use different steps: x is a float field of the instance, while hp is a
        // variable that self holds in a slot of its own.
        const uint8_t wanted = std::string(variable) == "x" ? FAST_SELF_FIELD_STEP : FAST_SELF_VARIABLE_STEP;
        for (const Body& body : bodies) {
            const std::string name = std::string(body.name) + "_" + variable;
            SCOPED_TRACE(name);
            CCode* code = scene.Code((name + "_body").c_str());
            ASSERT_NE(code, nullptr);
            ASSERT_TRUE(VM_PredecodeBuffer(code->m_bytecode));
            const VMBuffer* buffer = code->m_bytecode;
            int32_t steps = 0;
            // m_size counts bytes and the map has one entry for each four-byte word. A negative
            // entry gives no instruction index, so it is skipped before it can be used to index
            // m_fastOps.
            for (int32_t word = 0; word < buffer->m_size / 4; ++word) {
                const int32_t index = buffer->m_wordMap[word];
                if (index >= 0 && buffer->m_fastOps[index] == wanted) {
                    ++steps;
                    // The fallback is the ordinary push of the variable, so the stack code can
                    // start from the run's first instruction when the step declines. The span of 4
                    // covers the push of the variable, the push of the operand, the arithmetic and
                    // the store.
                    EXPECT_EQ(buffer->m_registerSteps[index].fallback,
                              wanted == FAST_SELF_FIELD_STEP ? FAST_PUSH_SELF_FIELD : FAST_PUSH_SELF);
                    EXPECT_EQ(buffer->m_registerSteps[index].span, 4);
                }
            }
            // (An int32 constant's update of the field is the constant form's.)
            const bool int32Constant = body.code.find("push.i.e 4\nadd.i.v") != std::string::npos;
            // Exactly one step is expected, or none where an int32 constant updates x. The text
            // search finds that pattern in "string_variable" as well as in "by_constant", so for x
            // both expect 0, while for hp both expect 1.
            EXPECT_EQ(steps, wanted == FAST_SELF_FIELD_STEP && int32Constant ? 0 : 1);
        }
    }
    struct Case {
        const char* script;
        Texts expected; // worked by hand where the step takes the operands as they are; empty: the general way's
    };
    // An empty expectation means that the test fixes no answer and asks only that the two ways
    // agree, be it on a value or on an error message.
    const Case cases[] = {
        {"by_local", {"number 7"}}, {"by_argument", {"number 25"}}, {"by_double", {"number 10.25"}},
        {"by_constant", {"number 14"}}, {"remainder", {"number 1"}}, {"remainder_by_zero", {}},
        {"string_local", {}}, {"unset_local", {}}, {"string_variable", {}}, {"no_argument", {}},
    };
    // The combinations multiply to 2 * 2 * 10 * 3 = 120 cases, each run both ways. The hand-worked
    // answers have to hold with the rollback flag on as well, since the flag may change the path
    // taken but not the result.
    for (const bool rollback : {false, true}) {
        for (const char* variable : {"x", "hp"}) {
            for (const Case& c : cases) {
                for (int selfKind = 0; selfKind < 3; ++selfKind) { // instance a, a struct, none
                    const std::string name = std::string(c.script) + "_" + variable;
                    SCOPED_TRACE(name + " on self " + std::to_string(selfKind) +
                                 (rollback ? " while a rollback session runs" : ""));
                    CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
                    CVObjectBase* self =
                        selfKind == 0 ? static_cast<CVObjectBase*>(scene.m_a) : selfKind == 1 ? object : nullptr;
                    // This flag is global, so it is set for both runs and cleared before the
                    // checks. No ASSERT stands between setting and clearing, so a failed check
                    // can't leave the flag or the loop choice on for later tests.
                    g_Run.RollbackRunning = rollback;
                    scene.m_a->i_x = 0.0f;
                    const Texts shortWay = scene.Run(name.c_str(), self, self);
                    const float shortX = scene.m_a->i_x;
                    scene.m_a->i_x = 0.0f;
                    // The first run stored into the other struct; a fresh one gives the general
                    // way the same starting point.
                    CVObjectBase* fresh = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
                    VM_SetWordLoop(true);
                    const Texts general =
                        scene.Run(name.c_str(), selfKind == 1 ? fresh : self, selfKind == 1 ? fresh : self);
                    VM_SetWordLoop(false);
                    g_Run.RollbackRunning = false;
                    // With no self there is nothing to hold the variable, so the worked answers
                    // apply to the instance and the struct only. For self kind 2 the agreement
                    // check below does the work.
                    if (!c.expected.empty() && selfKind < 2) {
                        EXPECT_EQ(shortWay, c.expected);
                    }
                    EXPECT_EQ(general, shortWay);
                    EXPECT_EQ(std::bit_cast<uint32_t>(scene.m_a->i_x), std::bit_cast<uint32_t>(shortX))
                        << "the instance's field holds what the short way left";
                }
            }
        }
    }
}

// These scripts fail at a read, and the whole message is compared because its parts tell which
// path reported it: locals, globals, built-ins and array elements each have their own wording.
TEST(VariableInstructions, ReadsThatFindNothingReportWhatTheyMissed) {
    const std::string hp = Scene::Id("hp");
    struct Case {
        std::string body;
        std::string expected;
    };
    // No script here writes hp, so "first" fails even though it finds an instance of object 1.
    // "range" stores one element at index 1, which makes an array of length 2, and then reads
    // index 5.
    Scene scene({{"self", "push.v self.missing\n"},
                 {"noone", "push.v noone.hp\n"},
                 {"unsetsel", "push.v unset.hp\n"},
                 {"object", "push.v 7.hp\n"},
                 {"local", "push.l.v nolocal\n"},
                 {"global", "push.g.v noglobal\n"},
                 {"builtin", "push.b.v 400\n"},
                 {"range", PushNumber(1) + "push.i.e 1\npop.v.v self.arr index\npush.i.e 5\npush.v self.arr index\n"},
                 {"first", "push.v 1.hp\n" + Record(1)}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    const std::string missing = Scene::Id("missing");
    const std::string hpId = Scene::Id("hp");
    EXPECT_EQ(Pushed(scene.Run("self", scene.m_a)),
              Texts{"Variable obj_a.missing(" + missing + ", " + kNoIndex + ") not set before reading it."});
    // Where the selector finds no instance, the message names <unknown_object>. This holds alike
    // for noone, for unset and for object index 7, which has no instance in the scene.
    EXPECT_EQ(Pushed(scene.Run("noone", scene.m_a)),
              Texts{"Variable <unknown_object>.hp(" + hpId + ", " + kNoIndex + ") not set before reading it."});
    EXPECT_EQ(Pushed(scene.Run("unsetsel", scene.m_a)),
              Texts{"Variable <unknown_object>.hp(" + hpId + ", " + kNoIndex + ") not set before reading it."});
    EXPECT_EQ(Pushed(scene.Run("object", scene.m_a)),
              Texts{"Variable <unknown_object>.hp(" + hpId + ", " + kNoIndex + ") not set before reading it."});
    EXPECT_EQ(Pushed(scene.Run("local", scene.m_a)),
              Texts{"local variable nolocal(" + Scene::Id("nolocal") + ") not set before reading it."});
    EXPECT_EQ(Pushed(scene.Run("global", scene.m_a)),
              Texts{"global variable name 'noglobal' index (" + Scene::Id("noglobal") + ") not set before reading it."});
    EXPECT_EQ(Pushed(scene.Run("builtin", scene.m_a)), Texts{"DoPushBuiltin :: variable index is out of range 400 max is 21"});
    // The brackets hold the array's length, 2, and not its last valid index. The -1 before the
    // variable's name is the self selector as a number.
    EXPECT_EQ(Pushed(scene.Run("range", scene.m_a)),
              Texts{"Push :: Execution Error - Variable Index [5] out of range [2] - -1.arr(" + Scene::Id("arr") +
                    ",5)"});
    // Here an instance was found and just lacks the variable, so the message names obj_b instead
    // of <unknown_object>.
    EXPECT_EQ(Pushed(scene.Run("first", scene.m_a)),
              Texts{"Variable obj_b.hp(" + hpId + ", " + kNoIndex + ") not set before reading it."});
}

// Each script pushes a value that cannot be stored and expects the reason as text. The message
// depends on where the store gives up: on the selector, on the built-in variable, on the search
// for an instance, on the array index or on the instruction word itself.
TEST(VariableInstructions, WritesThatCannotLandReportWhy) {
    // In "negative" the index is pushed after the value, so it lies on top when the store runs.
    // "malformed" is given as a raw word, which lets the test feed the store a form that the other
    // scripts don't write.
    Scene scene({{"all", PushNumber(1) + "pop.v.v all.hp\n"},
                 {"noone", PushNumber(1) + "pop.v.v noone.hp\n"},
                 {"below", PushNumber(1) + "pop.v.v -20.hp\n"},
                 {"readonly", PushNumber(1) + "pop.v.v builtin.argument_relative\n"},
                 {"refused", "push.s \"text\"\nconv.s.v\npop.v.v builtin.test_global\n"},
                 {"idset", PushNumber(1) + "pop.v.v self.id\n"},
                 {"object", PushNumber(1) + "pop.v.v 9.hp\n"},
                 {"instance", PushNumber(1) + "pop.v.v 100099.hp\n"},
                 {"negative", PushNumber(1) + "push.i.e -1\npop.v.v self.arr index\n"},
                 {"malformed", ".word 0x05f00000\n"}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    EXPECT_EQ(Pushed(scene.Run("all", scene.m_a)),
              Texts{"Pop :: Execution Error - Variable references invalid object (-3).hp"});
    EXPECT_EQ(Pushed(scene.Run("noone", scene.m_a)),
              Texts{"Pop :: Execution Error - Variable references invalid object (-4).hp"});
    EXPECT_EQ(Pushed(scene.Run("below", scene.m_a)),
              Texts{"Pop :: Execution Error - Variable references invalid object (-20).hp"});
    EXPECT_EQ(Pushed(scene.Run("readonly", scene.m_a)), Texts{"unable to set built in variable argument_relative\n"});
    // test_global accepts numbers, as the first test shows, so this is a failed set and not a
    // read-only variable. That is why the wording differs from the one for argument_relative just
    // above.
    EXPECT_EQ(Pushed(scene.Run("refused", scene.m_a)),
              Texts{"Pop :: Execution Error - Variable set failed test_global - read only variable?"});
    EXPECT_EQ(Pushed(scene.Run("idset", scene.m_a)), Texts{"unable to set built in variable id\n"});
    // A small number is looked up as an object index and the message has room for that object's
    // name. The id 100099 in the next check is reported without a name.
    EXPECT_EQ(Pushed(scene.Run("object", scene.m_a)), Texts{"Unable to find any instance for object index '9' name '(null)'"});
    EXPECT_EQ(Pushed(scene.Run("instance", scene.m_a)), Texts{"Unable to find any instance for object index '100099'"});
    // The array doesn't exist yet when the index is checked, so the length shown is 0.
    EXPECT_EQ(Pushed(scene.Run("negative", scene.m_a)),
              Texts{"Pop :: Execution Error - Variable Index [-1] out of range [0] - -1.arr(" + Scene::Id("arr") +
                    ",-1)"});
    EXPECT_EQ(Pushed(scene.Run("malformed", scene.m_a)), Texts{"Pop :: Execution Error - Instruction malformed"});
}

// The selectors that take their target from the stack: a value naming an instance (-9), and a
// container with a key (-10).
TEST(VariableInstructions, TargetsAndMembersFromTheStack) {
    // The order on the stack matters. A store through target takes the target from the top with
    // the value below it; member takes the container from the top, then the key, then the value.
    // "elements" shows that a container may be an array with a number as key: arr[2] was set to 5,
    // and key 2 reads it back.
    Scene scene({{"target", PushNumber(1) + "pop.v.v self.hp\n" + PushNumber(4) + PushInt(100002) + "pop.v.v target.hp\n" + PushInt(100002) +
                                "push.v target.hp\n" + PushNumber(0) + "push.v target.hp\n" + Record(2)},
                 {"member", "push.s \"hp\"\nconv.s.v\ncall test_method 0\npush.v member.hp\n" + PushNumber(9) +
                                "push.s \"hp\"\nconv.s.v\ncall test_method 0\npop.v.v member.hp\n"
                                "push.s \"hp\"\nconv.s.v\ncall test_method 0\npush.v member.hp\n" +
                                "push.s \"nothing\"\nconv.s.v\ncall test_method 0\npush.v member.hp\n" + Record(3)},
                 {"elements", PushNumber(5) + "push.i.e 2\npop.v.v self.arr index\n" + PushNumber(2) +
                                  "push.v self.arr\npush.v member.arr\n" + Record(1)},
                 {"undefined", "call test_method 0\npush.v target.hp\n"},
                 {"unknown", PushInt(100077) + "push.v target.hp\n"}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    CVObjectBase* point = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    RValue eleven = Number(11);
    // Sets the member from C++, so the script's first read through a key is tested before any
    // write through one has happened.
    point->SetVariable(Variable_FindId("hp"), ARRAY_INDEX_NONE, &eleven);
    EXPECT_EQ(Pushed(scene.Run("target", scene.m_a)), (Texts{"number 4", "number 1"})) << "object index 0 is obj_a";
    g_testMethod = ObjectValue(point);
    // The reads straddle the write: 11 is what was set above, 9 is what the script stored. The key
    // "nothing" gives undefined and not an error, unlike an unset variable read through self.
    EXPECT_EQ(Pushed(scene.Run("member", scene.m_a)), (Texts{"number 11", "number 9", "undefined"}));
    EXPECT_EQ(Pushed(scene.Run("elements", scene.m_a)), Texts{"number 5"});
    RValue_InitUndefined(&g_testMethod);
    EXPECT_EQ(Pushed(scene.Run("undefined", scene.m_a)),
              Texts{"Variable undefined.hp(" + Scene::Id("hp") + ", " + kNoIndex + ") cannot be resolved."});
    // With this flag on, the same unresolved target no longer ends in an error. The script records
    // nothing, so the empty answer means that it ran without a message. The flag is global and is
    // cleared right after.
    VM_IgnoreBadReferences = true;
    EXPECT_EQ(Pushed(scene.Run("undefined", scene.m_a)), Texts{}) << "read as undefined";
    VM_IgnoreBadReferences = false;
    EXPECT_EQ(Pushed(scene.Run("unknown", scene.m_a)), Texts{"Unable to find instance for object index 100077"});
}

// A member key that is not a string names the member its script text names: the number 3 and
// the text "3" are one member, 1.5 is "1.5", true is "true", undefined is "undefined". A struct
// without a "toString" gives no text: reading through it finds nothing, writing through it is
// reported.
TEST(VariableInstructions, MemberKeysThatAreNotStrings) {
    const std::string point = "call test_method 0\n";
    // Each store is read back through another spelling of its key: number 3 by "3", 1.5 by "1.5"
    // and true by "true". The int64 3 then writes 5 over the member that held 9, and number 3
    // reads that 5. The earlier 9 is already on the stack, so the record shows both. The last read
    // uses the struct itself as the key.
    Scene scene({{"keys", PushNumber(9) + PushNumber(3) + point + "pop.v.v member.hp\n" +
                              "push.s \"3\"\nconv.s.v\n" + point + "push.v member.hp\n" +
                              PushNumber(7) + "push.d 1.5\nconv.d.v\n" + point + "pop.v.v member.hp\n" +
                              "push.s \"1.5\"\nconv.s.v\n" + point + "push.v member.hp\n" +
                              PushNumber(4) + "push.b true\nconv.b.v\n" + point + "pop.v.v member.hp\n" +
                              "push.s \"true\"\nconv.s.v\n" + point + "push.v member.hp\n" +
                              PushNumber(5) + "push.l 3\nconv.l.v\n" + point + "pop.v.v member.hp\n" + PushNumber(3) + point +
                              "push.v member.hp\n" + PushNumber(6) + "call test_hold 0\n" + point + "pop.v.v member.hp\n" +
                              "push.s \"undefined\"\nconv.s.v\n" + point + "push.v member.hp\n" + point + point +
                              "push.v member.hp\n" + Record(6)},
                 {"structkey", PushNumber(1) + point + point + "pop.v.v member.hp\n"}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    CVObjectBase* container = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    g_testMethod = ObjectValue(container);
    EXPECT_EQ(Pushed(scene.Run("keys", scene.m_a)),
              (Texts{"number 9", "number 7", "number 4", "number 5", "number 6", "undefined"}));
    for (const char* name : {"3", "1.5", "true", "undefined"}) {
        // A name that has no id gives null here without asking the container, so the assertion
        // fails with that name in its message.
        RValue* member = Variable_FindId(name) >= 0 ? container->FindMemberByName(name) : nullptr;
        ASSERT_NE(member, nullptr) << name;
        EXPECT_NE(RValue_Kind(member), KIND_UNSET) << name;
    }
    // The failing key is fatal for a store but not for a read: the same struct used as a key gave
    // undefined at the end of "keys".
    EXPECT_EQ(Pushed(scene.Run("structkey", scene.m_a)), Texts{"could not convert array-style access key to a string"});
    RValue_InitUndefined(&g_testMethod);
}

// Arguments of the running call: by number, through "argument" and an index, and through the
// argument scope at depth 0. Arguments past the count read as undefined and cannot be written.
TEST(VariableInstructions, ArgumentsOfTheRunningCall) {
    // The caller pushes 30, 20, 10, and the last pushed is argument 0, so the callee sees 10, 20,
    // 30. "callee" reads argument 0 through the index before it overwrites it with 7, which is why
    // both 10 and 7 are recorded.
    Scene scene({{"callee", "push.v argument.argument1\npush.v argument.argument5\npush.i.e 0\n"
                            "push.v argument.argument index\npush.v argscope.1\n" +
                                PushNumber(7) + "pop.v.v argument.argument0\npush.v argument.argument0\n" +
                                PushNumber(8) + "pop.v.v argscope.2\npush.v argscope.2\n" + Record(6)},
                 {"writer", PushNumber(1) + "pop.v.v argument.argument5\n"},
                 {"main", PushNumber(30) + PushNumber(20) + PushNumber(10) + "call callee 3\npopz.v\n"},
                 {"failing", PushNumber(1) + "call writer 1\npopz.v\n"}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    EXPECT_EQ(Pushed(scene.Run("main", scene.m_a)),
              (Texts{"number 20", "undefined", "number 10", "number 20", "number 7", "number 8"}));
    // "writer" is called with a single argument, so argument5 is past the count. Reading it would
    // give undefined, but a store has no place to go and is an error.
    EXPECT_EQ(Pushed(scene.Run("failing", scene.m_a)),
              Texts{"Pop :: Execution Error - Variable set failed argument5 - read only variable?"});
}

// A name declared as global is redirected by selectors that would otherwise end at self. The
// undeclared name plain goes through the same builtin selector and shows the difference.
TEST(VariableInstructions, DeclaredGlobalsTakeTheBuiltinAndLocalThenSelfSelectors) {
    Scene scene({{"main", PushNumber(3) + "pop.v.v builtin.declared\n" + PushNumber(4) + "pop.v.v localself.declared\n" +
                              "push.v builtin.declared\npush.v global.declared\n" + PushNumber(5) +
                              "pop.v.v builtin.plain\npush.v self.plain\n" + Record(3)}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    // The declaration is made after loading, when the name has its id, and before the run. Both
    // stores then reach one global, so the second (4) replaces the first (3) and both reads give
    // 4.
    Variable_DeclareGlobal(Variable_FindId("declared"));
    EXPECT_EQ(Pushed(scene.Run("main", scene.m_a)), (Texts{"number 4", "number 4", "number 5"}));
    // The reads alone can't rule out that a copy was also stored on the instance, so its own slot
    // is checked too.
    EXPECT_EQ(Variable_OwnSlot(scene.m_a, Variable_FindId("declared")), nullptr) << "never on self";
}

// Delete forms push whether there was something to delete; type 9 with the local scope makes the
// local undefined.
TEST(VariableInstructions, DeleteFormsAndTheUndefinedStore) {
    // The first variable has id 100000, which the undefined store leaves alone.
    Scene scene({{"main", PushNumber(0) + "pop.v.v local.first\n" + PushNumber(5) + "pop.v.v local.l\npop.v.~ local.l\nconv.b.v\n"
                                      "call test_method 0\npop.v.v local.u\npop.v.~ local.u\nconv.b.v\n" +
                              PushNumber(6) + "pop.v.v globalscope.gone\npop.v.~ globalscope.gone\nconv.b.v\n" +
                              "push.v localscope.l\n" + PushNumber(6) + "pop.v.v localscope.l\npush.v local.l\n" +
                              "pop.v.~ localscope.l\nconv.b.v\npop.v.u localscope.l\npush.v local.l\n" + Record(7)},
                 {"nowhere", PushNumber(1) + "pop.v.v localscope.never\n"}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    // The local l survives its delete (false) and still reads 5. A store of 6 through localscope
    // is then seen through local, which shows that both selectors share one variable. The second
    // delete fails as well, and the undefined store finally clears it.
    EXPECT_EQ(Pushed(scene.Run("main", scene.m_a)),
              (Texts{"bool 0", "bool 1", "bool 1", "number 5", "number 6", "bool 0", "undefined"}))
        << "the local scope reads and writes the locals; a value written without attributes is not configurable";
    // The local scope reaches existing locals but doesn't create one, so storing to a name that
    // the code has no local for fails.
    EXPECT_EQ(Pushed(scene.Run("nowhere", scene.m_a)),
              Texts{"Pop :: Execution Error - Variable set failed never - read only variable?"});
}

TEST(VariableInstructions, PopConvertsItsValueAndSwapsItems) {
    // The first type letter after pop is the target. An int64 7 popped as i becomes a plain
    // number, while popped as v it stays an int64. In "swap" the items 1 and 2 change places, so
    // the record shows 2 below 1. "float" uses a source type that the store refuses.
    Scene scene({{"main", "push.l 7\npop.i.l self.a\npush.l 7\npop.v.l self.b\npush.b true\npop.v.b self.c\n"
                          "push.s \"t\"\npop.v.s self.d\npush.d 2.5\npop.v.d self.e\n"
                          "push.v self.a\npush.v self.b\npush.v self.c\npush.v self.d\npush.v self.e\n" +
                              Record(5)},
                 {"swap", PushNumber(1) + PushNumber(2) + "pop.e.v 4\n" + Record(2)},
                 {"float", "push.f 1.5\npop.v.f self.a\n"}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    EXPECT_EQ(Pushed(scene.Run("main", scene.m_a)), (Texts{"number 7", "int64 7", "bool 1", "string t", "number 2.5"}));
    EXPECT_EQ(Pushed(scene.Run("swap", scene.m_a)), (Texts{"number 2", "number 1"}));
    EXPECT_EQ(Pushed(scene.Run("float", scene.m_a)), Texts{"Pop :: Execution Engine"});
}

// Nested element writes: "push" for writing gives the slot of a[1], "pushac" that of a[1][2]
// (growing a[1]), "popaf" writes a[1][2][3]; reads go through "pushaf".
TEST(VariableInstructions, NestedArrayWritesThroughPushacAndPopaf) {
    // The index chain is 1, 2, 3 with the value 5 pushed first, so popaf finds the value below the
    // last index and the slot. The result is a[1][2][3] = 5.
    const std::string write = PushNumber(5) + "push.i.e 1\npush.v self.a grow\npush.i.e 2\npushac\npush.i.e 3\npopaf\n";
    // Reads the written element and then a[1][2][1], which was never written and exists because
    // the array grew past it; it has to read 0.
    const std::string read = "push.i.e 1\npush.v self.a index\npush.i.e 2\npushaf\npush.i.e 3\npushaf\n"
                             "push.i.e 1\npush.v self.a index\npush.i.e 2\npushaf\npush.i.e 1\npushaf\n";
    Scene scene({{"main", write + read + Record(2)},
                 {"grow", PushNumber(1) + "push.i.e 1\npop.v.v self.g index\n" + PushNumber(9) +
                              "push.i.e 0\npush.v self.g write\npush.i.e 5\npushac\npush.i.e 0\npopaf\n"},
                 {"flat", PushNumber(1) + "pop.v.v self.n\npush.v self.n\npush.i.e 0\npushac\n"},
                 {"outside", "push.i.e 1\npush.v self.a index\npush.i.e 9\npushaf\n"},
                 {"setup", PushNumber(1) + PushNumber(2) + "push.i.e 0\npopaf\n"}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    EXPECT_EQ(Pushed(scene.Run("main", scene.m_a)), (Texts{"number 5", "number 0"}));
    // The containers are checked from outside in, and each length before the element behind it is
    // used. An element at index n makes a length of n + 1: 2 for a, 3 for a[1] and 4 for a[1][2].
    RValue* a = Variable_OwnSlot(scene.m_a, Variable_FindId("a"));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->arr->m_length, 2);
    RefDynamicArrayOfRValue* inner = a->arr->m_items[1].arr;
    ASSERT_EQ(inner->m_length, 3);
    EXPECT_EQ(inner->m_items[2].arr->m_length, 4);
    // The slot is handed from one instruction to the next through this shared state. If it were
    // left set, a later popaf could work with an array from an earlier write.
    EXPECT_EQ(g_Access.ElementSlotArray, nullptr) << "popaf is done with it";

    // "pushac" with index 5 on an array of 2 grows it to 6; elements 2 to 4 read 0.
    EXPECT_EQ(Pushed(scene.Run("grow", scene.m_a)), Texts{});
    RValue* g = Variable_OwnSlot(scene.m_a, Variable_FindId("g"));
    ASSERT_NE(g, nullptr);
    // The script writes g[0][5][0] = 9, so g[0] must have become an array of length 6 whose
    // element 5 is itself an array of length 1.
    RefDynamicArrayOfRValue* row = g->arr->m_items[0].arr;
    ASSERT_EQ(row->m_length, 6);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(Describe(row->m_items[i]), "number 0");
    EXPECT_EQ(RValue_Kind(&row->m_items[5]), KIND_ARRAY);
    EXPECT_EQ(row->m_items[5].arr->m_length, 1);

    EXPECT_EQ(Pushed(scene.Run("flat", scene.m_a)), Texts{"variable is not an array"});
    // This depends on "main" having run first on the same instance: a[1] is still the array of
    // length 3 built there, so index 9 is outside it.
    EXPECT_EQ(Pushed(scene.Run("outside", scene.m_a)), Texts{"Variable Index [9] out of range [3]"});
    // popaf got two plain values and an index, with no push for writing before it, so there is no
    // slot to store into.
    EXPECT_EQ(Pushed(scene.Run("setup", scene.m_a)), Texts{"Array setup incorrect"});
}

// The compiled form of a static declaration: its initialiser runs on the first call only.
TEST(VariableInstructions, StaticsAreInitialisedOnce) {
    // The flag is tested at the top and set after the initialiser. The first run records "init"
    // and then 10, and ends by storing 20; the second jumps to "done" and reads that 20.
    Scene scene({{"counter", "isstaticok\nbt done\n" + PushNumber(10) + "pop.v.v static.count\n"
                             "push.s \"init\"\nconv.s.v\n" + Record(1) + "setstatic\n"
                             "done:\npush.v static.count\n" + Record(1) + PushNumber(20) + "pop.v.v static.count\n"}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    EXPECT_EQ(Pushed(scene.Run("counter", scene.m_a)), Texts{"number 10"});
    EXPECT_EQ(g_records.size(), 2u) << "the initialiser ran";
    // The second run uses another instance, which shows that the static and its flag belong to the
    // code and not to self.
    EXPECT_EQ(Pushed(scene.Run("counter", scene.m_b)), Texts{"number 20"});
    EXPECT_EQ(g_records.size(), 1u) << "and not again, whoever runs the code";
}

// Covers the small helper instructions at the edges of what they accept. The checks leave their
// operand on the stack, so the scripts can record the value after it has passed.
TEST(BreakHelpers, IndexChecksStaticFlagsAndTheNullishTest) {
    Scene scene({{"index", "push.i 31999\nchkindex\nconv.i.v\n" + Record(1) + "push.i 32000\nchkindex\n"},
                 {"negative", "push.i.e -1\nchkindex\n"},
                 {"statics", "isstaticok\nconv.b.v\nsetstatic\nisstaticok\nconv.b.v\n" + Record(2)},
                 {"nullish", "call test_method 0\nbreak -10\nconv.b.v\n" + PushNumber(0) + "break -10\nconv.b.v\n" +
                                 Record(4)},
                 {"owner", "push.i.e -7\nsetowner\n"},
                 {"unknown", "break -77\n"}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    EXPECT_EQ(Pushed(scene.Run("index", scene.m_a)), Texts{"Array index must be < 32000"});
    // The run returned the error message, but the recording call made before it is still in
    // g_records. That is how one script shows both sides of the limit: 31999 passes and 32000
    // fails.
    EXPECT_EQ(g_records.back().arguments, Texts{"number 31999"}) << "31999 passes";
    EXPECT_EQ(Pushed(scene.Run("negative", scene.m_a)), Texts{"Array index must be positive"});
    EXPECT_EQ(Pushed(scene.Run("statics", scene.m_a)), (Texts{"bool 0", "bool 1"}));
    RValue_InitUndefined(&g_testMethod);
    // The test keeps the value and pushes its answer above it, so two tests give four items:
    // undefined with true, then the number 0 with false. Zero is not taken as nullish.
    EXPECT_EQ(Pushed(scene.Run("nullish", scene.m_a)), (Texts{"undefined", "bool 1", "number 0", "bool 0"}));
    g_testMethod = RawValue(KIND_PTR, 0);
    EXPECT_EQ(Pushed(scene.Run("nullish", scene.m_a))[1], "bool 1") << "a null pointer value";
    RValue_InitUndefined(&g_testMethod);
    // The message prints the operand as 16 bits: 65536 - 77 = 65459, which is ffb3 in hexadecimal.
    EXPECT_EQ(Pushed(scene.Run("unknown", scene.m_a)), Texts{"Unhandled break instruction 0000ffb3"});
}

} // namespace
