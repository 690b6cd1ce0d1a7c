#pragma once

// What the benchmarks that run compiled code share: a package built from the engine's assembly and
// loaded the way a game's package is (quiet consoles, the memory pools on, the header scan, the
// chunk walk, the scripts prepared), a built-in that counts the loops' iterations down, and the
// timed run of one script.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "game/package/package_loader.h"
#include "packbuilder/source.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_execute.h"
#include "script/calls/scripts.h"

inline int64_t g_benchLeft = 0;

// bench_next (): true while iterations are left, counting one down.
inline void BenchNext(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    result->real = --g_benchLeft > 0 ? 1.0 : 0.0;
    result->kind = KIND_BOOL;
}

// Builds and loads the package once per program; a package that does not build or load stops the
// program with the reason, naming `program`.
inline void Bench_LoadPackage(const std::string& source, const char* program) {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    struct Quiet final : tagIConsole {
        bool Init() override { return true; }
        void Output(const char*, ...) override {}
    };
    static Quiet quiet;
    DebugConsole = OutputConsole = ErrorConsole = &quiet;
    MemoryManager_EnablePools();
    Function_Add("bench_next", BenchNext, 0);
    packbuilder::BuildResult built = packbuilder::BuildFromSource(source);
    if (!built.Ok()) {
        std::fprintf(stderr, "%s: %s\n", program, built.error.c_str());
        std::abort();
    }
    auto* image = static_cast<uint8_t*>(MEMORY_ALLOC(built.bytes.size()));
    std::copy(built.bytes.begin(), built.bytes.end(), image);
    const auto size = static_cast<uint32_t>(built.bytes.size());
    if (!GetHeaderInformation(image, size) || !LoadGameChunks(image, size) || !Script_Prepare()) {
        std::fprintf(stderr, "%s: the package does not load\n", program);
        std::abort();
    }
}

// Runs the script, whose loop counts down with bench_next, state.range(0) iterations a run; items
// are `itemsPerIteration` for each iteration.
inline void Bench_RunScript(benchmark::State& state, const char* script, CVObjectBase* self, int64_t itemsPerIteration) {
    CCode* code = Script_GetScript(Script_Find(script))->m_code;
    const int64_t iterations = state.range(0);
    for (auto _ : state) {
        g_benchLeft = iterations;
        RValue result;
        RValue_InitUndefined(&result);
        Code_Execute(self, self, code, &result, false);
    }
    state.SetItemsProcessed(state.iterations() * iterations * itemsPerIteration);
}

// The code of a script that runs one operator four times an iteration on freshly pushed operands
// (`operands` pushes them, `op` consumes them, `drop` pops the result), then counts down through
// bench_next and branches back.
inline std::string Bench_OperatorLoop(const char* name, const std::string& operands, const std::string& op,
                                      const char* drop) {
    std::string body;
    for (int i = 0; i < 4; ++i) body += operands + op + "    " + drop + "\n";
    return std::string("code vtl_Script_") + name + " {\nloop:\n" + body +
           "    call bench_next 0\n    conv.v.b\n    bt loop\n    exit\n}\n";
}
