#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/run/run_state.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/call_method.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_execute.h"
#include "script/calls/scripts.h"
#include "script/gc/object_creation.h"
#include "script/script_fixture.h"
#include "script/structs/method_values.h"
#include "script/structs/script_ref.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/vm/calls/vm_call_entry.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_local_slots.h"
#include "script/vm/debug_step.h"
#include "script/vm/register_steps.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_fast_ops.h"
#include "script/vm/vm_execute.h"
#include "support/vm_fixture.h"

namespace {

using Texts = std::vector<std::string>;

CVObjectBase* NewCalleeStruct() { return CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false); }

// A call writes a 32-byte header; one that may change the caller's self or other, or leaves a
// caller with a locals object, keeps them in 56 bytes more.
static_assert(sizeof(VMCallHeader) <= 32, "a call's header takes at most 32 bytes");
static_assert(sizeof(VMFullCallHeader) == sizeof(VMCallHeader) + sizeof(VMCallSaved));

// test_header (): records how the running call's header is made (its marker and its bytes).
std::vector<std::pair<uint32_t, size_t>> g_headers;
void TestHeader(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    const VMCallHeader* header = g_VM.CurrentVMFrame->header;
    g_headers.emplace_back(header->marker, VM_HeaderBytes(header));
}

// test_locals_object (): the running call's locals move into their object, as when the debugger or
// a function made there asks for them by name.
void TestLocalsObject(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) { VM_FrameLocals(g_VM.CurrentVMFrame); }

// A call writes its 32-byte header alone where its callee cannot change its caller's state: code
// made of arguments, constants, operations, branches and calls runs in its caller's self, other
// and locals (a short call); any other code that opens no with-block and keeps its own locals in
// slots, or has none, gets its slots and leaves self and other as they were (a slot call), from
// the fast loop or, where it pads the arguments, from the handler. A with-block in the callee, a
// caller whose locals are in their object, and every call under the debugger's loop write the
// caller's state too. Either way the callee sees its own arguments and the caller its result and count.
TEST(ScriptCalls, ACallWritesItsCallersStateOnlyWhereTheCalleeMayChangeIt) {
    const struct {
        const char* what;
        std::string callee;
        int given;
        uint16_t marker; // outside the debugger's loop
        std::string prelude = "";
    } cases[] = {
        {"arguments and operations", "arguments=1 flags=4 {\n call test_header 0\n popz.v\n push.v argscope.0\n"
                                     " push.i.e 1\n add.i.v\n ret.v\n}\n",
         1, kShortCallMarker},
        {"a global written", "arguments=1 flags=4 {\n call test_header 0\n popz.v\n push.v argscope.0\n"
                             " pop.v.v global.g\n push.v argscope.0\n push.i.e 1\n add.i.v\n ret.v\n}\n",
         1, kSlotCallMarker},
        {"a local of its own", "arguments=1 locals=1 {\n call test_header 0\n popz.v\n push.v argscope.0\n"
                               " pop.v.v local.x\n push.l.v x\n push.i.e 1\n add.i.v\n ret.v\n}\n",
         1, kSlotCallMarker},
        {"fewer arguments than declared", "arguments=2 flags=4 {\n call test_header 0\n popz.v\n push.v argscope.0\n"
                                          " push.i.e 1\n add.i.v\n ret.v\n}\n",
         1, kSlotCallMarker},
        {"a with-block", "arguments=1 locals=1 {\n call test_header 0\n popz.v\n push.i -1\n pushenv end\nbody:\n"
                         "end:\n popenv body\n push.v argscope.0\n push.i.e 1\n add.i.v\n ret.v\n}\n",
         1, kCallHeaderMarker},
        {"a caller with its locals object", "arguments=1 locals=1 {\n call test_header 0\n popz.v\n push.v argscope.0\n"
                                            " pop.v.v local.x\n push.l.v x\n push.i.e 1\n add.i.v\n ret.v\n}\n",
         1, kCallHeaderMarker, "    call test_locals_object 0\n    popz.v\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // (The engine's built-ins first, which a package that went took along: the test's joins them.)
        RegisterTestBuiltins();
        if (int32_t index; !Function_Find("test_header", &index)) Function_Add("test_header", TestHeader, 0);
        if (int32_t index; !Function_Find("test_locals_object", &index)) Function_Add("test_locals_object", TestLocalsObject, 0);
        std::string main = "code vtl_Script_main {\n" + c.prelude;
        for (int i = 0; i < c.given; ++i) main += PushNumber(41);
        main += "    call callee " + std::to_string(c.given) + "\n" + Record(1) + "    exit\n}\n";
        LoadedPackage package("code vtl_Script_callee " + c.callee + main +
                              "scripts {\n main vtl_Script_main\n callee vtl_Script_callee\n}\n");
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        // (A first run prepares the callee's code: its first call is the handler's.)
        RValue first = RunScript(package, "main");
        RValue_SetUndefined(&first);
        for (const bool debugger : {false, true}) {
            g_headers.clear();
            VM_SetWordLoop(debugger);
            RValue result = RunScript(package, "main");
            VM_SetWordLoop(false);
            RValue_SetUndefined(&result);
            ASSERT_EQ(g_headers.size(), 1u);
            const uint32_t marker = debugger ? kCallHeaderMarker : c.marker;
            EXPECT_EQ(g_headers[0].first, marker) << debugger;
            EXPECT_EQ(g_headers[0].second, marker == kCallHeaderMarker ? 88u : 32u) << debugger;
            ASSERT_EQ(g_records.size(), 1u);
            EXPECT_EQ(g_records[0].arguments, Texts{"number 42"}) << debugger;
            EXPECT_EQ(g_records[0].argumentCount, 0) << "the caller's count is back";
        }
    }
}

// test_shared_string (): another reference to the test's string.
RValue g_sharedString{};
void TestSharedString(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) { RValue_Assign(result, &g_sharedString); }

// A return releases what its arguments hold once, and the values left where they stood are never
// released again: the string each call is given goes back to the test's one reference, whichever
// way the call is made (short, slot, full under the debugger's loop) and whether the callee
// returns an argument (its reference handed to the caller) or a number.
TEST(ScriptCalls, AReturnReleasesItsArgumentsOnce) {
    const std::string push = "    call test_shared_string 0\n";
    const struct {
        const char* what;
        std::string callee;
    } cases[] = {
        {"a short call returning a number", "arguments=3 flags=4 {\n push.i.e 1\n conv.i.v\n ret.v\n}\n"},
        {"a short call returning an argument", "arguments=3 flags=4 {\n push.v argscope.1\n ret.v\n}\n"},
        {"a slot call keeping an argument in a local",
         "arguments=3 locals=1 {\n push.v argscope.2\n pop.v.v local.t\n push.l.v t\n ret.v\n}\n"},
        {"a callee ending with exit", "arguments=3 flags=4 {\n exit\n}\n"},
    };
    g_sharedString = String("shared");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // (The engine's built-ins first, which a package that went took along: the test's joins them.)
        RegisterTestBuiltins();
        if (int32_t index; !Function_Find("test_shared_string", &index)) Function_Add("test_shared_string", TestSharedString, 0);
        // Twenty rounds: the stack's room where the arguments stood is used again by the next.
        LoadedPackage package("code vtl_Script_callee " + c.callee + "code vtl_Script_main {\n" + PushNumber(0) +
                              " pop.v.v local.i\ntop:\n push.l.v i\n push.i.e 20\n set.i.v lt\n bf done\n" + push +
                              push + push + "    call callee 3\n popz.v\n push.l.v i\n push.i.e 1\n add.i.v\n"
                              " pop.v.v local.i\n b top\ndone:\n" + push + push + push + "    call callee 3\n ret.v\n}\n" +
                              "scripts {\n main vtl_Script_main\n callee vtl_Script_callee\n}\n");
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        for (const bool debugger : {false, true}) {
            VM_SetWordLoop(debugger);
            RValue result = RunScript(package, "main");
            VM_SetWordLoop(false);
            RValue_SetUndefined(&result);
            EXPECT_EQ(g_sharedString.str->refCount, 1) << debugger;
        }
    }
    RValue_SetUndefined(&g_sharedString);
}

