// External function calls: `DLL_Call` of an export taking two numbers and two texts with a number
// result (the test library's add_lengths adds its numbers and its texts' lengths), beside a plain
// loop calling the same export through its typed pointer with the same values already converted,
// in the same run (goal: at most 3x). Also the numeric shape with 16 arguments, and external_call
// from script code, per call. The library is the tests' external test library, copied into a game
// folder of the program's own.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_main.h"
#include "bench_package.h"
#include "foundation/run/game_settings.h"
#include "script/values/ref_string.h"
#include "system/extensions/external_functions.h"

namespace {

using AddLengths = double (*)(double, double, const char*, const char*);

struct Library {
    std::string folder;
    int32_t addLengths = -1;
    int32_t sixteen = -1;
    AddLengths typed = nullptr;
};

const Library& Prepared() {
    static Library library;
    if (library.addLengths >= 0) return library;
    char folder[] = "/tmp/kestle-bench-external-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    library.folder = folder;
    std::filesystem::copy_file(KESTLE_EXTERNAL_TEST_LIBRARY, library.folder + "/bench.dll");
    std::atexit([] { std::filesystem::remove_all(library.folder); });
    Bench_LoadPackage(
        "code vtl_Script_call_external {\n"
        "loop:\n"
        "    push.s \"de\"\n    conv.s.v\n    push.s \"abc\"\n    conv.s.v\n"
        "    push.i.e 2\n    conv.i.v\n    push.d 1.5\n    conv.d.v\n    push.i.e 0\n    conv.i.v\n"
        "    call external_call 5\n    popz.v\n"
        "    call bench_next 0\n    conv.v.b\n    bt loop\n    exit\n}\n"
        "scripts {\n    call_external vtl_Script_call_external\n}\n",
        "bench_external_call");
    GameSettings_SetPackagePath((library.folder + "/data.win").c_str());
    const int32_t kinds[16] = {0, 0, 1, 1};
    library.addLengths = DLL_Define("bench.dll", "add_lengths", 0, 4, kinds, false);
    const int32_t numbers[16] = {};
    library.sixteen = DLL_Define("bench.dll", "numeric_16_1", 0, 16, numbers, false);
    if (library.addLengths != 0 || library.sixteen < 0) {
        std::fprintf(stderr, "bench_external_call: the test library does not load\n");
        std::abort();
    }
    library.typed = reinterpret_cast<AddLengths>(DLL_GetFunction(library.addLengths)->m_entry);
    return library;
}

void BM_DllCall(benchmark::State& state) {
    const Library& library = Prepared();
    RValue arguments[4];
    arguments[0] = RValue_Number(1.5);
    arguments[1] = RValue_Number(2);
    RValue_InitString(&arguments[2], "abc");
    RValue_InitString(&arguments[3], "de");
    RValue result;
    RValue_InitUndefined(&result);
    for (auto _ : state) {
        DLL_Call(nullptr, nullptr, library.addLengths, 4, arguments, &result);
        // The whole value, kept through memory.
        benchmark::DoNotOptimize(result);
    }
    if (RValue_Kind(&result) != KIND_NUMBER || result.real != 8.5)
        state.SkipWithError(("wrong answer " + std::to_string(result.real) + " kind " + std::to_string(result.kind)).c_str());
    RValue_SetUndefined(&arguments[2]);
    RValue_SetUndefined(&arguments[3]);
}
BENCHMARK(BM_DllCall);

// The same export called through its typed pointer with its values ready, the least a call costs.
void BM_TypedPointer(benchmark::State& state) {
    const Library& library = Prepared();
    AddLengths typed = library.typed;
    double a = 1.5;
    double b = 2;
    const char* s = "abc";
    const char* t = "de";
    double answer = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(typed);
        benchmark::DoNotOptimize(s);
        answer = typed(a, b, s, t);
        benchmark::DoNotOptimize(answer);
    }
    if (answer != 8.5) state.SkipWithError("wrong answer");
}
BENCHMARK(BM_TypedPointer);

void BM_DllCallSixteenNumbers(benchmark::State& state) {
    const Library& library = Prepared();
    RValue arguments[16];
    for (int i = 0; i < 16; ++i) arguments[i] = RValue_Number(i + 0.5);
    RValue result;
    RValue_InitUndefined(&result);
    for (auto _ : state) {
        DLL_Call(nullptr, nullptr, library.sixteen, 16, arguments, &result);
        // The whole value, kept through memory.
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DllCallSixteenNumbers);

// external_call (0, 1.5, 2, "abc", "de") from script code, with its loop's own work.
void BM_ExternalCallFromScript(benchmark::State& state) {
    Prepared();
    Bench_RunScript(state, "call_external", nullptr, 1);
}
BENCHMARK(BM_ExternalCallFromScript)->Arg(10000);

} // namespace

KESTLE_BENCHMARK_MAIN()
