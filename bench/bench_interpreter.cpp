// The interpreter's dispatch and its calls, on code written in the engine's assembly and loaded
// from a built package the way a game's code is.
//
// - Loop: a loop of 12 instructions per iteration (constants pushed, converted and dropped, then
//   a built-in call that counts the iterations down and a conditional branch back).
// - ScriptCalls: a loop that calls a script with three arguments (which returns a value) and a
//   built-in that counts the iterations down: one script call and one built-in call per iteration.
//
// Each reports instructions (Loop) or script calls (ScriptCalls) per second as its items.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/console.h"
#include "foundation/memory_manager.h"
#include "game/package/package_loader.h"
#include "packbuilder/source.h"
#include "script/builtin_functions.h"
#include "script/code_entry.h"
#include "script/code_execute.h"
#include "script/scripts.h"

namespace {

struct Quiet final : tagIConsole {
    bool Init() override { return true; }
    void Output(const char*, ...) override {}
};

int64_t g_left = 0;

// bench_next (): true while iterations are left, counting one down.
void BenchNext(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    result->real = --g_left > 0 ? 1.0 : 0.0;
    result->kind = KIND_BOOL;
}

const char kSource[] = R"(
code gml_Script_loop {
loop:
    push.d 1.5
    conv.d.v
    popz.v
    push.i.e 7
    conv.i.v
    popz.v
    push.i.e 1
    conv.i.v
    popz.v
    call bench_next 0
    conv.v.b
    bt loop
    exit
}

code gml_Script_callee arguments=3 {
    push.i.e 0
    conv.i.v
    ret.v
}

code gml_Script_caller {
loop:
    push.i.e 3
    conv.i.v
    push.i.e 2
    conv.i.v
    push.i.e 1
    conv.i.v
    call callee 3
    popz.v
    call bench_next 0
    conv.v.b
    bt loop
    exit
}

scripts {
    loop gml_Script_loop
    callee gml_Script_callee
    caller gml_Script_caller
}
)";

uint8_t* g_image = nullptr;

void Load() {
    if (g_image != nullptr) return;
    static Quiet quiet;
    DebugConsole = OutputConsole = ErrorConsole = &quiet;
    MemoryManager_EnablePools();
    Function_Add("bench_next", BenchNext, 0);
    packbuilder::BuildResult built = packbuilder::BuildFromSource(kSource);
    if (!built.Ok()) {
        std::fprintf(stderr, "bench_interpreter: %s\n", built.error.c_str());
        std::abort();
    }
    g_image = static_cast<uint8_t*>(MEMORY_ALLOC(built.bytes.size()));
    std::copy(built.bytes.begin(), built.bytes.end(), g_image);
    const auto size = static_cast<uint32_t>(built.bytes.size());
    if (!GetHeaderInformation(g_image, size) || !LoadGameChunks(g_image, size) || !Script_Prepare()) {
        std::fprintf(stderr, "bench_interpreter: the package does not load\n");
        std::abort();
    }
}

void Run(benchmark::State& state, const char* script, int64_t itemsPerIteration) {
    Load();
    CCode* code = Script_GetScript(Script_Find(script))->m_code;
    const int64_t iterations = state.range(0);
    for (auto _ : state) {
        g_left = iterations;
        RValue result;
        RValue_InitUndefined(&result);
        Code_Execute(nullptr, nullptr, code, &result, false);
    }
    state.SetItemsProcessed(state.iterations() * iterations * itemsPerIteration);
}

void BM_Loop(benchmark::State& state) { Run(state, "loop", 12); }
void BM_ScriptCalls(benchmark::State& state) { Run(state, "caller", 1); }

} // namespace

BENCHMARK(BM_Loop)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptCalls)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
