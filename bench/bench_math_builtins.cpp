// Numeric built-ins as compiled code calls them: found once in the table by name, then each call
// goes through the routine with its argument array. One item is one call. The native forms of
// point_direction and lengthdir_x, which engine code calls directly, run beside them, and the C
// library's atan2 and cos (double precision) give the floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtins_math.h"
#include "script/builtins/runtime_registrars.h"

namespace {

BuiltinFn Routine(const char* name) {
    int32_t index = -1;
    if (!Function_Find("sin", &index)) RegisterMathFunctions();
    Function_Find(name, &index);
    return Function_GetRecord(index)->routine;
}

// Arguments vary a little from call to call so that nothing is folded away.
void CallBuiltin(benchmark::State& state, const char* name, int32_t count) {
    MemoryManager_EnablePools();
    BuiltinFn routine = Routine(name);
    CurrentBuiltinScope scope(name);
    std::vector<RValue> arguments;
    for (int32_t i = 0; i < count; ++i) arguments.push_back(RValue_Number(1.5 + i * 7.25));
    RValue result;
    RValue_InitUndefined(&result);
    double step = 0.0;
    for (auto _ : state) {
        arguments[0].real = step;
        step += 0.125;
        routine(&result, nullptr, nullptr, count, arguments.data());
        benchmark::DoNotOptimize(result.real);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Sin(benchmark::State& state) { CallBuiltin(state, "sin", 1); }
void BM_Round(benchmark::State& state) { CallBuiltin(state, "round", 1); }
void BM_Sqrt(benchmark::State& state) { CallBuiltin(state, "sqrt", 1); }
void BM_Clamp(benchmark::State& state) { CallBuiltin(state, "clamp", 3); }
void BM_Max4(benchmark::State& state) { CallBuiltin(state, "max", 4); }
void BM_Median5(benchmark::State& state) { CallBuiltin(state, "median", 5); }
void BM_IRandomRange(benchmark::State& state) { CallBuiltin(state, "irandom_range", 2); }
void BM_PointDistance(benchmark::State& state) { CallBuiltin(state, "point_distance", 4); }
void BM_PointDirection(benchmark::State& state) { CallBuiltin(state, "point_direction", 4); }
void BM_LengthDirX(benchmark::State& state) { CallBuiltin(state, "lengthdir_x", 2); }
void BM_AngleDifference(benchmark::State& state) { CallBuiltin(state, "angle_difference", 2); }

void BM_NativePointDirection(benchmark::State& state) {
    float x = 0.0f;
    for (auto _ : state) {
        x += 0.125f;
        benchmark::DoNotOptimize(Math_PointDirection(x, 3.0f, 17.5f, x * 0.5f));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_NativeLengthDirX(benchmark::State& state) {
    float direction = 0.0f;
    for (auto _ : state) {
        direction += 0.125f;
        benchmark::DoNotOptimize(Math_LengthDirX(10.0f, direction));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LibcAtan2Double(benchmark::State& state) {
    double x = 0.0;
    for (auto _ : state) {
        x += 0.125;
        benchmark::DoNotOptimize(std::atan2(x * 0.5 - 3.0, 17.5 - x));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LibcCosDouble(benchmark::State& state) {
    double direction = 0.0;
    for (auto _ : state) {
        direction += 0.125;
        benchmark::DoNotOptimize(10.0 * std::cos(direction * 3.141592653589793 / 180.0));
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_Sin);
BENCHMARK(BM_Round);
BENCHMARK(BM_Sqrt);
BENCHMARK(BM_Clamp);
BENCHMARK(BM_Max4);
BENCHMARK(BM_Median5);
BENCHMARK(BM_IRandomRange);
BENCHMARK(BM_PointDistance);
BENCHMARK(BM_PointDirection);
BENCHMARK(BM_LengthDirX);
BENCHMARK(BM_AngleDifference);
BENCHMARK(BM_NativePointDirection);
BENCHMARK(BM_NativeLengthDirX);
BENCHMARK(BM_LibcAtan2Double);
BENCHMARK(BM_LibcCosDouble);

KESTLE_BENCHMARK_MAIN()
