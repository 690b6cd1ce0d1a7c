#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/builtins/builtin_functions.h"
#include "script/calls/code_execute.h"
#include "script/calls/scripts.h"
#include "script/errors/runtime_error.h"
#include "script/errors/script_exceptions.h"
#include "script/script_fixture.h"
#include "script/structs/method_values.h"
#include "script/structs/object_model.h"
#include "script/values/conversions.h"
#include "script/values/ref_array.h"
#include "script/vm/debug_step.h"
#include "script/vm/vm_execute.h"
#include "support/vm_fixture.h"

namespace {

RValue RunThrowingScript(LoadedPackage& package, const char* script) {
    RValue result{};
    RValue_InitUndefined(&result);
    Code_Execute(nullptr, nullptr, package.ScriptCode(script), &result, false);
    return result;
}

// Compiled try blocks as these tests lay them out: the hook takes (catch, finally) byte offsets;
// a catch or finally reached by unwinding finds the value on top, closes its record first, and a
// catch finishes the handling.
const char kTryCatch[] =
    // main: try { return mid(); } catch (e) { return e; }
    "code vtl_Script_main {\n"
    " push.i.e -1\n conv.i.v\n push.i.e 52\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n" // 0-24
    " call mid 0\n popz.v\n push.i.e 0\n conv.i.v\n ret.v\n"                           // 28-48
    " call @@try_unhook@@ 0\n popz.v\n call @@finish_catch@@ 0\n popz.v\n ret.v\n}\n"   // 52-76
    "code vtl_Script_mid {\n call test_method 0\n call test_call 1\n popz.v\n exit\n}\n"
    "code vtl_Script_fail {\n call test_fail 0\n popz.v\n exit\n}\n"
    // thrower: try { throw "boom"; } catch (e) { return e; }
    "code vtl_Script_thrower {\n"
    " push.i.e -1\n conv.i.v\n push.i.e 56\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n" // 0-24
    " push.s \"boom\"\n conv.s.v\n call @@throw@@ 1\n popz.v\n exit\n"                   // 28-52
    " call @@try_unhook@@ 0\n popz.v\n call @@finish_catch@@ 0\n popz.v\n ret.v\n}\n"   // 56-80
    // lone: throw 42 with no try anywhere
    "code vtl_Script_lone {\n push.i.e 42\n conv.i.v\n call @@throw@@ 1\n popz.v\n exit\n}\n"
    // outer: try { inner(); } catch (e) { return e; }
    "code vtl_Script_outer {\n"
    " push.i.e -1\n conv.i.v\n push.i.e 52\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n"
    " call inner 0\n popz.v\n push.i.e 0\n conv.i.v\n ret.v\n"
    " call @@try_unhook@@ 0\n popz.v\n call @@finish_catch@@ 0\n popz.v\n ret.v\n}\n"
    // inner: try { throw "x"; } finally { test_record(); }
    "code vtl_Script_inner {\n"
    " push.i.e 56\n conv.i.v\n push.i.e -1\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n" // 0-24
    " push.s \"x\"\n conv.s.v\n call @@throw@@ 1\n popz.v\n exit\n"                      // 28-52
    " popz.v\n call @@try_unhook@@ 0\n popz.v\n call test_record 0\n popz.v\n"          // 56-
    " call @@finish_finally@@ 0\n popz.v\n exit\n}\n"
    "scripts {\n main vtl_Script_main\n mid vtl_Script_mid\n fail vtl_Script_fail\n thrower vtl_Script_thrower\n"
    " lone vtl_Script_lone\n outer vtl_Script_outer\n inner vtl_Script_inner\n}\n"
    "debug {\n"
    "    source vtl_Script_main \"try {\\n    mid();\\n} catch (e) {}\"\n"
    "    record vtl_Script_main 0 0 28 10\n"
    "    source vtl_Script_fail \"function fail() {\\n    test_fail();\\n}\"\n"
    "    record vtl_Script_fail 0 22\n"
    "}\n";

class ScriptExceptions : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_package.Loaded()) << m_package.Errors();
        m_package.ScriptCode("main");
        ASSERT_TRUE(Method_FromFunctionIndex(&g_testMethod, FUNCTION_SCRIPT_BASE + Script_Find("fail"), nullptr));
        g_records.clear();
    }
    void TearDown() override { RValue_InitUndefined(&g_testMethod); }

    LoadedPackage m_package{kTryCatch};
};

