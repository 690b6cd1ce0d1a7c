// What one profile record costs while the profiler is active: a `CProfiler::Begin` and `End` pair
// on a tree three levels deep (the pair opens the third level under two open records, finding its
// node among siblings, as a built-in called from a script in an event does), beside a bare pair of
// reads of the clock the profiler reads (the time-stamp counter scaled, where the CPU has an
// invariant one) and a pair of the engine's clock, in nanoseconds. Begin reads the clock twice and
// End once, so the pair's floor is about one and a half clock pairs.
#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/profiler.h"
#include "foundation/run/run_settings.h"
#include "foundation/run/timing.h"

namespace {

void EngineClockPair(benchmark::State& state) {
    Timing_Init();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Timing_Time());
        benchmark::DoNotOptimize(Timing_Time());
    }
}

void ProfilerClockPair(benchmark::State& state) {
    MemoryManager_EnablePools();
    Timing_Init();
    CProfiler::Init(nullptr, 0, ProfilerPackageFacts{});
    CProfiler::SetCapture(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CProfiler::Now());
        benchmark::DoNotOptimize(CProfiler::Now());
    }
    CProfiler::Shutdown();
}

void BeginEndThreeDeep(benchmark::State& state) {
    MemoryManager_EnablePools();
    Timing_Init();
    RunSettings_SetNewPackageFormat(true); // no history: the frame never ends here
    CProfiler::Init(nullptr, 0, ProfilerPackageFacts{});
    CProfiler::SetCapture(true);
    CProfiler::BeginFrame();
    // Siblings the lookup walks past, at each level, as in a real tree.
    for (uint32_t id = 0; id < 8; ++id) {
        CProfiler::Begin(PROFILE_ENGINE, id);
        CProfiler::End();
    }
    CProfiler::Begin(PROFILE_ENGINE, PROFILE_HANDLE_STEP);
    for (uint32_t id = 0; id < 8; ++id) {
        CProfiler::Begin(PROFILE_CODE, id);
        CProfiler::End();
    }
    CProfiler::Begin(PROFILE_CODE, 5);
    for (uint32_t id = 0; id < 8; ++id) {
        CProfiler::Begin(PROFILE_BUILTIN, id);
        CProfiler::End();
    }
    for (auto _ : state) {
        CProfiler::Begin(PROFILE_BUILTIN, 7);
        CProfiler::End();
    }
    CProfiler::Shutdown();
}

BENCHMARK(EngineClockPair);
BENCHMARK(ProfilerClockPair);
BENCHMARK(BeginEndThreeDeep);

} // namespace

KESTLE_BENCHMARK_MAIN()