// A return tests its arguments' kinds, and a slot call's its locals', together before it releases
// any: one string among numbers, in each place of one to six arguments, and copied into some of a
// callee's five locals, goes back to the test's one reference after every call, made by the fast
// loop (a short call, a slot call with its locals) or under the debugger's loop.
TEST(ScriptCalls, AReturnReleasesTheOneReferenceAmongItsArgumentsAndLocalsWhereverItStands) {
    const auto shortCallee = [](int count) {
        return "arguments=" + std::to_string(count) + " flags=4 {\n push.i.e 1\n conv.i.v\n ret.v\n}\n";
    };
    // (Local k copies argument k modulo the count: the string stands in one local or more.)
    const auto slotCallee = [](int count) {
        std::string body = "arguments=" + std::to_string(count) + " locals=5 {\n";
        for (int k = 0; k < 5; ++k)
            body += " push.v argscope." + std::to_string(k % count) + "\n pop.v.v local.l" + std::to_string(k) + "\n";
        return body + " push.i.e 1\n conv.i.v\n ret.v\n}\n";
    };
    g_sharedString = String("shared");
    for (int count = 1; count <= 6; ++count) {
        for (int place = 0; place < count; ++place) {
            std::string pushes;
            for (int j = 0; j < count; ++j) pushes += j == place ? "    call test_shared_string 0\n" : PushNumber(j + 2);
            const std::string call = pushes + "    call callee " + std::to_string(count) + "\n";
            for (const bool slots : {false, true}) {
                SCOPED_TRACE(std::to_string(count) + " arguments, the string pushed " + std::to_string(place) +
                             (slots ? "th, a slot call" : "th, a short call"));
                // (The engine's built-ins first, which a package that went took along: the test's joins them.)
                RegisterTestBuiltins();
                if (int32_t index; !Function_Find("test_shared_string", &index))
                    Function_Add("test_shared_string", TestSharedString, 0);
                // Three rounds: the stack's room where the arguments stood is used again by the next.
                LoadedPackage package("code vtl_Script_callee " + (slots ? slotCallee(count) : shortCallee(count)) +
                                      "code vtl_Script_main {\n" + PushNumber(0) +
                                      " pop.v.v local.i\ntop:\n push.l.v i\n push.i.e 3\n set.i.v lt\n bf done\n" +
                                      call + " popz.v\n push.l.v i\n push.i.e 1\n add.i.v\n pop.v.v local.i\n"
                                      " b top\ndone:\n" + call + " ret.v\n}\n" +
                                      "scripts {\n main vtl_Script_main\n callee vtl_Script_callee\n}\n");
                ASSERT_TRUE(package.Loaded()) << package.Errors();
                for (const bool debugger : {false, true}) {
                    const InterpreterState before = CaptureInterpreterState();
                    VM_SetWordLoop(debugger);
                    RValue result = RunScript(package, "main");
                    VM_SetWordLoop(false);
                    EXPECT_EQ(Describe(result), "number 1") << debugger;
                    RValue_SetUndefined(&result);
                    EXPECT_EQ(g_sharedString.str->refCount, 1) << debugger;
                    EXPECT_EQ(CaptureInterpreterState(), before) << debugger;
                }
            }
        }
    }
    RValue_SetUndefined(&g_sharedString);
}

// test_write_argument (): the running call's argument 1 becomes the test's string, as code a built-in
// runs in the call's arguments (an event's) may leave it.
void TestWriteArgument(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    RValue_Assign(&VM_CurrentArguments()[1], &g_sharedString);
}

// The form a call goes on in after the step of its arguments (FAST_CALL_ARGUMENTS) in the code, or
// FAST_NONE where no such step wrote all of a call's arguments.
uint8_t CallFormAfterArguments(CCode* code) {
    const VMBuffer* buffer = code->m_bytecode;
    if (buffer == nullptr || buffer->m_fastOps == nullptr) return FAST_NONE;
    for (int32_t pc = 0; pc < buffer->m_size; pc += 4) {
        const int32_t index = buffer->m_wordMap[pc / 4];
        if (index < 0 || buffer->m_fastOps[index] != FAST_CALL_SCRIPT) continue;
        const int32_t arguments = buffer->m_registerSteps[index].argumentsIndex;
        if (arguments >= 0) return buffer->m_registerSteps[arguments].callForm;
    }
    return FAST_NONE;
}

