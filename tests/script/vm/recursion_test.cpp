#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "script/builtins/builtin_functions.h"
#include "script/calls/code_execute.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_stack.h"
#include "support/vm_fixture.h"

namespace {

// Where a call of test_depth_mark found itself: its own native stack address and the size of the
// running activation's stack chunk.
struct Mark {
    uintptr_t nativeStack;
    int32_t chunkBytes;
};
std::vector<Mark> g_marks;

void DepthMark(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    volatile char here = 0;
    g_marks.push_back(Mark{reinterpret_cast<uintptr_t>(&here), g_VM.CurrentVMFrame->chunkSize});
    result->real = 0.0;
    result->kind = KIND_NUMBER;
}

// sum(n) = n <= 0 ? 0 : n + sum(n - 1), as the compiler writes it, marking the native stack and the
// chunk before the first call and at the deepest one.
std::string Source() {
    return "code vtl_Script_sum arguments=1 flags=4 {\n"
           "    push.v argscope.0\n"
           "    push.i.e 0\n"
           "    set.i.v le\n"
           "    bf more\n"
           "    call test_depth_mark 0\n"
           "    popz.v\n"
           "    push.i.e 0\n"
           "    conv.i.v\n"
           "    ret.v\n"
           "more:\n"
           "    push.v argscope.0\n"
           "    push.v argscope.0\n"
           "    push.i.e 1\n"
           "    sub.i.v\n"
           "    call sum 1\n"
           "    add.v.v\n"
           "    ret.v\n"
           "}\n"
           "code vtl_Script_sum1000 {\n"
           "    call test_depth_mark 0\n"
           "    popz.v\n"
           "    push.i.e 1000\n"
           "    conv.i.v\n"
           "    call sum 1\n"
           "    ret.v\n"
           "}\n"
           "code vtl_Script_sum10000 {\n"
           "    call test_depth_mark 0\n"
           "    popz.v\n"
           "    push.i.e 10000\n"
           "    conv.i.v\n"
           "    call sum 1\n"
           "    ret.v\n"
           "}\n"
           "scripts {\n"
           "    sum vtl_Script_sum\n"
           "    sum1000 vtl_Script_sum1000\n"
           "    sum10000 vtl_Script_sum10000\n"
           "}\n";
}

class Recursion : public testing::Test {
protected:
    void SetUp() override { Function_Add("test_depth_mark", DepthMark, 0); }

    // Runs the script of a fresh package and answers its result; the interpreter must be left as it
    // was, and both marks taken.
    std::string Run(const char* script) {
        LoadedPackage package(Source());
        EXPECT_TRUE(package.Loaded()) << package.Errors();
        package.ScriptCode("sum");
        const InterpreterState before = CaptureInterpreterState();
        g_marks.clear();
        RValue result{};
        RValue_InitUndefined(&result);
        Code_Execute(nullptr, nullptr, package.ScriptCode(script), &result, false);
        const std::string description = Describe(result);
        RValue_SetUndefined(&result);
        EXPECT_EQ(CaptureInterpreterState(), before);
        EXPECT_EQ(g_marks.size(), 2u);
        return description;
    }
};

// A thousand calls deep the stack has outgrown its first chunk (a call of sum, which runs in its
// caller's state, takes its arguments, a 32-byte header and its items); every return comes back
// through the moved stack with its sum.
TEST_F(Recursion, AThousandCallsDeepGrowTheStackChunk) {
    EXPECT_EQ(Run("sum1000"), "number 500500");
    ASSERT_EQ(g_marks.size(), 2u);
    EXPECT_EQ(g_marks[0].chunkBytes, VM_CHUNK_BYTES);
    EXPECT_GT(g_marks[1].chunkBytes, VM_CHUNK_BYTES) << "the chunk grew on the way down";
}

// Script calls do not recurse on the native stack: 10,000 calls deep, a built-in finds the native
// stack exactly where it was before the first call.
TEST_F(Recursion, TenThousandCallsDeepTakeNoNativeStack) {
    EXPECT_EQ(Run("sum10000"), "number 50005000");
    ASSERT_EQ(g_marks.size(), 2u);
    EXPECT_EQ(g_marks[1].nativeStack, g_marks[0].nativeStack);
    EXPECT_GT(g_marks[1].chunkBytes, 10000 * static_cast<int32_t>(sizeof(VMCallHeader)));
}

} // namespace