// A runtime error in a script run by a nested activation, called from a try block of another
// script: the calls in between are left and the catch receives the struct with its texts.
TEST_F(ScriptExceptions, ARuntimeErrorReachesTheCatchOfAnOuterActivation) {
    const InterpreterState before = CaptureInterpreterState();
    RValue caught = RunThrowingScript(m_package, "main");
    ASSERT_EQ(RValue_Kind(&caught), KIND_OBJECT);
    EXPECT_STREQ(caught.obj->m_className, "CVVTLException");
    EXPECT_STREQ(caught.obj->m_prototype->m_className, "[[CVVTLException]]");
    EXPECT_EQ(DescribeMember(caught, "message"), "string test failure");
    EXPECT_EQ(DescribeMember(caught, "longMessage"),
              "string ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\ntest failure\n"
              " at vtl_Script_fail (line 2) -     test_fail();\n");
    EXPECT_EQ(DescribeMember(caught, "script"), "string vtl_Script_fail");
    EXPECT_EQ(DescribeMember(caught, "line"), "number 2");
    RValue stack{};
    RValue_InitUndefined(&stack);
    JS_GetValue(caught.obj, &stack, "stacktrace");
    ASSERT_EQ(RValue_Kind(&stack), KIND_ARRAY);
    std::vector<std::string> lines;
    for (int32_t i = 0; i < stack.arr->m_length; ++i) lines.push_back(Describe(stack.arr->m_items[i]));
    EXPECT_EQ(lines, (std::vector<std::string>{"string vtl_Script_fail (line 2)", "string vtl_Script_mid (line -1)",
                                               "string vtl_Script_main (line 2) -     mid();"}));
    EXPECT_FALSE(Exception_IsPending());
    EXPECT_EQ(CaptureInterpreterState(), before);
}

TEST_F(ScriptExceptions, AThrownStringReachesItsCatchAndKeepsItsReferences) {
    RValue caught = RunThrowingScript(m_package, "thrower");
    ASSERT_EQ(Describe(caught), "string boom");
    const int32_t held = caught.str->refCount;
    RValue again = RunThrowingScript(m_package, "thrower");
    EXPECT_EQ(caught.str->refCount, held + (again.str == caught.str ? 1 : 0))
        << "a later throw does not release the first value";
    RValue_SetUndefined(&again);
    RValue_SetUndefined(&caught);
}

TEST_F(ScriptExceptions, AFinallyPassesTheExceptionToTheNextOuterHandler) {
    const InterpreterState before = CaptureInterpreterState();
    RValue caught = RunThrowingScript(m_package, "outer");
    EXPECT_EQ(Describe(caught), "string x");
    EXPECT_EQ(g_records.size(), 1u) << "the finally ran once";
    RValue_SetUndefined(&caught);
    EXPECT_EQ(CaptureInterpreterState(), before);
}

// function catch_loop() { var n = 0; while (n < COUNT) { try { CALLEE(); } catch (e) {} n += 1; }
// return n; }, as its own script beside the fixture's.
std::string CatchLoop(const std::string& callee, int32_t count) {
    return "code vtl_Script_catch_loop locals=1 {\n"
           " push.i.e 0\n conv.i.v\n pop.v.v local.n\n"                                            // 0-16
           "loop:\n push.l.v n\n push.i " + std::to_string(count) + "\n set.i.v lt\n bf done\n"    // 16-40
           " push.i.e -1\n conv.i.v\n push.i.e 96\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n"      // 40-68
           " call " + callee + " 0\n popz.v\n call @@try_unhook@@ 0\n popz.v\n b next\n"          // 68-96
           " call @@try_unhook@@ 0\n popz.v\n call @@finish_catch@@ 0\n popz.v\n popz.v\n"         // 96-124
           "next:\n push.l.v n\n push.i.e 1\n add.i.v\n pop.v.v local.n\n b loop\n"
           "done:\n push.l.v n\n ret.v\n}\n"
           "scripts {\n catch_loop vtl_Script_catch_loop\n}\n";
}

