// How closely `Timing_Sleep` lands on its due time. Each run sleeps a fixed request many times and
// reports the overshoot past the due time (mean and worst, in microseconds) for the precise form
// (kernel wait, then a spin over the 10 ms margin) and the coarse form (one kernel wait). The
// wall time per iteration shows what a sleep costs in all.
#include <algorithm>
#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/timing.h"

namespace {

void Sleep(benchmark::State& state) {
    MemoryManager_EnablePools();
    Timing_Init();
    const int64_t request = state.range(0);
    const bool precise = state.range(1) != 0;
    int64_t total = 0;
    int64_t worst = 0;
    int64_t early = 0;
    for (auto _ : state) {
        int64_t start = Timing_Time();
        Timing_Sleep(request, precise);
        int64_t overshoot = Timing_Time() - start - request;
        total += overshoot;
        worst = std::max(worst, overshoot);
        if (overshoot < 0) ++early;
    }
    auto runs = static_cast<double>(state.iterations());
    state.counters["overshoot_mean_us"] = static_cast<double>(total) / runs;
    state.counters["overshoot_max_us"] = static_cast<double>(worst);
    state.counters["early"] = static_cast<double>(early);
}

BENCHMARK(Sleep)
    ->ArgNames({"us", "precise"})
    ->ArgsProduct({{1000, 5000, 16667, 33333}, {1, 0}})
    ->Iterations(BenchIterations(60))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

KESTLE_BENCHMARK_MAIN()