// A large array's items go back as soon as no value holds it, so every value that holds one must
// count: an argument, a callee's local and a caller's local each keep the whole array after the
// global it came from is overwritten, whichever loop runs the code.
TEST(ScriptCalls, ALargeArrayKeepsItsItemsWhileAnyValueHoldsIt) {
    const std::string make = PushNumber(7) + PushNumber(2000) + " call array_create 2\n pop.v.v global.a\n";
    const std::string drop = PushNumber(0) + " pop.v.v global.a\n";
    const std::string last = PushNumber(1999) + " push.v argscope.0\n call array_get 2\n";
    const struct {
        const char* what;
        std::string callee;
    } cases[] = {
        {"read from the argument", "arguments=1 {\n" + drop + last + " ret.v\n}\n"},
        {"kept in the callee's local",
         "arguments=1 locals=1 {\n push.v argscope.0\n pop.v.v local.t\n" + drop + PushNumber(0) +
             " pop.v.v argscope.0\n" + PushNumber(1999) + " push.l.v t\n call array_get 2\n ret.v\n}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedPackage package("code vtl_Script_callee " + c.callee + "code vtl_Script_main {\n" + make +
                              " push.v global.a\n call callee 1\n" + make + " push.v global.a\n pop.v.v local.l\n" +
                              drop + PushNumber(1999) + " push.l.v l\n call array_get 2\n push.l.v l\n"
                              " call array_length 1\n" + Record(3) + " exit\n}\n" +
                              "scripts {\n main vtl_Script_main\n callee vtl_Script_callee\n}\n");
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        for (const bool handlersOnly : {false, true}) {
            g_records.clear();
            VM_SetWordLoop(handlersOnly);
            RValue result = RunScript(package, "main");
            VM_SetWordLoop(false);
            RValue_SetUndefined(&result);
            ASSERT_EQ(g_records.size(), 1u) << handlersOnly;
            EXPECT_EQ(g_records[0].arguments, (Texts{"number 2000", "number 7", "number 7"})) << handlersOnly;
        }
    }
}

// A short call whose arguments the step before it wrote, none holding a reference, of a callee
// that writes none of them, is a plain one (FAST_CALL_SCRIPT_PLAIN, kShortPlainCallMarker),
// whose return releases nothing; the same call site with a string among the arguments (the step
// runs the pushes by themselves), a callee that stores a string into an argument and one that
// calls a built-in (which may run code that writes its arguments) keep the release. Plain calls nested two deep ending in an error leave nothing behind, as the handlers'
// calls do. A slot call with its locals' slots is plain the same way (FAST_CALL_SCRIPT_SLOT_PLAIN,
// kSlotPlainCallMarker): its return still releases what its locals hold, in their slots or
// in the object a write into a shared array moved them into. Each gives the handlers' outcome,
// and the test's string is back to its references.
TEST(ScriptCalls, APlainShortCallReleasesNothingWhereNothingIsToBeReleased) {
    const struct {
        const char* what;
        std::string callee;
        uint8_t callForm;
        const char* outcome;
        const char* declared = "arguments=3 flags=4";
        bool makesArrays = false; // (the arrays the code made are the collector's to free)
    } cases[] = {
        {"a callee reading its arguments", "push.v argscope.1\n push.v argscope.2\n sub.v.v\n ret.v\n",
         FAST_CALL_SCRIPT_PLAIN, "number 1"},
        {"a callee storing a string into an argument",
         "push.v global.s\n pop.v.v argscope.1\n push.v argscope.2\n ret.v\n", FAST_CALL_SCRIPT, "number 2"},
        {"a callee calling a built-in that writes an argument",
         "call test_write_argument 0\n popz.v\n push.v argscope.2\n ret.v\n", FAST_CALL_SCRIPT, "number 2"},
        {"plain calls nested two deep, an error in the inner one",
         "push.v argscope.2\n push.v argscope.1\n push.v argscope.0\n call inner 3\n ret.v\n",
         FAST_CALL_SCRIPT_PLAIN, nullptr},
        {"a slot call keeping a number in a local",
         "push.v argscope.1\n push.v argscope.2\n sub.v.v\n pop.v.v local.t\n push.l.v t\n ret.v\n",
         FAST_CALL_SCRIPT_SLOT_PLAIN, "number 1", "arguments=3 locals=1"},
        {"a slot call keeping the string in a local",
         "push.v global.s\n pop.v.v local.t\n push.v argscope.2\n push.l.v t\n popz.v\n ret.v\n",
         FAST_CALL_SCRIPT_SLOT_PLAIN, "number 2", "arguments=3 locals=1"},
        {"a slot call whose write into a shared array moves its locals into their object",
         "push.v global.s\n pop.v.v local.t\n push.i.e -5\n setowner\n push.i.e 5\n conv.i.v\n push.i.e 0\n"
         " pop.v.v local.a index\n push.l.v a\n pop.v.v local.b\n push.i.e -6\n setowner\n push.i.e 7\n conv.i.v\n"
         " push.i.e 0\n pop.v.v local.a index\n push.v argscope.2\n ret.v\n",
         FAST_CALL_SCRIPT_SLOT_PLAIN, "number 2", "arguments=3 locals=3", true},
        {"a slot call storing a string into an argument",
         "push.v global.s\n pop.v.v argscope.1\n push.v argscope.2\n pop.v.v local.t\n push.l.v t\n ret.v\n",
         FAST_CALL_SCRIPT, "number 2", "arguments=3 locals=1"},
        {"plain slot calls nested two deep, an error in the inner one",
         "push.v argscope.2\n pop.v.v local.t\n push.l.v t\n push.v argscope.1\n push.v argscope.0\n call inner 3\n"
         " ret.v\n",
         FAST_CALL_SCRIPT_SLOT_PLAIN, nullptr, "arguments=3 locals=1"},
    };
    g_sharedString = String("shared");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // (The engine's built-ins first, which a package that went took along: the test's joins them.)
        RegisterTestBuiltins();
        if (int32_t index; !Function_Find("test_shared_string", &index)) Function_Add("test_shared_string", TestSharedString, 0);
        if (int32_t index; !Function_Find("test_write_argument", &index))
            Function_Add("test_write_argument", TestWriteArgument, 0);
        // Four rounds of r = callee(s, i, 2); s is the test's string in the last.
        LoadedPackage package(
            "code vtl_Script_callee " + std::string(c.declared) + " {\n " + c.callee + "}\n"
            "code vtl_Script_inner arguments=3 flags=4 {\n push.s \"x\"\n conv.s.v\n push.v argscope.0\n sub.v.v\n"
            " ret.v\n}\n"
            "code vtl_Script_main {\n call test_shared_string 0\n pop.v.v global.s\n" + PushNumber(0) +
            " pop.v.v local.s\n" + PushNumber(0) + " pop.v.v local.r\n" + PushNumber(0) +
            " pop.v.v local.i\ntop:\n push.l.v i\n push.i.e 4\n set.i.v lt\n bf done\n"
            " push.l.v i\n push.i.e 3\n set.i.v eq\n bf call\n push.v global.s\n pop.v.v local.s\ncall:\n"
            " push.i.e 2\n conv.i.v\n push.l.v i\n push.l.v s\n call callee 3\n pop.v.v local.r\n"
            " push.l.v i\n push.i.e 1\n add.i.v\n pop.v.v local.i\n b top\ndone:\n push.l.v r\n ret.v\n}\n"
            "scripts {\n main vtl_Script_main\n callee vtl_Script_callee\n inner vtl_Script_inner\n}\n");
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        // (A first run prepares the callees' codes: their first calls are the handler's.)
        ScriptOutcome(package, "main");
        const InterpreterState before = CaptureInterpreterState();
        const std::string outcome = FastOutcome(package, "main");
        if (c.outcome != nullptr) {
            EXPECT_EQ(outcome, c.outcome);
        } else {
            EXPECT_EQ(outcome.rfind("error: ", 0), 0u) << outcome;
        }
        EXPECT_EQ(CallFormAfterArguments(package.ScriptCode("main")), c.callForm);
        InterpreterState after = CaptureInterpreterState();
        if (c.makesArrays) after.liveObjects = before.liveObjects;
        EXPECT_EQ(after, before);
        // The test's own reference and the global's.
        EXPECT_EQ(g_sharedString.str->refCount, 2);
    }
    RValue_SetUndefined(&g_sharedString);
}