// A package that catches, in a loop, what a called script raises: every iteration's call, unwinding
// and catch give back the call level, stack and locals they took, so the loop runs to its end and
// leaves the interpreter as it found it. Each count passes the call-depth limit, which a level kept
// per iteration would meet; the plain throw, the cheapest under the sanitizers, runs 100,000 times.
TEST(CaughtErrors, ALoopThatCatchesWhatAScriptRaisesKeepsItsCallDepth) {
    static_assert(VM_MAX_CALL_DEPTH < 20000);
    struct Case {
        const char* callee;
        const char* raises;
        int32_t iterations;
        bool records; // the callee's finally records each pass
    };
    const Case cases[] = {
        {"lone", "a thrown value with no handler of its own", 100000, false},
        {"fail", "a runtime error from a built-in it calls", 20000, false},
        {"inner", "a thrown value through its finally", 20000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.callee) + ": " + c.raises);
        LoadedPackage package(std::string(kTryCatch) + CatchLoop(c.callee, c.iterations));
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        package.ScriptCode("catch_loop");
        g_records.clear();
        const int32_t depth = VM_CallDepth();
        const InterpreterState before = CaptureInterpreterState();
        RValue iterations = RunThrowingScript(package, "catch_loop");
        EXPECT_EQ(Describe(iterations), "number " + std::to_string(c.iterations));
        EXPECT_EQ(VM_CallDepth(), depth);
        EXPECT_EQ(CaptureInterpreterState(), before);
        EXPECT_FALSE(Exception_IsPending());
        EXPECT_EQ(g_records.size(), c.records ? static_cast<size_t>(c.iterations) : 0u);
        g_records.clear();
    }
}

// guard(1, 2) { try { deep(7, 8, 9); } catch (e) { test_record(); test_record(argument1); } }, where
// deep runs fail(5) in a nested activation (test_call) and fail raises: the catch unwinds both
// calls and the activation, and finds its own call's arguments again, as a built-in reads them
// (test_record reads them as "argument" and "argument_count" do) and as an argument read does;
// after guard returns, main's are back. Under the fast loop and the handlers, with guard a call
// the fast loop makes itself (flags=4) and one its handler makes.
TEST(CaughtErrors, TheCatchReadsItsOwnCallsArgumentsAfterUnwindingNestedCalls) {
    for (const char* guardFlags : {" flags=4", ""}) {
        const std::string source =
            std::string("code vtl_Script_fail arguments=1 {\n call test_fail 0\n popz.v\n exit\n}\n"
                        "code vtl_Script_deep arguments=3 flags=4 {\n"
                        " push.i.e 5\n conv.i.v\n call test_method 0\n call test_call 2\n popz.v\n exit\n}\n"
                        "code vtl_Script_guard arguments=2") +
            guardFlags +
            " {\n"
            " push.i.e -1\n conv.i.v\n push.i.e 68\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n"           // 0-24
            " push.i.e 9\n conv.i.v\n push.i.e 8\n conv.i.v\n push.i.e 7\n conv.i.v\n call deep 3\n popz.v\n" // 28-60
            " exit\n"                                                                                     // 64
            " call @@try_unhook@@ 0\n popz.v\n call @@finish_catch@@ 0\n popz.v\n popz.v\n"             // 68-92
            " call test_record 0\n popz.v\n push.v argscope.1\n call test_record 1\n popz.v\n exit\n}\n"
            "code vtl_Script_main {\n"
            " push.i.e 2\n conv.i.v\n push.i.e 1\n conv.i.v\n call guard 2\n popz.v\n"
            " call test_record 0\n popz.v\n exit\n}\n"
            "scripts {\n fail vtl_Script_fail\n deep vtl_Script_deep\n guard vtl_Script_guard\n"
            " main vtl_Script_main\n}\n";
        LoadedPackage package(source);
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        package.ScriptCode("main");
        ASSERT_TRUE(Method_FromFunctionIndex(&g_testMethod, FUNCTION_SCRIPT_BASE + Script_Find("fail"), nullptr));
        for (const bool handlersOnly : {false, true}) {
            SCOPED_TRACE(std::string(handlersOnly ? "handlers" : "fast loop") + ", guard" + guardFlags);
            g_records.clear();
            const InterpreterState before = CaptureInterpreterState();
            VM_SetWordLoop(handlersOnly);
            RValue result = RunThrowingScript(package, "main");
            VM_SetWordLoop(false);
            RValue_SetUndefined(&result);
            EXPECT_EQ(CaptureInterpreterState(), before);
            EXPECT_FALSE(Exception_IsPending());
            ASSERT_EQ(g_records.size(), 3u);
            const std::vector<std::string> guards{"number 1", "number 2"};
            EXPECT_EQ(g_records[0].argumentCount, 2);
            EXPECT_EQ(g_records[0].callArguments, guards);
            EXPECT_EQ(g_records[1].arguments, std::vector<std::string>{"number 2"}) << "argument1";
            EXPECT_EQ(g_records[1].callArguments, guards);
            EXPECT_EQ(g_records[2].argumentCount, 0) << "main's count is back after guard returns";
        }
        RValue_SetUndefined(&g_testMethod);
    }
    g_records.clear();
}

