#include <gtest/gtest.h>

#include <string>

#include "foundation/memory/memory_pool.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/code_execute.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_stack.h"
#include "support/vm_fixture.h"

namespace {

// The code that test_nested_run runs from inside the running one, and the chunk each saw.
CCode* g_nested = nullptr;
uint8_t* g_outerChunk = nullptr;
uint8_t* g_innerChunk = nullptr;

void NestedRun(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    g_outerChunk = g_VM.CurrentVMFrame->chunk;
    RValue inner{};
    RValue_InitUndefined(&inner);
    Code_Execute(nullptr, nullptr, g_nested, &inner, false);
    *result = inner;
}

void ChunkMark(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    g_innerChunk = g_VM.CurrentVMFrame->chunk;
    result->real = 2.0;
    result->kind = KIND_NUMBER;
}

std::string SpareChunkSource() {
    return "code vtl_Script_plain {\n"
           "    push.i.e 1\n"
           "    conv.i.v\n"
           "    ret.v\n"
           "}\n"
           "code vtl_Script_inner {\n"
           "    call test_chunk_mark 0\n"
           "    ret.v\n"
           "}\n"
           "code vtl_Script_outer {\n"
           "    call test_nested_run 0\n"
           "    ret.v\n"
           "}\n"
           "scripts {\n"
           "    plain vtl_Script_plain\n"
           "    inner vtl_Script_inner\n"
           "    outer vtl_Script_outer\n"
           "}\n";
}

std::string RunCode(CCode* code) {
    RValue result{};
    RValue_InitUndefined(&result);
    Code_Execute(nullptr, nullptr, code, &result, false);
    const std::string description = Describe(result);
    RValue_SetUndefined(&result);
    return description;
}

// The chunk an activation ends with waits for the next one instead of going back to the pool: a
// run of codes, one after another or one inside another, takes no more chunks than the first, and
// the spare goes back to the pool with the interpreter's state.
TEST(SpareChunk, ActivationsReuseTheLastChunkAndTheResetGivesItBack) {
    Function_Add("test_nested_run", NestedRun, 0);
    Function_Add("test_chunk_mark", ChunkMark, 0);
    LoadedPackage package(SpareChunkSource());
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    CCode* plain = package.ScriptCode("plain");
    g_nested = package.ScriptCode("inner");
    CCode* outer = package.ScriptCode("outer");
#if !KESTLE_MM_MALLOC
    const int32_t poolBefore = VMStack_Pool()->InUseCount();
    const bool hadSpare = g_VM.SpareChunk != nullptr;
#endif
    const InterpreterState before = CaptureInterpreterState();

    EXPECT_EQ(RunCode(plain), "number 1");
    uint8_t* spare = g_VM.SpareChunk;
    ASSERT_NE(spare, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(RunCode(plain), "number 1");
    EXPECT_EQ(g_VM.SpareChunk, spare) << "one chunk serves every run";
    EXPECT_EQ(CaptureInterpreterState(), before);

    // Inside a running code the spare is taken already: the inner activation takes another chunk,
    // which is the spare when both have ended; the outer one goes back to the pool.
    EXPECT_EQ(RunCode(outer), "number 2");
    EXPECT_EQ(g_outerChunk, spare);
    EXPECT_NE(g_innerChunk, spare);
    EXPECT_EQ(g_VM.SpareChunk, g_innerChunk);
    EXPECT_EQ(CaptureInterpreterState(), before);
#if !KESTLE_MM_MALLOC
    EXPECT_EQ(VMStack_Pool()->InUseCount(), poolBefore + (hadSpare ? 0 : 1));
#endif

    VMState_Reset();
    EXPECT_EQ(g_VM.SpareChunk, nullptr);
#if !KESTLE_MM_MALLOC
    EXPECT_EQ(VMStack_Pool()->InUseCount(), ChunksHeldByCode());
#endif
    EXPECT_EQ(RunCode(plain), "number 1") << "the next run takes a chunk again";
    EXPECT_NE(g_VM.SpareChunk, nullptr);
}

} // namespace