TEST(ScriptCalls, RetExitAndRunningOffTheEndEachGiveTheirResult) {
    LoadedPackage package("code vtl_Script_returns {\n push.s \"r\"\n conv.s.v\n ret.v\n}\n"
                          "code vtl_Script_exits {\n push.i.e 1\n popz.i\n exit\n}\n"
                          "code vtl_Script_falls {\n push.i.e 1\n popz.i\n}\n"
                          "code vtl_Script_main {\n"
                          "    call falls 0\n"
                          "    call exits 0\n"
                          "    call returns 0\n"
                          "    call test_record 3\n"
                          "    popz.v\n"
                          "    push.s \"last\"\n"
                          "    conv.s.v\n"
                          "    ret.v\n"
                          "}\n"
                          "scripts {\n returns vtl_Script_returns\n exits vtl_Script_exits\n"
                          " falls vtl_Script_falls\n main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    const InterpreterState before = CaptureInterpreterState();
    RValue result = RunScript(package, "main");
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].arguments, (Texts{"string r", "undefined", "number 0"}));
    // The code's own "ret" at the outermost level hands its value to the caller.
    EXPECT_EQ(Describe(result), "string last");
    RValue_SetUndefined(&result);
    EXPECT_EQ(CaptureInterpreterState(), before);
}

// A call whose code returns a typed item gives the caller the variable that item converts to,
// with or without items below it on the callee's level (which are released).
TEST(ScriptCalls, ATypedReturnGivesTheCallerTheItemAsAVariable) {
    struct Case {
        const char* item;
        const char* type;
        const char* expected;
    };
    const Case cases[] = {
        {"push.i.e -7", "i", "number -7"},         {"push.i 100000", "i", "number 100000"},
        {"push.d 2.5", "d", "number 2.5"},         {"push.l 5000000000", "l", "int64 5000000000"},
        {"push.b true", "b", "bool 1"},            {"push.f 1.5", "f", "number 1.5"},
        {"push.s \"typed\"", "s", "string typed"},
    };
    for (const Case& c : cases) {
        for (const bool below : {false, true}) {
            SCOPED_TRACE(std::string(c.item) + (below ? " with an item below" : ""));
            const std::string under = below ? "    push.s \"under\"\n    conv.s.v\n" : "";
            LoadedPackage package("code vtl_Script_typed {\n" + under + "    " + c.item + "\n    ret." + c.type +
                                  "\n}\n"
                                  "code vtl_Script_main {\n"
                                  "    call typed 0\n"
                                  "    call test_record 1\n"
                                  "    popz.v\n"
                                  "    exit\n"
                                  "}\n"
                                  "scripts {\n typed vtl_Script_typed\n main vtl_Script_main\n}\n");
            ASSERT_TRUE(package.Loaded()) << package.Errors();
            const InterpreterState before = CaptureInterpreterState();
            RunScript(package, "main");
            ASSERT_EQ(g_records.size(), 1u);
            EXPECT_EQ(g_records[0].arguments, Texts{c.expected});
            EXPECT_EQ(CaptureInterpreterState(), before);
        }
    }
}

TEST(ScriptCalls, ArgumentsArePaddedUpToTheDeclaredCountAndNeverCut) {
    LoadedPackage package("code vtl_Script_two arguments=2 {\n call test_record 0\n popz.v\n exit\n}\n"
                          "code vtl_Script_main {\n" +
                          PushNumber(5) + PushNumber(4) + PushNumber(3) + PushNumber(2) + PushNumber(1) +
                          "    call two 5\n"
                          "    popz.v\n" +
                          PushNumber(1) +
                          "    call two 1\n"
                          "    popz.v\n"
                          "    call test_record 0\n"
                          "    popz.v\n"
                          "}\n"
                          "scripts {\n two vtl_Script_two\n main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    RunScript(package, "main");
    ASSERT_EQ(g_records.size(), 3u);
    EXPECT_EQ(g_records[0].argumentCount, 5) << "argument_count";
    EXPECT_EQ(g_records[0].callArguments, (Texts{"number 1", "number 2", "number 3", "number 4", "number 5"}));
    EXPECT_EQ(g_records[1].argumentCount, 2);
    EXPECT_EQ(g_records[1].callArguments, (Texts{"number 1", "undefined"}));
    EXPECT_EQ(g_records[2].argumentCount, 0) << "the caller's count is back after the returns";
}

// An activation given fewer arguments than its code declares pads them; only the given ones go
// back to the caller.
TEST(ScriptCalls, TheEntryPadsAndCopiesBackOnlyTheGivenArguments) {
    LoadedPackage package("code vtl_Script_three arguments=3 {\n call test_record 0\n popz.v\n exit\n}\n"
                          "scripts {\n three vtl_Script_three\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    RValue arguments[2] = {Number(7), Number(99)};
    RValue result{};
    RValue_InitUndefined(&result);
    g_records.clear();
    VM_Execute(package.ScriptCode("three"), nullptr, nullptr, &result, nullptr, 1, arguments);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].callArguments, (Texts{"number 7", "undefined", "undefined"}));
    EXPECT_EQ(Describe(arguments[0]), "number 7");
    EXPECT_EQ(Describe(arguments[1]), "number 99") << "nothing is written past the given arguments";
    EXPECT_EQ(Describe(result), "undefined") << "a code that leaves nothing leaves the result as it was";
}

// A script without bytecode runs nothing and yields undefined; like any call it consumes its
// arguments, so the items below them are where the caller left them.
TEST(ScriptCalls, AScriptWithoutBytecodeConsumesItsArgumentsAndYieldsUndefined) {
    LoadedPackage package("code vtl_Script_main {\n" + PushNumber(5) +
                          "    push.s \"x\"\n"
                          "    conv.s.v\n"
                          "    call ghost 1\n"
                          "    call test_record 2\n"
                          "    popz.v\n"
                          "}\n"
                          "scripts {\n main vtl_Script_main\n ghost 99\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    const InterpreterState before = CaptureInterpreterState();
    RunScript(package, "main");
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].arguments, (Texts{"undefined", "number 5"}));
    EXPECT_EQ(CaptureInterpreterState(), before);
}

const char kCallee[] = "code vtl_Script_callee {\n call test_record 0\n popz.v\n exit\n}\n";