// try { string_copy(test_method()); } catch (e) { return e; }: the built-in fails on its argument
// count with the text on the stack, and the call's arguments are released all the same.
TEST(BuiltinErrors, AFailingCallReleasesItsArguments) {
    LoadedPackage package("code vtl_Script_leaky {\n"
                          " push.i.e -1\n conv.i.v\n push.i.e 52\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n" // 0-24
                          " call test_method 0\n call string_copy 1\n popz.v\n exit\n"                        // 28-48
                          " call @@try_unhook@@ 0\n popz.v\n call @@finish_catch@@ 0\n popz.v\n ret.v\n}\n"  // 52-
                          "scripts {\n leaky vtl_Script_leaky\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    RValue_InitString(&g_testMethod, "held by the test");
    const InterpreterState before = CaptureInterpreterState();
    RValue caught = RunThrowingScript(package, "leaky");
    EXPECT_EQ(DescribeMember(caught, "message"), "string string_copy :: takes 3 arguments");
    EXPECT_EQ(g_testMethod.str->refCount, 1);
    EXPECT_EQ(CaptureInterpreterState(), before);
    RValue_SetUndefined(&g_testMethod);
}

TEST_F(ScriptExceptions, AThrowNothingCatchesBecomesARuntimeError) {
    const InterpreterState before = CaptureInterpreterState();
    EXPECT_EQ(RaisedMessage([&] { RunThrowingScript(m_package, "lone"); }), "Unable to find a handler for exception 42\n");
    EXPECT_EQ(CaptureInterpreterState(), before);
}

// The first handler set gets no handler back, and that answer is an ordinary value: discarding it
// (the call as a statement) raises nothing.
TEST(UnhandledHandler, TheFirstCallGivesUndefinedAsThePreviousHandler) {
    LoadedPackage package("code vtl_Script_h arguments=1 {\n exit\n}\n"
                          "code vtl_Script_main {\n push.i 100000\n conv.i.v\n call exception_unhandled_handler 1\n"
                          " popz.v\n push.i 100000\n conv.i.v\n call exception_unhandled_handler 1\n ret.v\n}\n"
                          "scripts {\n h vtl_Script_h\n main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    Exception_Reset();
    RValue result{};
    RValue_InitUndefined(&result);
    EXPECT_EQ(RaisedMessage([&] { result = RunScript(package, "main"); }), "(no error)");
    EXPECT_TRUE(JS_IsCallable(&result)) << "the second call gives the first handler back";
    RValue_SetUndefined(&result);
    Exception_Reset();
    EXPECT_EQ(RValue_Kind(&Exception_UnhandledHandler()), static_cast<uint32_t>(KIND_UNDEFINED));
}

TEST(ErrorCapture, AReportWhileCapturingReturnsAndSetsThePendingFlag) {
    {
        ErrorCaptureScope capture;
        EXPECT_EQ(RaisedMessage([] { ReportRuntimeError("quiet %d", 1); }), "(no error)");
        EXPECT_TRUE(capture.Failed());
    }
    EXPECT_FALSE(ErrorCaptureFlag);
    EXPECT_FALSE(ErrorPendingFlag);
}

TEST(RuntimeErrorComposer, WithoutAFrameTheLongMessageIsTheHeadAndTheScriptUnknown) {
    try {
        ReportRuntimeError("plain");
        FAIL() << "no error raised";
    } catch (const CVVTLException& error) {
        EXPECT_EQ(DescribeMember(error.Value(), "longMessage"),
                  "string ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nplain");
        EXPECT_EQ(DescribeMember(error.Value(), "script"), "string unknown");
        EXPECT_EQ(DescribeMember(error.Value(), "line"), "number 0");
    }
}

} // namespace
