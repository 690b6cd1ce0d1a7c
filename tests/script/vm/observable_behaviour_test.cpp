#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/profiler.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_execute.h"
#include "script/calls/scripts.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "script/gc/root_stack.h"
#include "script/package/package_data.h"
#include "script/script_fixture.h"
#include "script/structs/method_values.h"
#include "script/structs/object_model.h"
#include "script/structs/script_ref.h"
#include "script/values/ref_string.h"
#include "script/vm/breakpoints.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_local_slots.h"
#include "script/vm/debug_step.h"
#include "script/vm/vm_execute.h"
#include "support/object_members.h"
#include "support/scoped_breakpoint_debugger.h"
#include "support/vm_fixture.h"

// What games, the debugger and error messages see of the interpreter, whatever its inner layout:
// results of deep recursion, a throw crossing many calls, a breakpoint inside a called script, a
// with-block over a struct, the line of an error in the middle of a run of simple instructions,
// and a function reading a local of the code that made it.

namespace {

using Texts = std::vector<std::string>;

std::string RunDescribed(LoadedPackage& package, const char* script, CVObjectBase* self = nullptr) {
    RValue result = RunScript(package, script, self);
    std::string text = Describe(result);
    RValue_SetUndefined(&result);
    return text;
}

// Runs main of the package made of `source` in the fast loop, where it gives `expected` (or an
// error whose text holds it), then through the handlers alone (the debug loop), which must give
// the same value or the same error text. The codes of the scripts `prepared` names are prepared
// first, as their first run would (the fast loop makes the calls of prepared code itself).
void ExpectAsTheHandlersGive(const std::string& source, const std::string& what, const std::string& expected,
                             const std::vector<const char*>& prepared = {}) {
    LoadedPackage package(source);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("main");
    for (const char* script : prepared) ASSERT_TRUE(VM_PrepareCodeOrReport(package.ScriptCode(script), nullptr)) << script;
    std::string got;
    const std::string message = RaisedMessage([&] { got = RunDescribed(package, "main"); });
    if (message == "(no error)") {
        EXPECT_EQ(got, expected) << what;
    } else {
        EXPECT_NE(message.find(expected), std::string::npos) << what << ": " << message;
    }
    std::string general;
    VM_SetWordLoop(true);
    const std::string generalMessage = RaisedMessage([&] { general = RunDescribed(package, "main"); });
    VM_SetWordLoop(false);
    EXPECT_EQ(general, got) << what;
    EXPECT_EQ(generalMessage, message) << what;
}

// total(n): a local holds n, and the sum of n, n - 1, ..., 1 is returned, one call per step, each
// call with a locals object of its own. forever(n) calls itself without end.
const std::string kRecursion = std::string("code vtl_Script_total arguments=1 locals=1 {\n"
                          "    push.v argscope.0\n"
                          "    pop.v.v local.t\n"
                          "    push.l.v t\n"
                          "    push.i.e 0\n"
                          "    set.i.v le\n"
                          "    bf more\n"
                          "    push.i.e 0\n"
                          "    conv.i.v\n"
                          "    ret.v\n"
                          "more:\n"
                          "    push.l.v t\n"
                          "    push.l.v t\n"
                          "    push.i.e 1\n"
                          "    sub.i.v\n"
                          "    call total 1\n"
                          "    add.v.v\n"
                          "    ret.v\n"
                          "}\n"
                          "code vtl_Script_forever arguments=1 flags=4 {\n"
                          "    push.v argscope.0\n"
                          "    call forever 1\n"
                          "    ret.v\n"
                          "}\n"
                          "code vtl_Script_total2000 {\n"
                          "    push.i 2000\n    conv.i.v\n    call total 1\n    ret.v\n}\n"
                          "code vtl_Script_endless {\n    push.i.e 1\n    conv.i.v\n    call forever 1\n    ret.v\n}\n"
                          "scripts {\n total vtl_Script_total\n forever vtl_Script_forever\n"
                          " total2000 vtl_Script_total2000\n endless vtl_Script_endless\n}\n");

TEST(ObservableBehaviour, DeepRecursionWithLocalsAndRecursionWithoutEnd) {
    LoadedPackage package(kRecursion);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("total");
    const InterpreterState before = CaptureInterpreterState();
    EXPECT_EQ(RunDescribed(package, "total2000"), "number 2001000");
    EXPECT_EQ(CaptureInterpreterState(), before);
    EXPECT_EQ(RaisedMessage([&] { RunScript(package, "endless"); }),
              "Recursion too deep: more than " + std::to_string(VM_MAX_CALL_DEPTH) + " nested script calls");
    EXPECT_EQ(CaptureInterpreterState(), before) << "every pending call was undone";
    EXPECT_EQ(RunDescribed(package, "total2000"), "number 2001000") << "the interpreter runs on";
}

// down(n) throws "deep" at n = 0 and otherwise calls down(n - 1) with a local on the way; top
// catches what comes up through twenty calls and returns it.
const char kThrow[] = "code vtl_Script_top {\n"
                      " push.i.e -1\n conv.i.v\n push.i.e 60\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n" // 0-24
                      " push.i.e 19\n conv.i.v\n call down 1\n popz.v\n push.i.e 0\n conv.i.v\n ret.v\n"  // 28-56
                      " call @@try_unhook@@ 0\n popz.v\n call @@finish_catch@@ 0\n popz.v\n ret.v\n}\n"  // 60-
                      "code vtl_Script_down arguments=1 locals=1 {\n"
                      "    push.v argscope.0\n"
                      "    pop.v.v local.here\n"
                      "    push.l.v here\n"
                      "    push.i.e 0\n"
                      "    set.i.v le\n"
                      "    bf more\n"
                      "    push.s \"deep\"\n"
                      "    conv.s.v\n"
                      "    call @@throw@@ 1\n"
                      "    popz.v\n"
                      "    exit\n"
                      "more:\n"
                      "    push.l.v here\n"
                      "    push.i.e 1\n"
                      "    sub.i.v\n"
                      "    call down 1\n"
                      "    popz.v\n"
                      "    call test_record 0\n"
                      "    popz.v\n"
                      "    exit\n"
                      "}\n"
                      "scripts {\n top vtl_Script_top\n down vtl_Script_down\n}\n";

TEST(ObservableBehaviour, AThrowCrossesTwentyCallsToItsCatch) {
    LoadedPackage package(kThrow);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("top");
    const InterpreterState before = CaptureInterpreterState();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(RunDescribed(package, "top"), "string deep");
        EXPECT_TRUE(g_records.empty()) << "no call went on after the throw";
        EXPECT_EQ(CaptureInterpreterState(), before);
    }
}

// A breakpoint on an instruction of a called script pauses there, with the called script's frame,
// arguments and depth in view, and the call goes on after it.
struct Pause {
    std::string name;
    int32_t nestedCalls;
    Texts arguments;
    int32_t depth;
};
std::vector<Pause> g_observedPauses;

bool RecordPause() {
    const VMFrame* frame = g_VM.CurrentVMFrame;
    Pause pause{VM_CodeName(frame->code) != nullptr ? VM_CodeName(frame->code) : "", frame->nestedCalls, {}, VM_CallDepth()};
    for (int32_t i = 0; i < VM_CurrentArgumentCount(); ++i)
        pause.arguments.push_back(Describe(VM_CurrentArguments()[i]));
    g_observedPauses.push_back(pause);
    return false;
}