TEST(CallValue, AMethodBoundToAStructRunsWithItAsSelfAndTheCallerGetsItsSelfBack) {
    LoadedPackage package(std::string(kCallee) + "code vtl_Script_main {\n" + PushNumber(9) + PushNumber(-1) +
                          "    call test_method 0\n"
                          "    call.v 1\n"
                          "    popz.v\n"
                          "    call test_record 0\n"
                          "    popz.v\n"
                          "}\n"
                          "scripts {\n callee vtl_Script_callee\n main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("callee");
    CVObjectBase* caller = NewCalleeStruct();
    CVObjectBase* bound = NewCalleeStruct();
    ASSERT_TRUE(Method_FromFunctionIndex(&g_testMethod, FUNCTION_SCRIPT_BASE + Script_Find("callee"), bound));
    RunScript(package, "main", caller);
    ASSERT_EQ(g_records.size(), 2u);
    EXPECT_EQ(g_records[0].self, bound);
    EXPECT_EQ(g_records[0].callArguments, Texts{"number 9"});
    EXPECT_EQ(g_records[1].self, caller);

    // Not bound: the self value decides (-1, the caller's self).
    ASSERT_TRUE(Method_FromFunctionIndex(&g_testMethod, FUNCTION_SCRIPT_BASE + Script_Find("callee"), nullptr));
    RunScript(package, "main", caller);
    EXPECT_EQ(g_records[0].self, caller);
    RValue_InitUndefined(&g_testMethod);
}

TEST(CallValue, BoundArgumentsComeBeforeTheGivenOnes) {
    LoadedPackage package(std::string(kCallee) + "code vtl_Script_main {\n" + PushNumber(3) + PushNumber(-1) +
                          "    call test_method 0\n"
                          "    call.v 1\n"
                          "    call test_record 1\n"
                          "    popz.v\n"
                          "}\n"
                          "scripts {\n callee vtl_Script_callee\n main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("callee");
    ASSERT_TRUE(Method_FromFunctionIndex(&g_testMethod, FUNCTION_SCRIPT_BASE + Script_Find("callee"), NewCalleeStruct()));
    RValue bound{};
    CreateArrayOfReals(&bound, 2, 1.0, 2.0);
    g_testMethod.obj->SetMemberValue("[[BoundArgs]]", &bound, 7);
    RValue_SetUndefined(&bound);
    RunScript(package, "main");
    ASSERT_EQ(g_records.size(), 2u);
    EXPECT_EQ(g_records[0].callArguments, (Texts{"number 1", "number 2", "number 3"}));
    EXPECT_EQ(g_records[1].arguments, Texts{"undefined"}) << "the call's result, where its items were";
    RValue_InitUndefined(&g_testMethod);
}

// A number naming a built-in becomes a method value of it for the call.
TEST(CallValue, AnInt64HoldingABuiltinIndexCallsThatBuiltin) {
    int32_t record;
    RegisterTestBuiltins();
    ASSERT_TRUE(Function_Find("test_record", &record));
    LoadedPackage package("code vtl_Script_main {\n" + PushNumber(4) + PushNumber(-1) + "    push.l " +
                          std::to_string(record) +
                          "\n    conv.l.v\n"
                          "    call.v 1\n"
                          "    popz.v\n"
                          "    push.l 77777\n"
                          "    conv.l.v\n"
                          "    push.l 77777\n"
                          "    conv.l.v\n"
                          "    call.v 0\n"
                          "}\n"
                          "scripts {\n main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    EXPECT_EQ(RaisedMessage([&] { RunScript(package, "main", NewCalleeStruct()); }),
              "attempting to call invalid function with script index 77777");
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].arguments, Texts{"number 4"});
}

// A constructor's code binds its static object as the prototype of self for the call.
TEST(ScriptCalls, AStaticBindingLastsForTheCallOnly) {
    LoadedPackage package("code vtl_Script_Point {\n call test_record 0\n popz.v\n exit\n}\n"
                          "code vtl_Script_main {\n call Point 0\n popz.v\n call test_record 0\n popz.v\n}\n"
                          "scripts {\n Point vtl_Script_Point constructor\n main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    CCode* point = package.ScriptCode("Point");
    ASSERT_NE(point->m_flags & CODE_BINDS_STATIC, 0u);
    CVObjectBase* self = NewCalleeStruct();
    CVObjectBase* prototype = NewCalleeStruct();
    self->m_prototype = prototype;
    RunScript(package, "main", self);
    ASSERT_EQ(g_records.size(), 2u);
    EXPECT_EQ(g_records[0].selfPrototype, CCode_GetStaticObject(point));
    EXPECT_EQ(g_records[1].selfPrototype, prototype);
    EXPECT_EQ(self->m_prototype, prototype);
}

TEST(CallMethod, NativeCodeCallsScriptsAndBuiltinsWithCopiesOfItsArguments) {
    LoadedPackage package("code vtl_Script_greet arguments=2 {\n call test_record 0\n popz.v\n"
                          " push.s \"done\"\n conv.s.v\n ret.v\n}\n"
                          "scripts {\n greet vtl_Script_greet\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("greet");
    RValue text = String("hello");
    RValue* arguments[1] = {&text};
    RValue function = Number(FUNCTION_SCRIPT_BASE + Script_Find("greet"));
    RValue result = Number(1);
    CVObjectBase* self = NewCalleeStruct();
    g_records.clear();
    Call_Method(self, self, &result, 1, &function, arguments);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].self, self);
    EXPECT_EQ(g_records[0].callArguments, (Texts{"string hello", "undefined"}));
    EXPECT_EQ(Describe(result), "string done");
    EXPECT_EQ(text.str->refCount, 1) << "the copies were released, the caller's value kept";

    int32_t record;
    ASSERT_TRUE(Function_Find("test_record", &record));
    function = Number(record);
    Call_Method(self, self, &result, 1, &function, arguments);
    EXPECT_EQ(g_records.back().arguments, Texts{"string hello"});
    EXPECT_EQ(Describe(result), "undefined") << "the old result was released first";

    RValue notAFunction = String("nope");
    EXPECT_EQ(RaisedMessage([&] { Call_Method(self, self, &result, 1, &notAFunction, arguments); }),
              "argument is not a method, unable to call");
    RValue missing = Number(-5);
    EXPECT_EQ(RaisedMessage([&] { Call_Method(self, self, &result, 1, &missing, arguments); }),
              "attempting to call invalid function with script index -5");
    RValue_SetUndefined(&notAFunction);
    RValue_SetUndefined(&text);
}

