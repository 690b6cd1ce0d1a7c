#include <gtest/gtest.h>

#include <string>

#include "script/builtins/builtin_functions.h"
#include "script/calls/call_method.h"
#include "script/calls/code_execute.h"
#include "script/calls/scripts.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_creation.h"
#include "script/script_fixture.h"
#include "script/structs/method_values.h"
#include "script/values/ref_string.h"
#include "script/vm/calls/vm_with.h"
#include "script/vm/debug_step.h"
#include "script/vm/vm_execute.h"
#include "support/vm_fixture.h"

namespace {

using Texts = std::vector<std::string>;

std::string RunAndCatch(LoadedPackage& package, const char* script) {
    RValue result{};
    RValue_InitUndefined(&result);
    CCode* code = package.ScriptCode(script);
    std::string message = RaisedMessage([&] { Code_Execute(nullptr, nullptr, code, &result, false); });
    RValue_SetUndefined(&result);
    return message;
}

// An error that leaves the interpreter leaves it as it was: no frame, no pending call, no chunk,
// no locals object, the argument globals restored; the caller's arguments are its own again,
// released once.
TEST(VMErrors, AnErrorLeavingTheInterpreterUndoesEveryPendingCall) {
    LoadedPackage package("code vtl_Script_mid arguments=2 {\n call test_fail 0\n popz.v\n exit\n}\n"
                          "code vtl_Script_inner {\n call mid 0\n popz.v\n exit\n}\n"
                          "code vtl_Script_main arguments=1 {\n"
                          "    push.s \"b\"\n conv.s.v\n push.s \"a\"\n conv.s.v\n call mid 2\n popz.v\n exit\n}\n"
                          "code vtl_Script_outer {\n call test_method 0\n call test_call 1\n popz.v\n exit\n}\n"
                          "code vtl_Script_fine {\n push.i.e 4\n conv.i.v\n ret.v\n}\n"
                          "scripts {\n mid vtl_Script_mid\n inner vtl_Script_inner\n main vtl_Script_main\n"
                          " outer vtl_Script_outer\n fine vtl_Script_fine\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("main");
    RValue function{};
    ASSERT_TRUE(Method_FromFunctionIndex(&function, FUNCTION_SCRIPT_BASE + Script_Find("main"), nullptr));
    ASSERT_TRUE(Method_FromFunctionIndex(&g_testMethod, FUNCTION_SCRIPT_BASE + Script_Find("inner"), nullptr));
    CVObjectBase* self = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    const InterpreterState before = CaptureInterpreterState();

    // From native code, with an argument the caller keeps.
    RValue text = String("kept");
    RValue* arguments[1] = {&text};
    RValue result{};
    RValue_InitUndefined(&result);
    EXPECT_EQ(RaisedMessage([&] { Call_Method(self, self, &result, 1, &function, arguments); }), "test failure");
    EXPECT_EQ(CaptureInterpreterState(), before);
    EXPECT_EQ(text.str->refCount, 1);
    RValue_SetUndefined(&text);

    // Through a nested activation: a built-in of the outer code calls a method value whose script
    // fails; both activations unwind.
    EXPECT_EQ(RunAndCatch(package, "outer"), "test failure");
    EXPECT_EQ(CaptureInterpreterState(), before);
    RValue_InitUndefined(&g_testMethod);

    // The interpreter runs on as before.
    RValue fine{};
    RValue_InitUndefined(&fine);
    Code_Execute(nullptr, nullptr, package.ScriptCode("fine"), &fine, false);
    EXPECT_EQ(Describe(fine), "number 4");
}

// A fatal error releases what every level of the abandoned code held on its stack: values and
// strings below the failing call, a with-block's record among them, and what the caller of a
// pending script call held below the call's arguments.
TEST(VMErrors, AFatalErrorReleasesWhatTheStackHeld) {
    LoadedPackage package("code vtl_Script_inner arguments=1 {\n"
                          "    call test_method 0\n"
                          "    push.s \"loose\"\n"
                          "    call @@NewObject@@ 0\n"
                          "    pushenv struct end\n"
                          "body:\n"
                          "    call test_method 0\n"
                          "    call test_method 0\n"
                          "    call test_fail 0\n"
                          "    popz.v\n"
                          "    popz.v\n"
                          "    popz.v\n"
                          "end:\n"
                          "    popenv body\n"
                          "    popz.s\n"
                          "    popz.v\n"
                          "    exit\n"
                          "}\n"
                          "code vtl_Script_main {\n"
                          "    call test_method 0\n"
                          "    push.s \"kept\"\n"
                          "    push.d 2.5\n"
                          "    call test_method 0\n"
                          "    call inner 1\n"
                          "    popz.v\n"
                          "    popz.d\n"
                          "    popz.s\n"
                          "    popz.v\n"
                          "    exit\n"
                          "}\n"
                          "scripts {\n inner vtl_Script_inner\n main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("inner");
    g_testMethod = String("held");
    const InterpreterState before = CaptureInterpreterState();
    EXPECT_EQ(RunAndCatch(package, "main"), "test failure");
    InterpreterState after = CaptureInterpreterState();
    after.liveObjects = before.liveObjects; // the struct the code made is the collector's to free
    EXPECT_EQ(after, before);
    EXPECT_EQ(VM_WithBlockCount(), 0);
    EXPECT_EQ(g_testMethod.str->refCount, 1) << "every copy the code pushed was released";
    RValue_SetUndefined(&g_testMethod);
}

// An error raised by an instruction the fast loop runs in a form of its own (a variable of self
// read through its handler, an operator whose operands it does not take, a built-in's call)
// releases what the code held below that instruction, once: in the activation's own code and in
// a script that the fast loop called (a call whose locals stand in slots), with the caller's
// items below the call.
TEST(VMErrors, AnErrorInTheFastLoopReleasesWhatTheStackHeldBelowIt) {
    struct Case {
        const char* name;
        const char* failing; // instructions that raise, the stack's items above the held ones
        const char* message;
    };
    const Case cases[] = {
        {"self variable", "    push.v self.missing\n    popz.v\n", "Variable <unknown_object>.missing(100001, -2147483648) not set before reading it."},
        {"operator", "    push.s \"a\"\n    conv.s.v\n    push.d 1.5\n    conv.d.v\n    add.v.v\n    popz.v\n",
         "DoAdd :: Execution Error"},
        {"built-in", "    call test_fail 0\n    popz.v\n", "test failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string failing = c.failing;
        LoadedPackage package("code vtl_Script_inner arguments=1 locals=1 {\n"
                              "    push.i.e 1\n    conv.i.v\n    pop.v.v local.n\n"
                              "    call test_method 0\n    push.s \"own\"\n" +
                              failing +
                              "    popz.s\n    popz.v\n    push.l.v n\n    ret.v\n}\n"
                              "code vtl_Script_alone locals=1 {\n"
                              "    push.i.e 1\n    conv.i.v\n    pop.v.v local.n\n"
                              "    call test_method 0\n    push.s \"own\"\n" +
                              failing +
                              "    popz.s\n    popz.v\n    exit\n}\n"
                              "code vtl_Script_caller locals=1 {\n"
                              "    push.i.e 1\n    conv.i.v\n    pop.v.v local.n\n"
                              "    call test_method 0\n    push.s \"kept\"\n    push.d 2.5\n"
                              "    call test_method 0\n    call inner 1\n"
                              "    popz.v\n    popz.d\n    popz.s\n    popz.v\n    exit\n}\n"
                              "scripts {\n inner vtl_Script_inner\n alone vtl_Script_alone\n caller vtl_Script_caller\n}\n");
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        package.ScriptCode("inner");
        CVObjectBase* self = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        g_testMethod = String("held");
        const InterpreterState before = CaptureInterpreterState();
        for (const char* script : {"alone", "caller"}) {
            SCOPED_TRACE(script);
            for (int run = 0; run < 2; ++run) {
                RValue result{};
                RValue_InitUndefined(&result);
                CCode* code = package.ScriptCode(script);
                EXPECT_EQ(RaisedMessage([&] { Code_Execute(self, self, code, &result, false); }), c.message);
                RValue_SetUndefined(&result);
                InterpreterState after = CaptureInterpreterState();
                after.liveObjects = before.liveObjects;
                EXPECT_EQ(after, before) << "run " << run;
                EXPECT_EQ(g_testMethod.str->refCount, 1) << "every copy the code pushed was released, run " << run;
            }
        }
        RValue_SetUndefined(&g_testMethod);
    }
}

// An integer division or remainder by zero raises its operator's error in every form the code
// may take it in: an int32 pair (the handler's), a number local by an int32 constant (the fast
// loop's operation with its constant), a number local by a local (a step over the slots); as the
// activation's own code, in a script the fast loop slot-called, and word by word. Nothing after
// the failing instruction runs.
TEST(VMErrors, AnIntegerDivisionByZeroRaisesInEveryLoop) {
    struct Case {
        const char* name;
        const char* failing; // leaves its result in local r
        const char* message;
    };
    const Case cases[] = {
        {"div int32 pair", "    push.i.e 1\n    push.i.e 0\n    div.i.i\n    conv.i.v\n", "DoDiv :: Divide by zero"},
        {"rem int32 pair", "    push.i.e 7\n    push.i.e 0\n    rem.i.i\n    conv.i.v\n", "DoRem :: Divide by zero"},
        {"mod int32 pair", "    push.i.e 7\n    push.i.e 0\n    mod.i.i\n    conv.i.v\n", "DoMod :: Divide by zero"},
        {"mod local by constant", "    push.l.v a\n    push.i.e 0\n    mod.i.v\n", "DoMod :: Divide by zero"},
        {"mod local by local", "    push.l.v a\n    push.l.v z\n    mod.v.v\n", "DoMod :: Divide by zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = std::string("    push.i.e 7\n    conv.i.v\n    pop.v.v local.a\n"
                                             "    push.i.e 0\n    conv.i.v\n    pop.v.v local.z\n") +
                                 c.failing + "    pop.v.v local.r\n    push.l.v r\n" + Record(1);
        LoadedPackage package("code vtl_Script_alone locals=3 {\n" + body + "    exit\n}\n" +
                              "code vtl_Script_called locals=3 {\n" + body + "    push.l.v r\n    ret.v\n}\n" +
                              "code vtl_Script_caller {\n    call called 0\n" + Record(1) + "    exit\n}\n" +
                              "scripts {\n alone vtl_Script_alone\n called vtl_Script_called\n"
                              " caller vtl_Script_caller\n}\n");
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        package.ScriptCode("called");
        const InterpreterState before = CaptureInterpreterState();
        for (const bool words : {false, true}) {
            for (const char* script : {"alone", "caller"}) {
                SCOPED_TRACE(std::string(script) + (words ? ", word by word" : ", fast loop"));
                g_records.clear();
                {
                    WordLoopScope loop;
                    if (!words) VM_SetWordLoop(false);
                    for (int run = 0; run < 2; ++run) EXPECT_EQ(RunAndCatch(package, script), c.message) << "run " << run;
                }
                EXPECT_TRUE(g_records.empty()) << "the code went on after the failing instruction";
                EXPECT_EQ(CaptureInterpreterState(), before);
            }
        }
    }
}

// Code whose paths to one instruction leave different items never runs, so no error in it can
// release what a path did not push: the path taken here would leave two doubles whose bytes read
// as a string value with a made-up record where the other path leaves a value. The stack check
// refuses it before the first instruction.
TEST(VMErrors, CodeWhosePathsDisagreeOnItsItemsNeverRuns) {
    LoadedPackage package("code vtl_Script_main checks=off {\n"
                          "    call test_countdown 0\n"
                          "    conv.v.b\n"
                          "    bt other\n"
                          "    call test_method 0\n"
                          "    b join\n"
                          "other:\n"
                          "    push.d 2.121995791e-314\n" // the kind word of a string value
                          "    push.d 2.0237e-320\n"      // a record at address 0x1000
                          "join:\n"
                          "    call test_fail 0\n"
                          "    popz.v\n"
                          "    exit\n"
                          "}\n"
                          "scripts {\n main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    g_testMethod = Number(1);
    g_countdown = 1;
    const InterpreterState before = CaptureInterpreterState();
    EXPECT_EQ(RunAndCatch(package, "main"), "Damaged code in vtl_Script_main: paths meet at 52 with different stacks");
    EXPECT_EQ(g_countdown, 1) << "nothing ran";
    EXPECT_EQ(CaptureInterpreterState(), before);
    RValue_InitUndefined(&g_testMethod);
}

// While errors are captured a typed operator that fails ends the activation after it: nothing
// after the instruction runs, the pending error is marked and the interpreter is left as it was.
// Not captured, the same code raises the operator's error, also from a called script.
TEST(VMErrors, ACapturedOperatorErrorEndsTheActivationAfterIt) {
    LoadedPackage package("code vtl_Script_divide {\n push.i.e 1\n push.i.e 0\n div.i.i\n conv.i.v\n"
                          " call test_record 1\n popz.v\n push.i.e 7\n conv.i.v\n ret.v\n}\n"
                          "code vtl_Script_caller {\n call divide 0\n call test_record 1\n popz.v\n exit\n}\n"
                          "code vtl_Script_joined {\n push.s \"a\"\n push.d 1\n add.d.s\n call test_record 0\n"
                          " popz.v\n exit\n}\n"
                          "scripts {\n divide vtl_Script_divide\n caller vtl_Script_caller\n joined vtl_Script_joined\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("divide");
    const InterpreterState before = CaptureInterpreterState();
    for (const char* script : {"divide", "joined"}) {
        SCOPED_TRACE(script);
        g_records.clear();
        {
            ErrorCaptureScope capture;
            RValue result{};
            RValue_InitUndefined(&result);
            Code_Execute(nullptr, nullptr, package.ScriptCode(script), &result, false);
            EXPECT_TRUE(capture.Failed());
            EXPECT_TRUE(g_records.empty()) << "the code went on after the failing instruction";
            EXPECT_EQ(Describe(result), "undefined") << "no result was returned";
        }
        EXPECT_EQ(CaptureInterpreterState(), before);
    }
    EXPECT_EQ(RunAndCatch(package, "caller"), "DoDiv :: Divide by zero");
    EXPECT_EQ(RunAndCatch(package, "joined"), "DoAdd :: Execution Error");
    EXPECT_EQ(CaptureInterpreterState(), before);
}

// While errors are captured, an error inside a called script ends the code where it stood and
// every call still pending returns: the call depth, the locals and the arguments are as they were
// before, and what each caller held below its call is released, run after run.
TEST(VMErrors, ACapturedErrorInACalledScriptReturnsFromEveryPendingCall) {
    LoadedPackage package(
        "code vtl_Script_fails locals=1 {\n push.i.e 1\n conv.i.v\n pop.v.v local.here\n push.v global.never_set\n"
        " ret.v\n}\n"
        "code vtl_Script_middle arguments=1 locals=2 {\n push.i.e 2\n conv.i.v\n pop.v.v local.there\n"
        " call fails 0\n ret.v\n}\n"
        "code vtl_Script_shallow arguments=1 {\n call fails 0\n call test_record 1\n popz.v\n exit\n}\n"
        "code vtl_Script_deep arguments=1 {\n push.v argscope.0\n push.v argscope.0\n call middle 1\n add.v.v\n"
        " call test_record 1\n popz.v\n exit\n}\n"
        "scripts {\n fails vtl_Script_fails\n middle vtl_Script_middle\n shallow vtl_Script_shallow\n"
        " deep vtl_Script_deep\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("deep");
    RValue functions[2] = {};
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(Method_FromFunctionIndex(&functions[i], FUNCTION_SCRIPT_BASE + Script_Find(i == 0 ? "shallow" : "deep"), nullptr));
    const InterpreterState before = CaptureInterpreterState();
    for (RValue& function : functions) {
        RValue text = String("kept");
        for (int run = 0; run < 3; ++run) {
            g_records.clear();
            ErrorCaptureScope capture;
            RValue* arguments[1] = {&text};
            RValue result{};
            RValue_InitUndefined(&result);
            Call_Method(nullptr, nullptr, &result, 1, &function, arguments);
            EXPECT_TRUE(capture.Failed());
            EXPECT_TRUE(g_records.empty()) << "the code went on after the failing instruction";
            EXPECT_EQ(CaptureInterpreterState(), before) << "run " << run;
            EXPECT_EQ(text.str->refCount, 1) << "run " << run;
            RValue_SetUndefined(&result);
        }
        RValue_SetUndefined(&text);
        RValue_SetUndefined(&function);
    }
}

TEST(VMErrors, RunawayRecursionIsARuntimeError) {
    LoadedPackage package("code vtl_Script_deep {\n call deep 0\n popz.v\n exit\n}\n"
                          "code vtl_Script_nest {\n call test_method 0\n call test_call 1\n popz.v\n exit\n}\n"
                          "code vtl_Script_wide locals=65535 {\n call wide 0\n popz.v\n exit\n}\n"
                          "scripts {\n deep vtl_Script_deep\n nest vtl_Script_nest\n wide vtl_Script_wide\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("deep");
    ASSERT_TRUE(Method_FromFunctionIndex(&g_testMethod, FUNCTION_SCRIPT_BASE + Script_Find("nest"), nullptr));
    const InterpreterState before = CaptureInterpreterState();
    EXPECT_EQ(RunAndCatch(package, "deep"), "Recursion too deep: more than 16384 nested script calls");
    EXPECT_EQ(CaptureInterpreterState(), before);

    // Each level of this one nests an activation on the native stack.
    EXPECT_EQ(RunAndCatch(package, "nest"), "Recursion too deep: more than 1024 nested script calls");
    EXPECT_EQ(CaptureInterpreterState(), before);
    RValue_InitUndefined(&g_testMethod);

    // Each level of this one makes a locals object of 65,535 slots: a megabyte a call, which
    // would be 16 GB at the depth limit.
    EXPECT_EQ(RunAndCatch(package, "wide"), "Stack overflow: the locals of the running script calls would pass 67108864 bytes");
    EXPECT_EQ(CaptureInterpreterState(), before) << "every call gave its locals' slots back";
}

// While errors are captured, the report of an activation past the limit comes back: that
// activation does not run (every level below it ran its code once), the error is pending, and
// each level unwinds back to the caller.
TEST(VMErrors, AnActivationPastTheLimitDoesNotRunWhileErrorsAreCaptured) {
    LoadedPackage package("code vtl_Script_nest {\n call test_record 0\n popz.v\n call test_method 0\n"
                          " call test_call 1\n popz.v\n exit\n}\n"
                          "scripts {\n nest vtl_Script_nest\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("nest");
    ASSERT_TRUE(Method_FromFunctionIndex(&g_testMethod, FUNCTION_SCRIPT_BASE + Script_Find("nest"), nullptr));
    const InterpreterState before = CaptureInterpreterState();
    g_records.clear();
    {
        ErrorCaptureScope capture;
        RValue result{};
        RValue_InitUndefined(&result);
        Code_Execute(nullptr, nullptr, package.ScriptCode("nest"), &result, false);
        RValue_SetUndefined(&result);
        EXPECT_TRUE(capture.Failed());
    }
    EXPECT_EQ(g_records.size(), static_cast<size_t>(VM_MAX_ACTIVATIONS));
    EXPECT_EQ(CaptureInterpreterState(), before);
    RValue_InitUndefined(&g_testMethod);
}

// 300 nested calls of two arguments outgrow the first chunk; every return still finds its
// caller's header and arguments.
TEST(VMStackGrowth, DeepCallsMoveTheStackAndReturnThroughIt) {
    LoadedPackage package("code vtl_Script_rec arguments=2 {\n"
                          "    call test_countdown 0\n"
                          "    conv.v.b\n"
                          "    bf done\n"
                          "    call test_counter 0\n"
                          "    call test_counter 0\n"
                          "    call rec 2\n"
                          "    popz.v\n"
                          "done:\n"
                          "    call test_record 0\n"
                          "    popz.v\n"
                          "    exit\n"
                          "}\n"
                          "code vtl_Script_main {\n push.i.e 0\n conv.i.v\n push.i.e 0\n conv.i.v\n call rec 2\n"
                          " popz.v\n exit\n}\n"
                          "scripts {\n rec vtl_Script_rec\n main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    g_records.clear();
    g_countdown = 300;
    RunAndCatch(package, "main");
    ASSERT_EQ(g_records.size(), 301u);
    for (int level = 0; level < 300; ++level) {
        const std::string value = "number " + std::to_string(level);
        EXPECT_EQ(g_records[level].callArguments, (Texts{value, value})) << level;
    }
    EXPECT_EQ(g_records[300].callArguments, (Texts{"number 0", "number 0"}));
}

// Items that double `doublings` times from one variable holding 7.
std::string Doubling(int doublings) {
    std::string code = "    push.i.e 7\n    conv.i.v\n";
    for (int i = 0; i < doublings; ++i) code += "    dup.v " + std::to_string((1 << i) - 1) + "\n";
    return code;
}

// Pushes do not look for room: a code gets the room its items need before it starts. One whose
// items take 64 KB runs in a stack grown for them; calls that each hold 512 KB while they call the
// next end in the stack-overflow error at the call that would pass the limit.
TEST(VMStackGrowth, CodesGetTheirRoomBeforeTheyRunUpToTheLimit) {
    LoadedPackage package("code vtl_Script_wide {\n" + Doubling(12) +
                          "    ret.v\n"
                          "}\n"
                          "code vtl_Script_hungry {\n" +
                          Doubling(15) + // 512 KB, held while the next call runs
                          "    call test_countdown 0\n"
                          "    conv.v.b\n"
                          "    bf done\n"
                          "    call hungry 0\n"
                          "    popz.v\n"
                          "done:\n"
                          "    exit\n"
                          "}\n"
                          "scripts {\n wide vtl_Script_wide\n hungry vtl_Script_hungry\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("wide");
    const InterpreterState before = CaptureInterpreterState();
    RValue result{};
    RValue_InitUndefined(&result);
    Code_Execute(nullptr, nullptr, package.ScriptCode("wide"), &result, false);
    EXPECT_EQ(Describe(result), "number 7");
    RValue_SetUndefined(&result);
    EXPECT_EQ(CaptureInterpreterState(), before);

    g_countdown = 1000;
    EXPECT_EQ(RunAndCatch(package, "hungry"), "Stack overflow: the script stack would grow past 67108864 bytes");
    EXPECT_GT(g_countdown, 800) << "about 128 calls of 512 KB each reach the limit";
    EXPECT_EQ(CaptureInterpreterState(), before);
}

} // namespace