TEST(ObservableBehaviour, ABreakpointInsideACalledScriptPausesThere) {
    LoadedPackage package("code vtl_Script_caller {\n" + PushNumber(5) + PushNumber(7) +
                          "    call callee 2\n"
                          "    ret.v\n"
                          "}\n"
                          "code vtl_Script_callee arguments=2 flags=4 {\n"
                          "    push.v argscope.0\n" // 0
                          "    push.v argscope.1\n" // 8
                          "    sub.v.v\n"           // 16
                          "    ret.v\n"
                          "}\n"
                          "scripts {\n caller vtl_Script_caller\n callee vtl_Script_callee\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    CCode* callee = package.ScriptCode("callee");
    uint8_t* subtract = callee->m_bytecode->m_data + callee->m_startOffset + 16;
    Breakpoints_Reset();
    BreakpointsSuspended = false;
    ScopedBreakpointDebugger debugger(nullptr, RecordPause);
    g_observedPauses.clear();
    VM_SetDebugInterface(true);
    ASSERT_TRUE(Breakpoint_Set(subtract, 0, nullptr));
    Breakpoints_Arm();
    const std::string result = RunDescribed(package, "caller");
    Breakpoints_RestoreOriginals();
    Breakpoints_Reset();
    VM_SetDebugInterface(false);
    CProfiler::SetSuspended(false);
    EXPECT_EQ(result, "number 2");
    ASSERT_EQ(g_observedPauses.size(), 1u);
    EXPECT_EQ(g_observedPauses[0].name, "vtl_Script_callee");
    EXPECT_EQ(g_observedPauses[0].nestedCalls, 1);
    EXPECT_EQ(g_observedPauses[0].arguments, (Texts{"number 7", "number 5"}));
    EXPECT_EQ(g_observedPauses[0].depth, 2) << "the activation and its one call";
    EXPECT_EQ(RunDescribed(package, "caller"), "number 2") << "without the debugger nothing pauses";
    EXPECT_EQ(g_observedPauses.size(), 1u);
}

// with (a struct) { hp = hp * 2; record(); }, then record() again outside the block.
TEST(ObservableBehaviour, AWithBlockOverAStructRunsItsBodyWithTheStructAsSelf) {
    LoadedPackage package("code vtl_Script_main {\n"
                          "    call test_method 0\n"
                          "    push.i -9\n"
                          "    pushenv end\n"
                          "body:\n"
                          "    push.v self.hp\n"
                          "    push.i.e 2\n"
                          "    mul.i.v\n"
                          "    pop.v.v self.hp\n"
                          "    call test_record 0\n"
                          "    popz.v\n"
                          "end:\n"
                          "    popenv body\n"
                          "    call test_record 0\n"
                          "    popz.v\n"
                          "}\n"
                          "scripts {\n main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("main");
    CVObjectBase* outside = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    CVObjectBase* target = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    target->SetMemberReal("hp", 21.0, 7);
    RValue_InitUndefined(&g_testMethod);
    g_testMethod.obj = target;
    g_testMethod.kind = KIND_OBJECT;
    GCRootScope keepOutside(outside);
    RValue result = RunScript(package, "main", outside);
    RValue_SetUndefined(&result);
    ASSERT_EQ(g_records.size(), 2u);
    EXPECT_EQ(g_records[0].self, target);
    EXPECT_EQ(g_records[1].self, outside);
    const RValue* hp = target->FindMemberByName("hp");
    ASSERT_NE(hp, nullptr);
    EXPECT_EQ(Describe(*hp), "number 42");
    RValue_InitUndefined(&g_testMethod);
}

// The error of an instruction in the middle of a run of a local push, a constant and an operator
// (which a faster interpreter may run as one) carries that instruction's line, in the message, the
// caught struct and the call stack; so does an error of the last instruction of the run.
const char kLines[] = "code vtl_Script_main {\n"
                      " push.i.e -1\n conv.i.v\n push.i.e 60\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n" // 0-24
                      " call run 0\n popz.v\n push.i.e 0\n conv.i.v\n ret.v\n"                           // 28-48
                      " push.i.e 0\n conv.i.v\n ret.v\n"                                                 // 48-56
                      " call @@try_unhook@@ 0\n popz.v\n call @@finish_catch@@ 0\n popz.v\n ret.v\n}\n"   // 60-
                      "code vtl_Script_run locals=2 {\n"
                      "    push.s \"text\"\n" // 0: line 1
                      "    conv.s.v\n"        // 8
                      "    pop.v.v local.s\n" // 12
                      "    push.l.v s\n"      // 20: line 2
                      "    push.i.e 1\n"      // 28: line 3
                      "    sub.i.v\n"         // 32: line 4
                      "    popz.v\n"          // 36
                      "    push.l.v never\n"  // 40: line 5
                      "    push.i.e 1\n"
                      "    add.i.v\n"
                      "    popz.v\n"
                      "    exit\n"
                      "}\n"
                      "code vtl_Script_unset locals=2 {\n"
                      "    push.i.e 3\n"       // 0: line 1
                      "    conv.i.v\n"         // 4
                      "    pop.v.v local.s\n"  // 8
                      "    push.l.v never\n"   // 16: line 2
                      "    push.i.e 1\n"       // 24: line 3
                      "    add.i.v\n"          // 28
                      "    popz.v\n"
                      "    exit\n"
                      "}\n"
                      "scripts {\n main vtl_Script_main\n run vtl_Script_run\n unset vtl_Script_unset\n}\n"
                      "debug {\n"
                      "    source vtl_Script_run \"s = \\\"text\\\";\\nt = s\\n - 1\\n;\\nnever + 1\"\n"
                      "    record vtl_Script_run 0 0 20 13 28 19 32 23 40 25\n"
                      "    source vtl_Script_unset \"s = 3;\\nnever\\n + 1\"\n"
                      "    record vtl_Script_unset 0 0 16 7 24 13\n"
                      "}\n";

TEST(ObservableBehaviour, AnErrorInsideARunOfSimpleInstructionsKeepsItsLine) {
    LoadedPackage package(kLines);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("main");
    const InterpreterState before = CaptureInterpreterState();
    RValue caught = RunScript(package, "main");
    ASSERT_EQ(RValue_Kind(&caught), KIND_OBJECT) << Describe(caught);
    EXPECT_EQ(DescribeMember(caught, "script"), "string vtl_Script_run");
    EXPECT_EQ(DescribeMember(caught, "line"), "number 4") << "the operator's line";
    const std::string text = DescribeMember(caught, "longMessage");
    EXPECT_NE(text.find(" at vtl_Script_run (line 4) - "), std::string::npos) << text;
    RValue_SetUndefined(&caught);
    EXPECT_EQ(CaptureInterpreterState(), before);

    // Without a try: the push of an unset local fails on its own line.
    const std::string message = RaisedMessage([&] { RunScript(package, "unset"); });
    EXPECT_NE(message.find("local variable never("), std::string::npos) << message;
    EXPECT_EQ(CaptureInterpreterState(), before);
}

// enclose(f): f becomes a function whose calls see the running call's locals through the scope
// chain (as a function made inside that code does).
void Enclose(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue* args) {
    RValue_Assign(result, &args[0]);
    auto* function = static_cast<CScriptRef*>(args[0].obj);
    CVObjectBase* locals = VM_FrameLocals(g_VM.CurrentVMFrame);
    function->m_scope.obj = locals;
    function->m_scope.kind = locals != nullptr ? KIND_OBJECT : KIND_UNDEFINED;
    GC_WriteBarrier(function, locals);
}

TEST(ObservableBehaviour, ANestedFunctionReadsAndWritesItsCallersLocal) {
    Function_Add("test_enclose", Enclose, 1);
    LoadedPackage package("code vtl_Script_outer locals=2 {\n" + PushNumber(41) +
                          "    pop.v.v local.x\n"
                          "    call test_method 0\n"
                          "    call test_enclose 1\n"
                          "    pop.v.v local.f\n" +
                          PushNumber(-1) +
                          "    push.l.v f\n"
                          "    call.v 0\n"
                          "    call test_record 1\n"
                          "    popz.v\n"
                          "    push.l.v x\n"
                          "    ret.v\n"
                          "}\n"
                          "code vtl_Script_inner locals=1 {\n"
                          "    push.v localscope.x\n"
                          "    push.i.e 1\n"
                          "    add.i.v\n"
                          "    pop.v.v localscope.x\n"
                          "    push.v localscope.x\n"
                          "    ret.v\n"
                          "}\n"
                          "scripts {\n outer vtl_Script_outer\n inner vtl_Script_inner\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("outer");
    ASSERT_TRUE(Method_FromFunctionIndex(&g_testMethod, FUNCTION_SCRIPT_BASE + Script_Find("inner"), nullptr));
    EXPECT_EQ(RunDescribed(package, "outer"), "number 42") << "the caller sees what the function wrote";
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].arguments, Texts{"number 42"}) << "the function read the caller's local";
    RValue_InitUndefined(&g_testMethod);
}

// test_caller_locals (): the running call's locals object described by its class and capacity.
void CallerLocals(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    const CVObjectBase* locals = VM_FrameLocals(g_VM.CurrentVMFrame);
    const std::string text = locals == nullptr ? std::string("none")
                                               : std::string(locals->m_className != nullptr ? locals->m_className : "?") +
                                                     " of " + std::to_string(locals->m_inlineCapacity);
    RValue_SetString(result, text.c_str());
}

// In a package whose variables count no locals, code that names none and code that names one: the
// first finds its (empty) locals object when something asks for it, the second's store into a
// local has nowhere to go, so the local reads as never set.
TEST(ObservableBehaviour, CodeOfAPackageWithoutLocals) {
    Function_Add("test_caller_locals", CallerLocals, 0);
    LoadedPackage package("code vtl_Script_plain {\n"
                          "    call test_caller_locals 0\n"
                          "    ret.v\n"
                          "}\n"
                          "code vtl_Script_named {\n" +
                          PushNumber(5) +
                          "    pop.v.v local.x\n"
                          "    push.l.v x\n"
                          "    ret.v\n"
                          "}\n"
                          "variables {\n counts 0 0 0\n}\n"
                          "scripts {\n plain vtl_Script_plain\n named vtl_Script_named\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("plain");
    const InterpreterState before = CaptureInterpreterState();
    EXPECT_EQ(RunDescribed(package, "plain"), "string Locals of 0");
    EXPECT_EQ(CaptureInterpreterState(), before);
    const std::string message = RaisedMessage([&] { RunScript(package, "named"); });
    EXPECT_NE(message.find("local variable x("), std::string::npos) << message;
    EXPECT_NE(message.find("not set before reading it"), std::string::npos) << message;
    EXPECT_EQ(CaptureInterpreterState(), before);
}

// test_slots_kept (): notes whether the running call still keeps its locals in slots.
bool g_slotsKept = false;
void NoteSlotsKept(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    g_slotsKept = g_VM.CurrentVMFrame->slots != nullptr;
    RValue_SetUndefined(result);
}
// test_make_locals (): the running call's locals object is made, as a look at them by name makes it.
void MakeLocals(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    VM_FrameLocals(g_VM.CurrentVMFrame);
    RValue_SetUndefined(result);
}

// A local that holds an array keeps its direct slot through element writes, element reads and
// reads of the whole value; a read that starts a nested element write moves the call's locals into
// their object, as a look at them by name does. Each code gives what it gives (or raises what it
// raises, at the same place) with its locals in an object from the start as well.
TEST(ObservableBehaviour, ALocalHoldingAnArrayKeepsItsSlot) {
    const std::string write = PushNumber(7) + "    push.i.e 2\n    pop.v.v local.a index\n" + PushNumber(5) +
                              "    push.i.e 0\n    pop.v.v local.a index\n";
    const struct {
        const char* what;
        std::string body;
        std::string expected; // a described result, or a part of the raised message
        bool keepsSlots;
    } cases[] = {
        {"elements written and read", write + "    push.i.e 2\n    push.v local.a index\n    push.i.e 0\n"
                                              "    push.v local.a index\n    add.v.v\n", "number 12", true},
        {"an element growth filled", write + "    push.i.e 1\n    push.v local.a index\n", "number 0", true},
        {"the whole value copied and read", write + "    push.v local.a\n    pop.v.v local.b\n    push.i.e 2\n"
                                                    "    push.v local.b index\n", "number 7", true},
        {"an element past the end", write + "    push.i.e 5\n    push.v local.a index\n", "out of range [3]", true},
        {"an element of a local never set", "    push.i.e 0\n    push.v local.c index\n",
         "trying to index a variable which is not an array", true},
        {"an element written into a number", PushNumber(3) + "    pop.v.v local.a\n" + PushNumber(4) +
                                                 "    push.i.e 1\n    pop.v.v local.a index\n    push.i.e 1\n"
                                                 "    push.v local.a index\n", "number 4", true},
        {"an element written at a negative index", write + PushNumber(4) + "    push.i.e -1\n    pop.v.v local.a index\n" +
                                                     PushNumber(0), "Index [-1] out of range [3] - -7.a(100000,-1)", true},
        {"an element of an element written", write + PushNumber(9) + "    push.i.e 2\n    push.v local.a write\n"
                                                          "    push.i.e 1\n    popaf\n    push.i.e 2\n"
                                                          "    push.v local.a index\n    push.i.e 1\n    pushaf\n",
         "number 9", false},
    };
    for (const auto& c : cases) {
        std::string results[2];
        for (bool inObject : {false, true}) {
            const std::string code = "code vtl_Script_main locals=3 {\n" +
                                     std::string(inObject ? "    call test_make_locals 0\n    popz.v\n" : "") + c.body +
                                     "    call test_slots_kept 0\n    popz.v\n    ret.v\n}\n"
                                     "scripts {\n main vtl_Script_main\n}\n";
            // Each package starts the built-in table again.
            Function_Add("test_slots_kept", NoteSlotsKept, 0);
            Function_Add("test_make_locals", MakeLocals, 0);
            LoadedPackage package(code);
            ASSERT_TRUE(package.Loaded()) << package.Errors();
            package.ScriptCode("main");
            g_slotsKept = false;
            std::string got;
            const std::string message = RaisedMessage([&] { got = RunDescribed(package, "main"); });
            if (message == "(no error)") {
                EXPECT_EQ(got, c.expected) << c.what << (inObject ? ", locals in an object" : "");
                EXPECT_EQ(g_slotsKept, c.keepsSlots && !inObject) << c.what;
            } else {
                EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
            }
            results[inObject ? 1 : 0] = message + " / " + got;
        }
        // (An error's text names the code and the place of the failing instruction: the
        // object's code has one call more before it.)
        if (results[0].find("(no error)") == 0) {
            EXPECT_EQ(results[0], results[1]) << c.what;
        }
    }
}

// Members of a struct read and written through the struct's value ("p.x", "p.x = v"): plain
// values go straight to the member's slot (the fast loop takes the local's push and the member's
// access as one step); strings on either side, members not there yet, members never set and a
// local that holds no struct take the general way, with its results and its errors. The
// debugger's loop, which runs the instructions' handlers one by one, gives the same.
TEST(ObservableBehaviour, StructMembersThroughTheStructsValue) {
    // p = { x: 1, s: "a" }
    const std::string make = PushNumber(1) + "    push.s \"x\"\n    conv.s.v\n    push.s \"a\"\n    conv.s.v\n"
                             "    push.s \"s\"\n    conv.s.v\n    call @@NewObject@@ 4\n    pop.v.v local.p\n";
    const auto read = [](const char* member) { return std::string("    push.l.v p\n    push.v target.") + member + "\n"; };
    const auto write = [](const char* member) { return std::string("    push.l.v p\n    pop.v.v target.") + member + "\n"; };
    const struct {
        const char* what;
        std::string body;
        std::string expected; // a described result, or a part of the raised message
    } cases[] = {
        {"a number read, added to and written back", read("x") + PushNumber(41) + "    add.v.v\n" + write("x") + read("x"),
         "number 42"},
        {"a string member read and written", read("s") + "    push.s \"b\"\n    add.s.v\n" + write("s") + read("s"), "string ab"},
        {"a string written over a number", "    push.s \"t\"\n    conv.s.v\n" + write("x") + read("x"), "string t"},
        {"a number written over a string", PushNumber(7) + write("s") + read("s") + read("x") + "    add.v.v\n", "number 8"},
        {"a member not there yet", PushNumber(3) + write("z") + read("z") + read("x") + "    add.v.v\n", "number 4"},
        {"a member never set", read("q"), "not set before reading it"},
        // (A number names an object index or an instance: none has 5.)
        {"a local holding a number", PushNumber(5) + "    pop.v.v local.p\n" + read("x"),
         "Unable to find instance for object index 5"},
        {"a local holding a number written into", PushNumber(5) + "    pop.v.v local.p\n" + PushNumber(2) + write("x") + read("x"),
         "Unable to find any instance for object index '5'"},
    };
    for (const auto& c : cases) {
        ExpectAsTheHandlersGive("code vtl_Script_main locals=1 {\n" + make + c.body + "    ret.v\n}\n"
                                "scripts {\n main vtl_Script_main\n}\n",
                                c.what, c.expected);
    }
}

// Strings stored into locals, in their slots or in the locals object: over a string, a number, an
// unset local, the same string and an array; each code gives what the handlers' loop gives, and
// the strings it dropped are released.
TEST(ObservableBehaviour, StringsStoredIntoLocals) {
    const std::string ab = "    push.s \"a\"\n    conv.s.v\n    push.s \"b\"\n    add.s.v\n";
    const struct {
        const char* what;
        std::string body;
        std::string expected;
        int64_t collected = 0; // blocks a run leaves to the collector (an array)
    } cases[] = {
        {"a string over a string", ab + "    pop.v.v local.s\n" + ab + "    push.s \"c\"\n    add.s.v\n"
                                   "    pop.v.v local.s\n    push.l.v s\n", "string abc"},
        {"a string over a number", PushNumber(4) + "    pop.v.v local.s\n" + ab + "    pop.v.v local.s\n    push.l.v s\n",
         "string ab"},
        {"a number over a string", ab + "    pop.v.v local.s\n" + PushNumber(4) + "    pop.v.v local.s\n    push.l.v s\n",
         "number 4"},
        {"a string into a local never set", ab + "    pop.v.v local.t\n    push.l.v t\n", "string ab"},
        {"a string over itself", ab + "    pop.v.v local.s\n    push.l.v s\n    pop.v.v local.s\n    push.l.v s\n",
         "string ab"},
        {"a string over an array", "    call @@NewVTLArray@@ 0\n    pop.v.v local.s\n" + ab +
                                   "    pop.v.v local.s\n    push.l.v s\n", "string ab", 1},
        {"strings added in a loop", "    push.s \"\"\n    conv.s.v\n    pop.v.v local.s\n" + PushNumber(0) +
                                        "    pop.v.v local.i\ntop:\n    push.l.v i\n    push.i.e 3\n    set.i.v lt\n"
                                        "    bf done\n    push.l.v s\n    push.s \"x\"\n    add.s.v\n"
                                        "    pop.v.v local.s\n    push.l.v i\n    push.i.e 1\n    add.i.v\n"
                                        "    pop.v.v local.i\n    b top\ndone:\n    push.l.v s\n", "string xxx"},
    };
    for (const auto& c : cases) {
        for (bool inObject : {false, true}) {
            Function_Add("test_make_locals", MakeLocals, 0);
            LoadedPackage package("code vtl_Script_main locals=3 {\n" +
                                  std::string(inObject ? "    call test_make_locals 0\n    popz.v\n" : "") + c.body +
                                  "    ret.v\n}\nscripts {\n main vtl_Script_main\n}\n");
            ASSERT_TRUE(package.Loaded()) << package.Errors();
            package.ScriptCode("main");
            EXPECT_EQ(RunDescribed(package, "main"), c.expected) << c.what << (inObject ? ", locals in an object" : "");
            // (The first run made the code's arrays and its constants' strings.)
            const int64_t blocks = LiveHeapBlocks();
            EXPECT_EQ(RunDescribed(package, "main"), c.expected) << c.what;
            EXPECT_EQ(LiveHeapBlocks(), blocks + c.collected) << c.what << ": every string dropped was released";
            VM_SetWordLoop(true);
            EXPECT_EQ(RunDescribed(package, "main"), c.expected) << c.what << ", the handlers' loop";
            VM_SetWordLoop(false);
        }
    }
}

// A string constant joined to the variable below it: two strings are joined in the fast loop; a
// number, an undefined value and an empty string below give what the operator's handler gives,
// results and errors alike, as the handlers' loop shows.
TEST(ObservableBehaviour, AStringConstantJoinedToAVariable) {
    const auto join = [](const std::string& below) { return below + "    push.s \"cd\"\n    add.s.v\n"; };
    const struct {
        const char* what;
        std::string body;
        std::string expected; // a described result, or a part of the raised message
    } cases[] = {
        {"two strings", join("    push.s \"ab\"\n    conv.s.v\n"), "string abcd"},
        {"an empty string below", join("    push.s \"\"\n    conv.s.v\n"), "string cd"},
        {"joined twice", join(join("    push.s \"ab\"\n    conv.s.v\n")), "string abcdcd"},
        {"a number below", join(PushNumber(3)), "unable to convert string \"cd\" to float"},
        {"undefined below", join("    push.v local.u\n"), "not set before reading it"},
    };
    for (const auto& c : cases) {
        ExpectAsTheHandlersGive("code vtl_Script_main locals=1 {\n" + c.body + "    ret.v\n}\n"
                                "scripts {\n main vtl_Script_main\n}\n",
                                c.what, c.expected);
    }
}

// Code that names no local, after a call of a script that keeps locals in slots (and so takes the
// locals stack while it runs) or of one that names none either, still finds its own locals object
// when asked.
TEST(ObservableBehaviour, CodeWithoutLocalsAfterACall) {
    Function_Add("test_caller_locals", CallerLocals, 0);
    const auto outer = [](const char* name, const char* callee) {
        return std::string("code vtl_Script_") + name + " {\n    call " + callee +
               " 0\n    popz.v\n    call test_caller_locals 0\n    ret.v\n}\n";
    };
    LoadedPackage package(outer("first", "with") + outer("second", "without") +
                          "code vtl_Script_with locals=3 {\n" + PushNumber(4) +
                          "    pop.v.v local.a\n"
                          "    push.l.v a\n"
                          "    ret.v\n"
                          "}\n"
                          "code vtl_Script_without {\n" + PushNumber(5) + "    ret.v\n}\n"
                          "scripts {\n first vtl_Script_first\n second vtl_Script_second\n with vtl_Script_with\n"
                          " without vtl_Script_without\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("first");
    ASSERT_GT(g_Package.localVariableCount, 0);
    const std::string expected = "string Locals of " + std::to_string(g_Package.localVariableCount);
    const InterpreterState before = CaptureInterpreterState();
    EXPECT_EQ(RunDescribed(package, "first"), expected);
    EXPECT_EQ(RunDescribed(package, "second"), expected);
    EXPECT_EQ(CaptureInterpreterState(), before);
}

} // namespace

// Breakpoints on instructions inside runs that the fast loop takes as one step (a local, a constant
// and an operator; a comparison and its branch) are hit once a pass each with a debugger, and
// change nothing without one.
int g_hits = 0;
bool CountHit() {
    ++g_hits;
    return false;
}

TEST(ObservableBehaviour, BreakpointsInsideRunsOfSimpleInstructionsAreHitEachPass) {
    LoadedPackage package("code vtl_Script_count locals=2 {\n" + PushNumber(0) + "    pop.v.v local.i\n" + // 0-8
                          PushNumber(0) + "    pop.v.v local.s\n" +                                        // 16-24
                          "top:\n"
                          "    push.l.v i\n"       // 32
                          "    push.i 5\n"         // 40
                          "    set.i.v lt\n"       // 48
                          "    bf done\n"          // 52
                          "    push.l.v s\n"       // 56
                          "    push.i.e 3\n"       // 64
                          "    add.i.v\n"          // 68
                          "    pop.v.v local.s\n"  // 72
                          "    push.l.v i\n"       // 80
                          "    push.i.e 1\n"       // 88
                          "    add.i.v\n"          // 92
                          "    pop.v.v local.i\n"  // 96
                          "    b top\n"            // 104
                          "done:\n"
                          "    push.l.v s\n"
                          "    ret.v\n"
                          "}\n"
                          "scripts {\n count vtl_Script_count\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    CCode* code = package.ScriptCode("count");
    EXPECT_EQ(RunDescribed(package, "count"), "number 15");
    uint8_t* bytes = code->m_bytecode->m_data + code->m_startOffset;
    Breakpoints_Reset();
    BreakpointsSuspended = false;
    ScopedBreakpointDebugger debugger(nullptr, CountHit);
    for (const int32_t offset : {48, 52, 64, 68}) ASSERT_TRUE(Breakpoint_Set(bytes + offset, 0, nullptr)) << offset;
    Breakpoints_Arm();
    g_hits = 0;
    EXPECT_EQ(RunDescribed(package, "count"), "number 15") << "armed, without a debugger";
    EXPECT_EQ(g_hits, 0);
    VM_SetDebugInterface(true);
    EXPECT_EQ(RunDescribed(package, "count"), "number 15");
    VM_SetDebugInterface(false);
    Breakpoints_RestoreOriginals();
    Breakpoints_Reset();
    CProfiler::SetSuspended(false);
    EXPECT_EQ(g_hits, 6 + 6 + 5 + 5) << "the comparison and its branch six times, the constant and the addition five";
    EXPECT_EQ(RunDescribed(package, "count"), "number 15");
}

// A call's locals read and written by the general variable instructions in the middle of the call,
// among the direct ones, before and after a call that keeps its own locals apart.
TEST(ObservableBehaviour, LocalsReadEveryWayInOneCallAgree) {
    LoadedPackage package("code vtl_Script_mixed locals=3 {\n" + PushNumber(5) +
                          "    pop.v.v local.a\n"
                          "    push.l.v a\n"
                          "    call test_record 1\n"
                          "    popz.v\n"
                          "    push.v local.a\n"
                          "    call test_record 1\n"
                          "    popz.v\n" +
                          PushNumber(7) +
                          "    pop.v.v local.b\n"
                          "    call inner 0\n"
                          "    call test_record 1\n"
                          "    popz.v\n"
                          "    push.l.v b\n"
                          "    push.l.v a\n"
                          "    add.v.v\n"
                          "    ret.v\n"
                          "}\n"
                          "code vtl_Script_inner locals=1 {\n" +
                          PushNumber(9) +
                          "    pop.v.v local.c\n"
                          "    push.l.v c\n"
                          "    push.i.e 1\n"
                          "    add.i.v\n"
                          "    ret.v\n"
                          "}\n"
                          "scripts {\n mixed vtl_Script_mixed\n inner vtl_Script_inner\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("mixed");
    const InterpreterState before = CaptureInterpreterState();
    EXPECT_EQ(RunDescribed(package, "mixed"), "number 12");
    ASSERT_EQ(g_records.size(), 3u);
    EXPECT_EQ(g_records[0].arguments, Texts{"number 5"});
    EXPECT_EQ(g_records[1].arguments, Texts{"number 5"}) << "the general read finds what the direct store wrote";
    EXPECT_EQ(g_records[2].arguments, Texts{"number 10"});
    EXPECT_EQ(CaptureInterpreterState(), before);
}

// A constant and an operator applied to a value the code computed (not a local's or an argument's
// push), for each operator, and a comparison taken by its branch or kept.
TEST(ObservableBehaviour, ConstantOperationsOnComputedValues) {
    const auto source = [](const std::string& tail) {
        return "code vtl_Script_main locals=2 {\n" + PushNumber(17) + "    pop.v.v local.a\n" + PushNumber(4) +
               "    pop.v.v local.b\n    push.l.v a\n    push.l.v b\n    add.v.v\n" + tail + "}\n" +
               "scripts {\n main vtl_Script_main\n}\n";
    };
    struct Case {
        std::string tail;
        long long expected;
    };
    const long long sum = 17 + 4;
    const Case cases[] = {
        {"    push.i.e 3\n    add.i.v\n    ret.v\n", sum + 3},
        {"    push.i.e 3\n    sub.i.v\n    ret.v\n", sum - 3},
        {"    push.i 100000\n    mul.i.v\n    ret.v\n", sum * 100000},
        {"    push.i.e 4\n    mod.i.v\n    ret.v\n", 1},
        {"    push.i.e 21\n    set.i.v eq\n    bf no\n" + PushNumber(1) + "    ret.v\nno:\n" + PushNumber(0) + "    ret.v\n", 1},
        {"    push.i.e 22\n    set.i.v ge\n    conv.b.v\n    ret.v\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        LoadedPackage package(source(c.tail));
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        const std::string expected = std::to_string(c.expected);
        const std::string result = RunDescribed(package, "main");
        EXPECT_TRUE(result == "number " + expected || result == "bool " + expected) << result;
    }
}

// A remainder by 0 is the handlers' error, whichever form the fast loop would have taken it in: a
// local's push with the constant, a computed number with the constant, the constant as a variable.
TEST(ObservableBehaviour, ARemainderByZeroIsTheHandlersError) {
    const std::string setup = PushNumber(17) + "    pop.v.v local.a\n";
    const std::string forms[] = {
        "    push.l.v a\n    push.i.e 0\n    mod.i.v\n    ret.v\n",
        "    push.l.v a\n    push.l.v a\n    add.v.v\n    push.i.e 0\n    mod.i.v\n    ret.v\n",
        "    push.l.v a\n    push.l.v a\n    add.v.v\n    push.i 0\n    mod.i.v\n    ret.v\n",
        "    push.l.v a\n    push.i.e 0\n    conv.i.v\n    mod.v.v\n    ret.v\n",
    };
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        ExpectAsTheHandlersGive("code vtl_Script_main locals=1 {\n" + setup + form + "}\nscripts {\n main vtl_Script_main\n}\n",
                                form, "DoMod :: Divide by zero");
    }
}

// Each operation the fast loop may take as one step with what follows it gives what the
// instructions' handlers give one by one (the loop a debugger runs): every left operand it reads
// (a local, an argument, a number computed on the stack, a variable beside another), a short and a
// long constant, each operator, and each way the result goes on (a comparison's branch or its
// truth pushed, a number stored into a local or pushed: returned, passed to a call, added to), over numbers that take the handler's way
// too (NaN, a remainder by zero is left out: it is an error), and remainders by int32 constants of
// either sign, -1 among them, of dividends at int32's ends, beyond them and giving a negative zero.
TEST(ObservableBehaviour, OperationsTakenAsOneStepGiveWhatTheHandlersGive) {
    const std::string lefts[] = {
        "    push.v argscope.0\n    pop.v.v local.a\n    push.l.v a\n",
        "    push.v argscope.0\n",
        "    push.v argscope.0\n    push.i.e 0\n    add.i.v\n",
    };
    const std::string operators[] = {"add", "sub", "mul", "mod", "set.i.v lt", "set.i.v eq", "set.i.v ge"};
    const int constants[] = {2, -4, 0, 100000, -1, 3};
    const std::string comparisonTails[] = {
        "    bf no\n" + PushNumber(1) + "    ret.v\nno:\n" + PushNumber(2) + "    ret.v\n",
        "    bt yes\n" + PushNumber(2) + "    ret.v\nyes:\n" + PushNumber(1) + "    ret.v\n",
        "    conv.b.v\n    ret.v\n",
    };
    // (A number pushed also goes on as a call's argument, and as the left operand of an operation
    // on two variables, the sum of two call results.)
    const std::string numberTails[] = {"    pop.v.v local.r\n    push.l.v r\n    ret.v\n", "    ret.v\n",
                                       "    call ident 1\n    ret.v\n",
                                       "    push.v argscope.0\n    add.v.v\n    ret.v\n"};
    std::string source;
    std::string scripts;
    std::vector<std::string> names;
    for (const std::string& left : lefts) {
        for (const std::string& op : operators) {
            const bool comparison = op.starts_with("set");
            for (const int constant : constants) {
                if (op == "mod" && constant == 0) continue;
                const std::string push = constant >= -32768 && constant < 32768 ? "    push.i.e " + std::to_string(constant) + "\n"
                                                                                  : "    push.i " + std::to_string(constant) + "\n";
                // The constant with the operator, and the constant as a variable with the operator on two variables.
                const std::string operations[] = {push + "    " + (comparison ? op : op + ".i.v") + "\n",
                                                  push + "    conv.i.v\n    " +
                                                      (comparison ? "set.v.v" + op.substr(7) : op + ".v.v") + "\n"};
                for (const std::string& operation : operations) {
                    for (const std::string& tail : comparison ? std::vector<std::string>(std::begin(comparisonTails), std::end(comparisonTails))
                                                              : std::vector<std::string>(std::begin(numberTails), std::end(numberTails))) {
                        const std::string name = "case" + std::to_string(names.size());
                        source += "code vtl_Script_" + name + " arguments=1 locals=2 {\n" + left + operation + tail + "}\n";
                        scripts += " " + name + " vtl_Script_" + name + "\n";
                        names.push_back(name);
                    }
                }
            }
        }
    }
    source += "code vtl_Script_ident arguments=1 {\n    push.v argscope.0\n    ret.v\n}\n";
    scripts += " ident vtl_Script_ident\n";
    LoadedPackage package(source + "scripts {\n" + scripts + "}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    const double numbers[] = {7.5, -3, 2, 0, 1e300, std::nan(""), -6, 2147483647.0, -2147483648.0, -2147483649.0};
    const auto run = [](CCode* code, double number) {
        RValue argument{};
        RValue_SetReal(&argument, number);
        RValue result{};
        RValue_InitUndefined(&result);
        VM_Execute(code, nullptr, nullptr, &result, nullptr, 1, &argument);
        std::string text = Describe(result);
        RValue_SetUndefined(&result);
        return text;
    };
    const InterpreterState before = CaptureInterpreterState();
    for (size_t i = 0; i < names.size(); ++i) {
        CCode* code = package.ScriptCode(names[i].c_str());
        ASSERT_NE(code, nullptr);
        for (const double number : numbers) {
            const std::string fast = run(code, number);
            VM_SetWordLoop(true);
            const std::string handlers = run(code, number);
            VM_SetWordLoop(false);
            EXPECT_EQ(fast, handlers) << names[i] << " of " << number << ":\n" << source.substr(source.find(names[i] + " "), 200);
        }
    }
    EXPECT_EQ(CaptureInterpreterState(), before);
}

// Calls of code that runs in its caller's self, other and locals (its arguments, constants,
// operations, branches and calls alone), which the fast loop makes with a header of its own and
// nothing else, give what the handlers' calls give: results stored into the caller's locals round
// after round, deep recursion, an error inside the callee (its message and call stack), a callee
// that exits or runs off its end, one that throws to a catch in its caller, and one that opens a
// try block of its own.
TEST(ObservableBehaviour, CallsInTheirCallersStateGiveWhatTheHandlersGive) {
    const std::string callees =
        "code vtl_Script_leaf arguments=3 flags=4 {\n    push.v argscope.0\n    push.v argscope.1\n    add.v.v\n"
        "    push.v argscope.2\n    sub.v.v\n    ret.v\n}\n"
        "code vtl_Script_fib arguments=1 flags=4 {\n    push.v argscope.0\n    push.i.e 2\n    set.i.v lt\n    bf more\n"
        "    push.v argscope.0\n    ret.v\nmore:\n    push.v argscope.0\n    push.i.e 1\n    sub.i.v\n    call fib 1\n"
        "    push.v argscope.0\n    push.i.e 2\n    sub.i.v\n    call fib 1\n    add.v.v\n    ret.v\n}\n"
        "code vtl_Script_missing arguments=1 flags=4 {\n    push.v argscope.0\n    push.v argscope.3\n    add.v.v\n"
        "    ret.v\n}\n"
        "code vtl_Script_exits arguments=1 flags=4 {\n    push.v argscope.0\n    popz.v\n    exit\n}\n"
        "code vtl_Script_falls arguments=1 flags=4 {\n    push.v argscope.0\n    popz.v\n}\n"
        "code vtl_Script_throws arguments=1 flags=4 {\n    push.v argscope.0\n    call @@throw@@ 1\n    popz.v\n"
        "    exit\n}\n"
        // try { throw a; } catch (e) { return e + 1; }
        "code vtl_Script_catches arguments=1 flags=4 {\n"
        " push.i.e -1\n conv.i.v\n push.i.e 52\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n" // 0-24
        " push.v argscope.0\n call @@throw@@ 1\n popz.v\n exit\n"                             // 28-48
        " call @@try_unhook@@ 0\n popz.v\n call @@finish_catch@@ 0\n popz.v\n push.i.e 1\n add.i.v\n ret.v\n}\n";
    const std::string scripts = "scripts {\n main vtl_Script_main\n leaf vtl_Script_leaf\n fib vtl_Script_fib\n"
                                " missing vtl_Script_missing\n exits vtl_Script_exits\n falls vtl_Script_falls\n"
                                " throws vtl_Script_throws\n catches vtl_Script_catches\n}\n";
    // A call of `script` with one number argument, its result left on the stack.
    const auto callOne = [](const std::string& script, int argument) {
        return PushNumber(argument) + "    call " + script + " 1\n";
    };
    const struct {
        std::string what, body, expected;
    } cases[] = {
        {"results stored into the caller's locals",
         PushNumber(0) + "    pop.v.v local.s\n" + PushNumber(0) + "    pop.v.v local.i\ntop:\n    push.l.v i\n"
             "    push.i.e 50\n    set.i.v lt\n    bf done\n    push.i.e 2\n    conv.i.v\n    push.l.v i\n"
             "    push.l.v s\n    call leaf 3\n    pop.v.v local.s\n    push.l.v i\n    push.i.e 1\n    add.i.v\n"
             "    pop.v.v local.i\n    b top\ndone:\n    push.l.v s\n    ret.v\n",
         "number 1125"},
        {"deep recursion", callOne("fib", 15) + "    ret.v\n", "number 610"},
        {"an error inside the callee", callOne("missing", 1) + "    ret.v\n", "not set before reading it"},
        {"a callee that exits", callOne("exits", 1) + "    ret.v\n", "undefined"},
        {"a callee that runs off its end", callOne("falls", 1) + "    ret.v\n", "number 0"},
        {"a throw caught in the caller",
         " push.i.e -1\n conv.i.v\n push.i.e 48\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n" // 0-24
         " push.i.e 7\n conv.i.v\n call throws 1\n ret.v\n"                                   // 28-44
         " call @@try_unhook@@ 0\n popz.v\n call @@finish_catch@@ 0\n popz.v\n ret.v\n",
         "number 7"},
        {"a try block inside the callee", callOne("catches", 8) + "    ret.v\n", "number 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectAsTheHandlersGive(callees + "code vtl_Script_main locals=2 {\n" + c.body + "}\n" + scripts, c.what,
                                c.expected, {"leaf", "fib", "missing", "exits", "falls", "throws", "catches"});
    }
}

// Calls of code with locals of its own, made by the fast loop with the header alone (the callee's
// locals are its slots, the caller's slots come back from the header), give what the handlers'
// loop gives with whole headers: a callee's local read after its own calls, a callee whose locals
// move into their object, errors and throws out of callees with locals caught in a caller whose
// locals are read after them, exits and ends; the interpreter stands as it stood after each.
TEST(ObservableBehaviour, SlotCallsGiveWhatTheHandlersGive) {
    const std::string callees =
        "code vtl_Script_lfib arguments=1 locals=1 {\n    push.v argscope.0\n    pop.v.v local.n\n    push.l.v n\n"
        "    push.i.e 2\n    set.i.v lt\n    bf more\n    push.l.v n\n    ret.v\nmore:\n    push.l.v n\n    push.i.e 1\n"
        "    sub.i.v\n    call lfib 1\n    push.l.v n\n    push.i.e 2\n    sub.i.v\n    call lfib 1\n    add.v.v\n"
        "    ret.v\n}\n"
        "code vtl_Script_twice arguments=2 locals=2 {\n    push.v argscope.0\n    push.v argscope.1\n    add.v.v\n"
        "    pop.v.v local.t\n    push.s \"x\"\n    conv.s.v\n    pop.v.v local.u\n    push.l.v t\n    push.l.v t\n"
        "    add.v.v\n    ret.v\n}\n"
        "code vtl_Script_moves arguments=1 locals=1 {\n    push.v argscope.0\n    pop.v.v local.m\n"
        "    call test_caller_locals 0\n    popz.v\n    push.l.v m\n    push.i.e 1\n    add.i.v\n    ret.v\n}\n"
        "code vtl_Script_unset arguments=1 locals=1 {\n    push.l.v never\n    ret.v\n}\n"
        "code vtl_Script_lthrows arguments=1 locals=1 {\n    push.v argscope.0\n    pop.v.v local.k\n"
        "    push.l.v k\n    call @@throw@@ 1\n    popz.v\n    exit\n}\n"
        "code vtl_Script_lexits arguments=1 locals=1 {\n    push.v argscope.0\n    pop.v.v local.e\n    exit\n}\n"
        "code vtl_Script_lfalls arguments=1 locals=1 {\n    push.v argscope.0\n    pop.v.v local.e\n}\n";
    const std::string scripts = "scripts {\n main vtl_Script_main\n lfib vtl_Script_lfib\n twice vtl_Script_twice\n"
                                " moves vtl_Script_moves\n unset vtl_Script_unset\n lthrows vtl_Script_lthrows\n"
                                " lexits vtl_Script_lexits\n lfalls vtl_Script_lfalls\n}\n";
    const auto callOne = [](const std::string& script, int argument) {
        return PushNumber(argument) + "    call " + script + " 1\n";
    };
    const std::string keep = PushNumber(3) + "    pop.v.v local.s\n"; // the caller's own local
    const std::string plusKept = "    push.l.v s\n    add.v.v\n";
    const struct {
        std::string what, body, expected;
    } cases[] = {
        {"results stored into the caller's locals",
         PushNumber(0) + "    pop.v.v local.s\n" + PushNumber(0) + "    pop.v.v local.i\ntop:\n    push.l.v i\n"
             "    push.i.e 50\n    set.i.v lt\n    bf done\n    push.l.v i\n    push.l.v s\n    call twice 2\n"
             "    pop.v.v local.s\n    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b top\n"
             "done:\n    push.l.v s\n    ret.v\n",
         "number 2.25179981368515e+15"}, // s = 2 (i + s), fifty times
        {"a callee's local read after its own calls", keep + callOne("lfib", 15) + plusKept + "    ret.v\n",
         "number 613"},
        {"a callee whose locals move into their object", keep + callOne("moves", 1) + plusKept + "    ret.v\n",
         "number 5"},
        {"an error inside the callee", keep + callOne("unset", 1) + "    ret.v\n", "not set before reading it"},
        {"a callee that exits", keep + callOne("lexits", 1) + "    popz.v\n    push.l.v s\n    ret.v\n", "number 3"},
        {"a callee that runs off its end", keep + callOne("lfalls", 1) + plusKept + "    ret.v\n", "number 3"},
        {"a throw caught in the caller",
         keep + " push.i.e -1\n conv.i.v\n push.i.e 64\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n" // 16-40
             " push.i.e 7\n conv.i.v\n call lthrows 1\n ret.v\n"                                  // 44-60
             " call @@try_unhook@@ 0\n popz.v\n call @@finish_catch@@ 0\n popz.v\n" +
             plusKept + " ret.v\n",
         "number 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // (A package that went took the test's built-ins along with the engine's.)
        RegisterTestBuiltins();
        if (int32_t index; !Function_Find("test_caller_locals", &index)) Function_Add("test_caller_locals", CallerLocals, 0);
        const InterpreterState before = CaptureInterpreterState();
        ExpectAsTheHandlersGive(callees + "code vtl_Script_main locals=2 {\n" + c.body + "}\n" + scripts, c.what,
                                c.expected, {"lfib", "twice", "moves", "unset", "lthrows", "lexits", "lfalls"});
        // (The objects the last package left go with it: they are not this code's.)
        InterpreterState after = CaptureInterpreterState();
        after.liveObjects = before.liveObjects;
        EXPECT_EQ(after, before) << c.what;
    }
}

namespace {

// Event code the way an event pass runs it: on the kept activation while it can, else the general way.
void RunAsEvent(VMEventRuns& runs, CCode* code, CVObjectBase* self, bool* shared) {
    *shared = runs.Run(code, self, self);
    if (*shared) return;
    RValue result{};
    RValue_InitUndefined(&result);
    Code_Execute(self, self, code, &result, false);
    RValue_SetUndefined(&result);
}

// What stands between the runs: `state` (chunks aside), and while the last run took the kept
// activation, that activation counted as one call holding the package's locals.
InterpreterState BetweenRuns(InterpreterState state, bool kept) {
    state.chunksInUse = 0;
    if (kept) {
        state.callDepth += 1;
        state.localSlots += g_Package.localVariableCount;
    }
    return state;
}
InterpreterState WithoutChunks(InterpreterState state) { return BetweenRuns(state, false); }

// "step" counts self's n up and records helper(n), which keeps its local in a slot: 100 more;
// "setup" sets n to 10.
std::string SharedStepPackage() {
    return "code vtl_Script_helper arguments=1 locals=1 {\n"
           "    push.v argscope.0\n    pop.v.v local.t\n"
           "    push.l.v t\n    push.i.e 100\n    add.i.v\n    ret.v\n"
           "}\n"
           "code vtl_Script_step {\n"
           "    push.v self.n\n    push.i.e 1\n    add.i.v\n    pop.v.v self.n\n"
           "    push.v self.n\n    call helper 1\n" +
           Record(1) +
           "    exit\n"
           "}\n"
           "code vtl_Script_setup {\n" +
           PushNumber(10) +
           "    pop.v.v self.n\n    exit\n"
           "}\n"
           "scripts {\n helper vtl_Script_helper\n step vtl_Script_step\n setup vtl_Script_setup\n}\n";
}

// A VMNextRun over a list of selves: each in turn, then null; counts the questions.
struct NextSelves {
    std::vector<CVObjectBase*> selves;
    size_t at = 0;
    int asked = 0;
    static CVObjectBase* Next(void* context) {
        auto* next = static_cast<NextSelves*>(context);
        ++next->asked;
        return next->at < next->selves.size() ? next->selves[next->at++] : nullptr;
    }
};

} // namespace

// Event code run on object after object shares one activation: each run sees its own self, calls
// a script keeping locals in slots, reads and writes as a run of its own would; between runs
// only the kept activation stands (one call, the package's locals held), and after an error that
// leaves one, or a run the general way, the interpreter stands as if nothing ran. Another code
// takes a new kept activation; the debugger's loop takes the general way.
TEST(ObservableBehaviour, EventCodeRunOnObjectAfterObjectSharesOneActivation) {
    LoadedPackage package(SharedStepPackage());
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    CCode* step = package.ScriptCode("step");
    CCode* setup = package.ScriptCode("setup");
    std::vector<CVObjectBase*> selves;
    for (int i = 0; i < 4; ++i) {
        selves.push_back(CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false));
        RunScript(package, "setup", selves.back());
    }
    CVObjectBase* unset = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false); // no n: the read fails
    const InterpreterState before = CaptureInterpreterState();
    {
        VMEventRuns runs;
        std::vector<bool> shared;
        const auto run = [&](CCode* code, CVObjectBase* self) {
            g_records.clear();
            bool taken = false;
            RunAsEvent(runs, code, self, &taken);
            shared.push_back(taken);
            EXPECT_EQ(WithoutChunks(CaptureInterpreterState()), BetweenRuns(before, taken));
            EXPECT_EQ(g_VM.LocalStack, nullptr) << "the helper's locals stack goes back as its activation ends";
        };
        for (int round = 0; round < 2; ++round) {
            for (CVObjectBase* self : selves) {
                run(step, self);
                ASSERT_EQ(g_records.size(), 1u);
                EXPECT_EQ(g_records[0].arguments, std::vector<std::string>{"number " + std::to_string(111 + round)});
                EXPECT_EQ(g_records[0].self, self);
                EXPECT_EQ(g_records[0].argumentCount, 0);
            }
        }
        EXPECT_EQ(std::count(shared.begin() + 1, shared.end(), true), 7) << "every run after the first shares";

        // An error leaving a run ends the kept activation as an activation of its own ends.
        const std::string message = RaisedMessage([&] {
            bool taken = false;
            RunAsEvent(runs, step, unset, &taken);
        });
        EXPECT_NE(message.find("not set before reading it"), std::string::npos) << message;
        EXPECT_EQ(CaptureInterpreterState(), before);
        run(step, selves[0]);
        EXPECT_EQ(g_records[0].arguments, std::vector<std::string>{"number 113"});

        // Another code, then the debugger's loop.
        run(setup, selves[1]);
        run(step, selves[1]);
        EXPECT_EQ(g_records[0].arguments, std::vector<std::string>{"number 111"}) << "setup put n back to 10";
        VM_SetWordLoop(true);
        run(step, selves[2]);
        VM_SetWordLoop(false);
        EXPECT_EQ(g_records[0].arguments, std::vector<std::string>{"number 113"});
        EXPECT_FALSE(shared.back());
        run(step, selves[2]);
        EXPECT_TRUE(shared.back());
    }
    EXPECT_EQ(CaptureInterpreterState(), before) << "the kept chunk goes back with the runs";
}

// The runs that a run on the kept activation takes from `next` run as the runs `Run` makes one by
// one: each sees its own self, calls a script keeping locals in slots and ends as its own would;
// `next` is asked at each run's end until it answers null, and the kept activation stands after
// the last. An error in a run taken so ends the kept activation and leaves `Run` as an error in a
// run of its own does, `next` asked no further. (Catches a next run that keeps the run before's
// self or pc, that is not asked at each end, or an error there that leaves the activation held.)
TEST(ObservableBehaviour, TheRunsAKeptActivationTakesFromNextRunAsRunsOfTheirOwn) {
    LoadedPackage package(SharedStepPackage());
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    CCode* step = package.ScriptCode("step");
    std::vector<CVObjectBase*> selves;
    for (int i = 0; i < 4; ++i) {
        selves.push_back(CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false));
        RunScript(package, "setup", selves.back());
    }
    CVObjectBase* unset = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false); // no n: the read fails
    // (A code's first run prepares it: only a prepared code takes the kept activation.)
    CVObjectBase* first = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    RunScript(package, "setup", first);
    RunScript(package, "step", first);
    const InterpreterState before = CaptureInterpreterState();
    VMEventRuns runs;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        g_records.clear();
        NextSelves next{{selves.begin() + 1, selves.end()}};
        EXPECT_TRUE(runs.Run(step, selves[0], selves[0], &NextSelves::Next, &next));
        EXPECT_EQ(next.asked, 4);
        ASSERT_EQ(g_records.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(g_records[i].arguments, std::vector<std::string>{"number " + std::to_string(111 + round)}) << i;
            EXPECT_EQ(g_records[i].self, selves[i]) << i;
        }
        EXPECT_EQ(WithoutChunks(CaptureInterpreterState()), BetweenRuns(before, true));
    }
    g_records.clear();
    NextSelves failing{{selves[1], unset, selves[2]}};
    const std::string message =
        RaisedMessage([&] { runs.Run(step, selves[0], selves[0], &NextSelves::Next, &failing); });
    EXPECT_NE(message.find("not set before reading it"), std::string::npos) << message;
    EXPECT_EQ(failing.asked, 2);
    ASSERT_EQ(g_records.size(), 2u);
    EXPECT_EQ(g_records[1].self, selves[1]);
    EXPECT_EQ(CaptureInterpreterState(), before);
    // The next run makes a new kept activation.
    g_records.clear();
    NextSelves rest{{selves[3]}};
    EXPECT_TRUE(runs.Run(step, selves[2], selves[2], &NextSelves::Next, &rest));
    ASSERT_EQ(g_records.size(), 2u);
    EXPECT_EQ(g_records[0].self, selves[2]);
    EXPECT_EQ(g_records[1].self, selves[3]);
    EXPECT_EQ(g_records[1].arguments, std::vector<std::string>{"number 113"});
    runs.Close();
    EXPECT_EQ(CaptureInterpreterState(), before);
}

namespace {

// test_words_on (): every activation runs the debug loop from here on (as a stop request would
// take the running one there), until the test puts the fast loop back.
void WordsOn(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    VM_SetWordLoop(true);
    RValue_SetReal(result, 0.0);
}

} // namespace

// A run on the kept activation enters the fast loop straight away and leaves the rest to the
// general run; what only the rest meets gives what a run of its own gives, the run after it shared
// again: a throw from a callee caught in the event's own code, a runtime error in a callee caught
// there, a callee that runs off its end, the debugger's attention raised in the middle of the
// code. (Catches a direct entry that lets a caught error leave the run, drops the resumed code,
// ends the run at a callee's end or stops at the attention.)
TEST(ObservableBehaviour, EventRunsMeetCatchesCalleeEndsAndTheDebuggerAsRunsOfTheirOwn) {
    if (int32_t index; !Function_Find("test_words_on", &index)) Function_Add("test_words_on", WordsOn, 0);
    // try { <body> } catch (e) { test_record(9); } test_record(8);
    const auto caught = [](const std::string& body) {
        return " push.i.e -1\n conv.i.v\n push.i.e 52\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n" // 0-24
               " push.i.e 7\n conv.i.v\n" + body + " popz.v\n"                                   // 28-44
               " b after\n"                                                                      // 48
               " call @@try_unhook@@ 0\n popz.v\n call @@finish_catch@@ 0\n popz.v\n popz.v\n" + // 52
               PushNumber(9) + Record(1) + "after:\n" + PushNumber(8) + Record(1) + " exit\n";
    };
    const std::string callees =
        "code vtl_Script_throws arguments=1 flags=4 {\n    push.v argscope.0\n    call @@throw@@ 1\n    popz.v\n"
        "    exit\n}\n"
        "code vtl_Script_missing arguments=1 flags=4 {\n    push.v argscope.0\n    push.v argscope.3\n    add.v.v\n"
        "    ret.v\n}\n"
        "code vtl_Script_falls arguments=1 flags=4 {\n    push.v argscope.0\n    popz.v\n}\n";
    const struct {
        const char* name;
        std::string body;
        std::vector<Texts> records;
    } cases[] = {
        {"thrown", caught(" call throws 1\n"), {{"number 9"}, {"number 8"}}},
        {"raised", caught(" call missing 1\n"), {{"number 9"}, {"number 8"}}},
        {"ran_off", PushNumber(7) + " call falls 1\n" + Record(1) + PushNumber(8) + Record(1) + " exit\n",
         {{"number 0"}, {"number 8"}}},
        {"attended", PushNumber(7) + Record(1) + " call test_words_on 0\n popz.v\n" + PushNumber(8) + Record(1) +
                         " exit\n",
         {{"number 7"}, {"number 8"}}},
    };
    std::string source = callees;
    std::string table = "scripts {\n throws vtl_Script_throws\n missing vtl_Script_missing\n falls vtl_Script_falls\n";
    for (const auto& c : cases) {
        source += std::string("code vtl_Script_") + c.name + " {\n" + c.body + "}\n";
        table += std::string(" ") + c.name + " vtl_Script_" + c.name + "\n";
    }
    LoadedPackage package(source + table + "}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    CVObjectBase* self = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    const InterpreterState before = CaptureInterpreterState();
    const auto recorded = [] {
        std::vector<Texts> records;
        for (const Recorded& record : g_records) records.push_back(record.arguments);
        return records;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCode* code = package.ScriptCode(c.name);
        ASSERT_NE(code, nullptr);
        g_records.clear();
        RunScript(package, c.name, self);
        VM_SetWordLoop(false);
        const std::vector<Texts> own = recorded();
        EXPECT_EQ(own, c.records) << "a run of its own";
        VMEventRuns runs;
        for (int round = 0; round < 3; ++round) {
            g_records.clear();
            bool shared = false;
            RunAsEvent(runs, code, self, &shared);
            VM_SetWordLoop(false);
            EXPECT_EQ(recorded(), own) << "round " << round;
            EXPECT_TRUE(shared) << "round " << round;
            EXPECT_EQ(WithoutChunks(CaptureInterpreterState()), BetweenRuns(before, shared)) << "round " << round;
        }
    }
    EXPECT_EQ(CaptureInterpreterState(), before);
}

// Event code that returns a value ("return s;" in an event) drops it: a shared run releases what
// it returned exactly once, as a run of its own does with its result. (Catches a shared run that
// leaves the returned string held, or releases it twice.)
TEST(ObservableBehaviour, AValueEventCodeReturnsIsReleasedOnceByASharedRun) {
    LoadedPackage package("code vtl_Script_give {\n    push.v self.s\n    ret.v\n}\n"
                          "scripts {\n give vtl_Script_give\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    CCode* give = package.ScriptCode("give");
    CVObjectBase* self = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    RValue text;
    RValue_InitString(&text, "held");
    WriteMember(self, "s", text);
    RValue_SetUndefined(&text);
    RValue held = ReadMember(self, "s");
    ASSERT_EQ(RValue_Kind(&held), KIND_STRING);
    const int32_t references = held.str->refCount;
    const InterpreterState before = CaptureInterpreterState();
    {
        VMEventRuns runs;
        int shared = 0;
        for (int i = 0; i < 3; ++i) {
            bool taken = false;
            RunAsEvent(runs, give, self, &taken);
            shared += taken ? 1 : 0;
            EXPECT_EQ(held.str->refCount, references) << "run " << i;
            EXPECT_EQ(WithoutChunks(CaptureInterpreterState()), BetweenRuns(before, taken));
        }
        EXPECT_EQ(shared, 2) << "the runs after the first share its activation";
    }
    EXPECT_EQ(CaptureInterpreterState(), before);
    RValue_SetUndefined(&held);
}