TEST(ScriptExecute, RunsAScriptByIndexAndReleasesItsArguments) {
    LoadedPackage package("code vtl_Script_a arguments=1 {\n call test_record 0\n popz.v\n exit\n}\n"
                          "code vtl_Script_empty {\n}\n"
                          "scripts {\n a vtl_Script_a\n empty vtl_Script_empty\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.Prepare();
    RValue argument = String("kept");
    ScriptArgumentRecord record{1, &argument};
    RValue result = Number(3);
    g_records.clear();
    EXPECT_TRUE(Script_Execute(FUNCTION_SCRIPT_BASE + Script_Find("a"), nullptr, nullptr, 1, &result, &record));
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].callArguments, Texts{"string kept"});
    EXPECT_EQ(Describe(argument), "undefined");
    EXPECT_TRUE(Script_Execute(Script_Find("empty"), nullptr, nullptr, 0, &result, nullptr));
    EXPECT_EQ(Describe(result), "number 3");
    EXPECT_FALSE(Script_Execute(7, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(Script_Execute(-1, nullptr, nullptr, 0, &result, nullptr));
}

TEST(ScriptPrepare, TheGlobalInitialisationCodeRunsInOrderUntilTheGameEnds) {
    LoadedPackage package("code vtl_GlobalScript_a {\n" + PushNumber(1) + " call test_record 1\n popz.v\n}\n" +
                          "code vtl_GlobalScript_b {\n" + PushNumber(2) +
                          " call test_record 1\n popz.v\n call test_end_game 0\n popz.v\n}\n" +
                          "code vtl_GlobalScript_c {\n" + PushNumber(3) + " call test_record 1\n popz.v\n}\n" +
                          "glob {\n vtl_GlobalScript_a\n vtl_GlobalScript_b\n vtl_GlobalScript_c\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    g_records.clear();
    package.Prepare();
    g_Run.PendingRoom = ROOM_NONE;
    ASSERT_EQ(g_records.size(), 2u);
    EXPECT_EQ(g_records[0].arguments, Texts{"number 1"});
    EXPECT_EQ(g_records[1].arguments, Texts{"number 2"});
    EXPECT_EQ(Script_GlobalInitCount(), 3) << "every entry is made before any runs (a debugger may stop in any)";
}

// The fast loop switches the frame itself for a call that needs nothing else, and returns a
// variable itself; every other call and return goes to the handlers. The debug loop runs the
// handlers alone, so each case runs both ways and must leave the same arguments seen, the same
// result and the interpreter as it was.
struct CallCase {
    const char* name;
    std::string callee; // vtl_Script_callee; it records its call and returns something
    std::string caller; // the body of vtl_Script_main, which returns the call's result
    std::string expected;
};

std::string Difference(int left, int right) { return "number " + std::to_string(left - right); }

int Fib(int n) { return n < 2 ? n : Fib(n - 1) + Fib(n - 2); }

const std::string kSubtract = " call test_record 0\n popz.v\n push.v argscope.0\n push.v argscope.1\n sub.v.v\n ret.v\n}\n";

std::vector<CallCase> CallCases() {
    const std::string call = " call callee 2\n ret.v\n";
    return {
        {"exact arguments, no locals", "arguments=2 flags=4 {\n" + kSubtract, PushNumber(5) + PushNumber(7) + call,
         Difference(7, 5)},
        {"fewer arguments than declared", "arguments=3 flags=4 {\n" + kSubtract, PushNumber(5) + PushNumber(7) + call,
         Difference(7, 5)},
        {"an int32 item below the arguments", "arguments=2 flags=4 {\n" + kSubtract,
         " push.i.e 3\n" + PushNumber(4) + PushNumber(10) + " call callee 2\n pop.v.v local.r\n popz.i\n push.l.v r\n ret.v\n",
         Difference(10, 4)},
        {"a callee with locals", "arguments=2 locals=1 {\n push.v argscope.0\n pop.v.v local.a\n" + kSubtract,
         PushNumber(1) + PushNumber(8) + call, Difference(8, 1)},
        {"a callee ending with exit", "arguments=2 flags=4 {\n call test_record 0\n popz.v\n exit\n}\n",
         PushNumber(1) + PushNumber(2) + call, "undefined"},
        {"recursion",
         "arguments=1 flags=4 {\n call test_record 0\n popz.v\n push.v argscope.0\n push.i.e 2\n set.i.v lt\n bf more\n"
         " push.v argscope.0\n ret.v\n"
         "more:\n push.v argscope.0\n push.i.e 1\n sub.i.v\n call callee 1\n push.v argscope.0\n push.i.e 2\n sub.i.v\n"
         " call callee 1\n add.v.v\n ret.v\n}\n",
         PushNumber(12) + " call callee 1\n ret.v\n", "number " + std::to_string(Fib(12))},
    };
}

struct CallRun {
    std::string result;
    std::vector<Recorded> records;
};

CallRun RunCase(const CallCase& c, bool handlersOnly) {
    LoadedPackage package("code vtl_Script_callee " + c.callee + "code vtl_Script_main {\n" + c.caller + "}\n" +
                          "scripts {\n callee vtl_Script_callee\n main vtl_Script_main\n}\n");
    EXPECT_TRUE(package.Loaded()) << c.name << ": " << package.Errors();
    package.ScriptCode("callee");
    const InterpreterState before = CaptureInterpreterState();
    VM_SetWordLoop(handlersOnly);
    RValue result = RunScript(package, "main");
    VM_SetWordLoop(false);
    CallRun run{Describe(result), g_records};
    RValue_SetUndefined(&result);
    EXPECT_EQ(CaptureInterpreterState(), before) << c.name;
    return run;
}

TEST(ScriptCalls, TheFastLoopsCallsAndReturnsMatchTheHandlers) {
    for (const CallCase& c : CallCases()) {
        const CallRun fast = RunCase(c, false);
        const CallRun handlers = RunCase(c, true);
        EXPECT_EQ(fast.result, c.expected) << c.name;
        EXPECT_EQ(handlers.result, c.expected) << c.name;
        ASSERT_EQ(fast.records.size(), handlers.records.size()) << c.name;
        ASSERT_FALSE(fast.records.empty()) << c.name;
        for (size_t i = 0; i < fast.records.size(); ++i) {
            EXPECT_EQ(fast.records[i].callArguments, handlers.records[i].callArguments) << c.name << " call " << i;
            EXPECT_EQ(fast.records[i].argumentCount, handlers.records[i].argumentCount) << c.name << " call " << i;
        }
    }
}

// A script call makes self the array owner and its return makes it self again, whatever owner the
// code set (setowner) before or inside the call. A short call's return leaves it as its call set
// it: that holds because its callee sets none (`sets`, which does, is a slot call) and its own
// calls' returns set self again. Each way of running must leave every record with self (null here)
// as the owner, not the -7 or -5 the code set.
TEST(ScriptCalls, EveryReturnLeavesTheArrayOwnerAtSelf) {
    const std::string record = " call test_record 0\n popz.v\n";
    LoadedPackage package("code vtl_Script_sets arguments=0 flags=4 {\n push.i.e -5\n setowner\n" + PushNumber(1) +
                          " ret.v\n}\n"
                          "code vtl_Script_short arguments=0 flags=4 {\n call sets 0\n popz.v\n" + record +
                          PushNumber(2) + " ret.v\n}\n"
                          "code vtl_Script_main arguments=0 flags=4 {\n push.i.e -7\n setowner\n call sets 0\n popz.v\n" +
                          record + " push.i.e -7\n setowner\n call short 0\n popz.v\n" + record + PushNumber(3) +
                          " ret.v\n}\n"
                          "scripts {\n sets vtl_Script_sets\n short vtl_Script_short\n main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const bool handlersOnly : {false, true}) {
        VM_SetWordLoop(handlersOnly);
        RValue result = RunScript(package, "main");
        VM_SetWordLoop(false);
        EXPECT_EQ(Describe(result), "number 3");
        RValue_SetUndefined(&result);
        ASSERT_EQ(g_records.size(), 3u) << handlersOnly;
        for (const Recorded& seen : g_records) EXPECT_EQ(seen.arrayOwner, 0) << (handlersOnly ? "handlers" : "fast loop");
    }
    const CCode* code = package.ScriptCode("short");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(VM_QuickCallWay(code), kQuickCallShort);
    code = package.ScriptCode("sets");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(VM_QuickCallWay(code), kQuickCallSlot);
}

// An error in a callee the fast loop entered leaves it, and every pending call is undone; the
// trace still shows every call.
TEST(ScriptCalls, ACallTheFastLoopMadeFailsAndTracesLikeAnyOther) {
    LoadedPackage package("code vtl_Script_callee arguments=1 flags=4 {\n call test_fail 0\n ret.v\n}\n"
                          "code vtl_Script_quiet arguments=1 flags=4 {\n push.v argscope.0\n ret.v\n}\n"
                          "code vtl_Script_main {\n" + PushNumber(1) + " call callee 1\n ret.v\n}\n" +
                          "code vtl_Script_traced {\n" + PushNumber(2) + " call quiet 1\n ret.v\n}\n" +
                          "scripts {\n callee vtl_Script_callee\n quiet vtl_Script_quiet\n main vtl_Script_main\n"
                          " traced vtl_Script_traced\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("callee");
    const InterpreterState before = CaptureInterpreterState();
    const std::string message = RaisedMessage([&] { RunScript(package, "main"); });
    EXPECT_EQ(message, "test failure");
    EXPECT_EQ(CaptureInterpreterState(), before);

    package.Fixture().Consoles().Clear();
    VM_SetScriptTrace(true);
    RValue result = RunScript(package, "traced");
    VM_SetScriptTrace(false);
    EXPECT_EQ(Describe(result), "number 2");
    EXPECT_EQ(package.Fixture().Consoles().Output(), "script = vtl_Script_traced\nscript call = quiet\n");
}

// A call the fast loop makes finds out once what its callee alone decides, and finds it out again
// after anything that may change it: the callee's pre-decoded arrays going (a call made on the
// old finding would run code without its fast forms), the script table naming another script, the
// trace switched on. Each change comes after the runs that made the call, for a callee of no locals
// (a short call) and one with a local (a slot call; the caller's own local takes the locals stack).
TEST(ScriptCalls, ACallFindsItsCalleeAgainAfterTheCodeTheTableOrTheTraceChanges) {
    struct Change {
        const char* name;
        void (*apply)(LoadedPackage& package);
        const char* expected; // the second run's result
        const char* traced;   // what the second run traces
    };
    const Change changes[] = {
        {"the callee's pre-decoded arrays go",
         [](LoadedPackage& package) { package.ScriptCode("callee")->m_bytecode->ReleasePredecoded(); }, "number 4", ""},
        {"the table names another script",
         [](LoadedPackage&) {
             const CScript* other = Script_GetScript(Script_Find("other"));
             auto* script = new CScript(other->m_name);
             script->m_codeId = other->m_codeId;
             script->m_code = new CCode(other->m_codeId, 0);
             Script_SetEntry(Script_Find("callee"), script, "callee");
         },
         "number 3", ""},
        {"the trace is switched on", [](LoadedPackage&) { VM_SetScriptTrace(true); }, "number 4",
         "script = vtl_Script_main\nscript call = callee\n"},
    };
    const char* const callees[] = {
        "arguments=1 flags=4 {\n push.v argscope.0\n push.i.e 1\n sub.i.v\n ret.v\n}\n",
        "arguments=1 locals=1 {\n push.v argscope.0\n push.i.e 1\n sub.i.v\n pop.v.v local.t\n push.l.v t\n ret.v\n}\n",
    };
    for (const char* callee : callees) {
        for (const Change& change : changes) {
            LoadedPackage package(std::string("code vtl_Script_callee ") + callee +
                                  "code vtl_Script_other arguments=1 flags=4 {\n push.v argscope.0\n push.i.e 2\n"
                                  " sub.i.v\n ret.v\n}\n"
                                  "code vtl_Script_main {\n" + PushNumber(5) + " pop.v.v local.m\n push.l.v m\n call callee 1\n"
                                  " ret.v\n}\n" + "scripts {\n callee vtl_Script_callee\n other vtl_Script_other\n main vtl_Script_main\n}\n");
            ASSERT_TRUE(package.Loaded()) << package.Errors();
            package.ScriptCode("callee");
            const InterpreterState before = CaptureInterpreterState();
            // (The first run prepares the callee, the second's call finds it out.)
            for (int run = 0; run < 2; ++run) {
                RValue first = RunScript(package, "main");
                EXPECT_EQ(Describe(first), "number 4") << change.name;
            }
            change.apply(package);
            package.Fixture().Consoles().Clear();
            RValue second = RunScript(package, "main");
            VM_SetScriptTrace(false);
            EXPECT_EQ(Describe(second), change.expected) << change.name << ", " << callee;
            EXPECT_EQ(package.Fixture().Consoles().Output(), change.traced) << change.name << ", " << callee;
            EXPECT_EQ(CaptureInterpreterState(), before) << change.name << ", " << callee;
        }
    }
}

// Slot calls with locals recursing past the locals stack's room: the calls that find no room are
// the handler's, which give them a locals object, and the stack's top never passes its end. (Caught:
// a call site's limit on the top above the room less the callee's slots, whose calls then write
// past the stack's chunk.)
TEST(ScriptCalls, SlotCallsTakeNoSlotsPastTheLocalsStacksRoom) {
    // r(n): t = n - 1; at the bottom the top is recorded; r(t) + t otherwise.
    LoadedPackage package("code vtl_Script_r arguments=1 locals=1 {\n push.v argscope.0\n push.i.e 1\n sub.i.v\n"
                          " pop.v.v local.t\n push.l.v t\n push.i.e 0\n set.i.v lt\n bf more\n call test_record 0\n"
                          " popz.v\n push.i.e 0\n conv.i.v\n ret.v\nmore:\n push.l.v t\n call r 1\n push.l.v t\n"
                          " add.v.v\n ret.v\n}\n"
                          "code vtl_Script_main {\n" + PushNumber(3000) + " call r 1\n ret.v\n}\n" +
                          "scripts {\n r vtl_Script_r\n main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    const InterpreterState before = CaptureInterpreterState();
    // (Twice: the first run prepares the code, the second's calls find it prepared.)
    for (int run = 0; run < 2; ++run) {
        g_records.clear();
        RValue result = RunScript(package, "main");
        EXPECT_EQ(Describe(result), "number 4498500");
        ASSERT_EQ(g_records.size(), 1u);
        EXPECT_GT(g_records[0].localStackTop, VM_LOCAL_STACK_SLOTS - 8) << "the slot calls filled the stack";
        EXPECT_LE(g_records[0].localStackTop, VM_LOCAL_STACK_SLOTS);
    }
    EXPECT_EQ(CaptureInterpreterState(), before);
}

// Callees that keep one local in a slot, each called by a driver after `setter` left a number in
// the slot the callee's local takes, through the fast loop and through the handlers alone
// (FastOutcome), with the outcome worked by hand and the interpreter left as it was; where the
// store step takes the push step after it in (`fused`), its step says so. What each catches:
//   read first      a slot not cleared at the call (the setter's 5 read in place of the error)
//   store and push  the push step's left operand taken from anything but the number stored, or its
//                   operation, right operand or pc past the two steps wrong
//   push product    the same with a product
//   push constant   a local and a constant, the constant forms' (not taken in)
//   push of itself  a right operand the push step takes in its own form (not taken in)
//   string operand  a store step taken on a string: the handlers' join, then their error
//   string pushed   a push step taken on a string after the store it follows (its error)
//   string argument a push step taken in on a string argument (the handlers' error)
//   string before   a store step over a local holding a string: the handlers' store, which releases it
//   result stored   a push step whose result the next instruction stores (not taken in)
//   recursion       a return that puts back anything but the caller's slot (each level's t)
//   deep            the same past the locals stack's room: a slot call let past it (the room's
//                   limit at the call site too high) writes past the stack's chunk (asan) and
//                   reads levels' t wrong
//   error           a failed callee whose slot stays pushed (the state check after the error)
TEST(ScriptCalls, ACalleeKeepingOneLocalInASlotRunsAsTheHandlersRunIt) {
    struct Case {
        const char* name;
        std::string callee; // vtl_Script_<name>_callee
        std::string arguments; // pushed by the driver, last argument first
        const char* expected;
        bool fused;
    };
    const std::string store = " push.v argscope.0\n push.v argscope.1\n add.v.v\n pop.v.v local.t\n";
    const std::string numbers = PushNumber(2) + PushNumber(3) + PushNumber(7);
    const Case cases[] = {
        {"read_first", "arguments=3 locals=1 {\n push.l.v t\n push.v argscope.2\n sub.v.v\n ret.v\n}\n", numbers,
         "error: local variable t(100001) not set before reading it.", false},
        {"store_and_push", "arguments=3 locals=1 {\n" + store + " push.l.v t\n push.v argscope.2\n sub.v.v\n ret.v\n}\n",
         numbers, "number 8", true},
        {"push_product", "arguments=3 locals=1 {\n" + store + " push.l.v t\n push.v argscope.2\n mul.v.v\n ret.v\n}\n",
         numbers, "number 20", true},
        {"push_constant", "arguments=3 locals=1 {\n" + store + " push.l.v t\n push.i.e 4\n mul.i.v\n ret.v\n}\n",
         numbers, "number 40", false},
        {"push_of_itself", "arguments=3 locals=1 {\n" + store + " push.l.v t\n push.l.v t\n mul.v.v\n ret.v\n}\n",
         numbers, "number 100", false},
        {"string_operand",
         "arguments=3 locals=1 {\n push.s \"a\"\n conv.s.v\n push.v argscope.1\n add.v.v\n pop.v.v local.t\n"
         " push.l.v t\n push.v argscope.2\n sub.v.v\n ret.v\n}\n",
         numbers, nullptr, false},
        {"string_pushed",
         "arguments=3 locals=1 {\n" + store + " push.l.v t\n push.s \"b\"\n conv.s.v\n sub.v.v\n ret.v\n}\n", numbers,
         nullptr, false},
        {"string_argument", "arguments=3 locals=1 {\n" + store + " push.l.v t\n push.v argscope.2\n sub.v.v\n ret.v\n}\n",
         " push.s \"b\"\n conv.s.v\n" + PushNumber(3) + PushNumber(7), nullptr, true},
        {"string_before",
         "arguments=3 locals=1 {\n push.s \"s\"\n conv.s.v\n pop.v.v local.t\n" + store +
             " push.l.v t\n push.v argscope.2\n sub.v.v\n ret.v\n}\n",
         numbers, "number 8", true},
        {"result_stored",
         "arguments=3 locals=1 {\n" + store + " push.l.v t\n push.v argscope.2\n sub.v.v\n pop.v.v local.t\n"
         " push.l.v t\n ret.v\n}\n",
         numbers, "number 8", false},
        // r(n): t = n - 1; t < 0 ? 0 : r(t) + t, with t read again after the call: 6 + 5 + ... + 0.
        {"recursion",
         "arguments=1 locals=1 {\n push.v argscope.0\n push.i.e 1\n sub.i.v\n pop.v.v local.t\n push.l.v t\n"
         " push.i.e 0\n set.i.v lt\n bf more\n push.i.e 0\n conv.i.v\n ret.v\nmore:\n push.l.v t\n"
         " call recursion_callee 1\n push.l.v t\n add.v.v\n ret.v\n}\n",
         PushNumber(7), "number 21", false},
        // The same 3000 deep: past the locals stack's 2048 slots the handler makes the calls, with
        // a locals object each.
        {"deep",
         "arguments=1 locals=1 {\n push.v argscope.0\n push.i.e 1\n sub.i.v\n pop.v.v local.t\n push.l.v t\n"
         " push.i.e 0\n set.i.v lt\n bf more\n push.i.e 0\n conv.i.v\n ret.v\nmore:\n push.l.v t\n"
         " call deep_callee 1\n push.l.v t\n add.v.v\n ret.v\n}\n",
         PushNumber(3000), "number 4498500", false},
        {"error", "arguments=3 locals=1 {\n" + store + " call test_fail 0\n push.l.v t\n ret.v\n}\n", numbers,
         "error: test failure", false},
    };
    std::string source = "code vtl_Script_setter arguments=1 locals=1 {\n push.v argscope.0\n pop.v.v local.u\n"
                         " push.i.e 1\n conv.i.v\n ret.v\n}\n";
    std::string scripts = "scripts {\n setter vtl_Script_setter\n";
    for (const Case& c : cases) {
        const std::string name = c.name;
        source += "code vtl_Script_" + name + "_callee " + c.callee + "code vtl_Script_" + name + " {\n" +
                  PushNumber(5) + " call setter 1\n popz.v\n" + c.arguments + " call " + name + "_callee " +
                  (name == "recursion" || name == "deep" ? "1" : "3") + "\n ret.v\n}\n";
        scripts += " " + name + "_callee vtl_Script_" + name + "_callee\n " + name + " vtl_Script_" + name + "\n";
    }
    LoadedPackage package(source + scripts + "}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InterpreterState before = CaptureInterpreterState();
        // (Twice: the first run prepares the codes, the second's calls find them prepared.)
        for (int run = 0; run < 2; ++run) {
            const std::string outcome = FastOutcome(package, c.name);
            if (c.expected != nullptr) {
                EXPECT_EQ(outcome, c.expected);
            } else {
                EXPECT_EQ(outcome.rfind("error: ", 0), 0u) << outcome;
            }
        }
        EXPECT_EQ(CaptureInterpreterState(), before);
        // The callee's store step (its first instruction where it has one) takes the push step in.
        CCode* callee = package.ScriptCode((std::string(c.name) + "_callee").c_str());
        ASSERT_NE(callee, nullptr);
        ASSERT_NE(callee->m_bytecode, nullptr);
        const VMBuffer* buffer = callee->m_bytecode;
        ASSERT_NE(buffer->m_registerSteps, nullptr);
        bool fused = false;
        for (int32_t word = 0; word < buffer->m_size / 4; ++word) {
            const int32_t i = buffer->m_wordMap[word];
            fused = fused || (i >= 0 && buffer->m_fastOps[i] == FAST_STEP_STORE && buffer->m_registerSteps[i].takesPush);
        }
        EXPECT_EQ(fused, c.fused);
    }
}

TEST(CodeExecute, TracingAndTheExecutionSwitch) {
    LoadedPackage package(std::string(kCallee) + "code vtl_Script_main {\n call callee 0\n popz.v\n" + PushNumber(6) +
                          " ret.v\n}\n"
                          "scripts {\n callee vtl_Script_callee\n main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.Fixture().Consoles().Clear();
    VM_SetScriptTrace(true);
    RunScript(package, "main");
    VM_SetScriptTrace(false);
    EXPECT_EQ(package.Fixture().Consoles().Output(), "script = vtl_Script_main\nscript call = callee\n");

    Code_SetExecution(false);
    RValue result = Number(-1);
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, package.ScriptCode("main"), &result, false));
    Code_SetExecution(true);
    EXPECT_EQ(Describe(result), "number -1");
}

} // namespace
