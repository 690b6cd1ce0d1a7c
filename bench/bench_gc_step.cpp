// The collector's per-frame step. Each frame a game makes 10,000 small structs that die at once,
// over an old generation of 0, 100,000 or 1,000,000 live structs (rooted in the global object and
// promoted to generation 3 by full collections, as a long-running game's data would be).
//
// - `FrameStep`: the step the frame body runs, `GC_Collect(-1)`, with the default 100 us budget and
//   the schedule choosing the generation; main thread frees (arg 2 = 0) or the collector thread
//   (arg 2 = 1). Counters: `max_us` the slowest step, `cpu_us` and `cpu_max_us` the mean and
//   slowest step in the main thread's processor time, `young` the share of steps that collected
//   generation 0 or 1 (also between an older collection's slices), `took` the share of steps
//   whose young collection spent the budget and took the older collection's slice; `mark_max_us`,
//   `sweep_max_us`, `pack_max_us` and `idle_max_us` the slowest step in processor time by what was
//   under way when it began (an older collection's marking, its sweep, its packing, or none: the
//   step starts a collection).
// - `YoungCollection`: a forced, complete collection of generation 0 after each frame's garbage:
//   the young collection must not grow with the old generation. Main thread frees (arg 2 = 0), or
//   the sweep hands the dead to the collector thread (arg 2 = 1, the engine's default), which frees
//   them while the frame goes on; only the step itself is timed.
// - `Promotion`: the frames of the game bench/gc_in_a_game.sh plays (1,000 structs and 1,000
//   three-item arrays made and dropped) while a kept set of 100,000 or 1,000,000 structs, each with
//   a member, is young: made at once and held by the global object, as a game's first room builds
//   what it keeps. The steps mark it, escalate and promote it (a generation-2 and then a
//   generation-3 collection raise it one generation each); once it has reached generation 2 and no
//   collection is under way, a full collection outside the timing frees everything and the set is
//   made young again. Main thread frees (arg 2 = 0) or the collector thread (arg 2 = 1). Counters
//   as `FrameStep`'s, and `cycles` the times the set was promoted.
// One iteration is one frame; only the step is timed (manual time), not the allocation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/frame_timer.h"
#include "foundation/run/run_state.h"
#include "script/calls/variable_names.h"
#include "script/gc/collector.h"
#include "script/gc/gc_thread.h"
#include "script/gc/global_object.h"
#include "script/gc/object_container.h"
#include "script/gc/object_creation.h"
#include "script/gc/root_stack.h"
#include "script/values/ref_array.h"

namespace {

constexpr int kDeadPerFrame = 10000;

CVObjectBase* Struct() { return CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false); }

// The global object and its root container, as the package loader makes them.
void EnsureGlobals() {
    if (GlobalObject != nullptr) return;
    MemoryManager_EnablePools();
    GC_SetAllocGeneration(4);
    CVObjectBase* global = Struct();
    GC_SetGlobalRootContainer(new GCObjectContainer());
    global->SetMemberObject("ObjectContainer", GC_GetGlobalRootContainer(), 0);
    GCGeneration_Add(GC_GetGeneration(4), global);
    Run_SetGlobalObject(global);
    GC_SetAllocGeneration(0);
    Run_SetGameRunning(true);
    FrameTimer_SetFPS(&GameSpeedTimer, 1000.0); // the collector thread wakes every millisecond
}

// The global object's member `name` becomes an array of `count` new structs, each with a member.
void HoldStructs(const char* name, int64_t count) {
    RValue array;
    CreateArrayOfReals(&array, 0);
    RefDynamicArray_Resize(array.arr, static_cast<int32_t>(count));
    {
        GCRootScope root(array.arr);
        for (int64_t i = 0; i < count; ++i) {
            CVObjectBase* object = Struct();
            object->SetMemberReal("v", static_cast<double>(i), 7);
            RValue value;
            value.obj = object;
            value.flags = 0;
            value.kind = KIND_OBJECT;
            RValue_Assign(&array.arr->m_items[i], &value);
        }
    }
    GlobalObject->SetMemberValue(name, &array, 7);
    RValue_SetUndefined(&array);
}

// `count` live structs in an array held by the global object, promoted to generation 3.
void EnsureOld(int64_t count) {
    static int64_t built = -1;
    EnsureGlobals();
    if (built == count) return;
    GlobalObject->SetMemberNull("old", 7);
    HoldStructs("old", count);
    for (int i = 0; i < 4; ++i) GC_CollectFull();
    built = count;
}

// The collector thread running (and used) or not; answers the choice.
bool UseThread(bool threaded) {
    if (threaded) {
        GC_StartThread();
    } else {
        GC_StopThread();
    }
    GC_SetMultithreaded(threaded);
    return threaded;
}

void MakeGarbage() {
    for (int i = 0; i < kDeadPerFrame; ++i) Struct()->SetMemberReal("x", i, 7);
}

// A frame of the game bench/gc_in_a_game.sh plays: 1,000 instances each make a struct and a
// three-item array and drop them.
constexpr int kInstancesMakingGarbage = 1000;
void MakeGameGarbage() {
    for (int i = 0; i < kInstancesMakingGarbage; ++i) {
        Struct()->SetMemberReal("x", i, 7);
        RValue items;
        CreateArrayOfReals(&items, 3, 1.0, 2.0, 3.0);
        RValue_SetUndefined(&items);
    }
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The main thread's own processor time in seconds: on a loaded machine the wall time of a step
// also holds the time the thread waited for a core.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One `GC_Collect(-1)` step timed in wall and thread time, and the slowest by what was under way
// when it began; the counters `FrameStep` and `Promotion` share.
class StepTimes {
public:
    void TimeStep(benchmark::State& state) {
        const Phase phase = GC_IsPacking() ? kPack : GC_IsSweeping() ? kSweep : GC_IsMarking() ? kMark : kIdle;
        auto start = std::chrono::steady_clock::now();
        double cpuStart = ThreadSeconds();
        GC_Collect(-1);
        double cpu = ThreadSeconds() - cpuStart;
        double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        m_phaseSlowest[phase] = std::max(m_phaseSlowest[phase], cpu);
        m_slowest = std::max(m_slowest, seconds);
        m_cpuTotal += cpu;
        m_cpuSlowest = std::max(m_cpuSlowest, cpu);
    }

    void Report(benchmark::State& state) const {
        state.counters["max_us"] = m_slowest * 1e6;
        state.counters["cpu_us"] = m_cpuTotal * 1e6 / static_cast<double>(state.iterations());
        state.counters["cpu_max_us"] = m_cpuSlowest * 1e6;
        state.counters["idle_max_us"] = m_phaseSlowest[kIdle] * 1e6;
        state.counters["mark_max_us"] = m_phaseSlowest[kMark] * 1e6;
        state.counters["sweep_max_us"] = m_phaseSlowest[kSweep] * 1e6;
        state.counters["pack_max_us"] = m_phaseSlowest[kPack] * 1e6;
    }

private:
    enum Phase { kIdle, kMark, kSweep, kPack, kPhases };
    double m_slowest = 0;
    double m_cpuTotal = 0;
    double m_cpuSlowest = 0;
    double m_phaseSlowest[kPhases] = {};
};

void FrameStep(benchmark::State& state) {
    EnsureOld(state.range(0));
    bool threaded = UseThread(state.range(1) != 0);
    StepTimes times;
    int64_t young = 0;
    int64_t took = 0;
    for (auto _ : state) {
        MakeGarbage();
        times.TimeStep(state);
        if (GC_IsFinished() && GC_GetLastGenerationCollected() <= 1) ++young;
        if (GC_DidYoungTakeTheSlice()) ++took;
        // The rest of the frame, in which the collector thread frees the batch.
        if (threaded) GC_WaitForThread();
    }
    times.Report(state);
    state.counters["young"] = static_cast<double>(young) / static_cast<double>(state.iterations());
    state.counters["took"] = static_cast<double>(took) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kDeadPerFrame);
    GC_StopThread();
}

// A kept set of `count` young structs, each with a member, in an array the global
// object holds ("kept"); whatever was kept before is freed first.
void MakeKeptSetYoung(int64_t count) {
    GlobalObject->SetMemberNull("kept", 7);
    GC_CollectFull();
    HoldStructs("kept", count);
}

// Whether the kept set's last struct has risen to generation 2 with no collection under way.
bool KeptSetPromoted(int64_t count) {
    if (GC_IsMarking() || GC_IsSweeping()) return false;
    const RValue* kept = GlobalObject->LookupMapSlot(Variable_FindOrAddName("kept"));
    return kept != nullptr && kept->arr != nullptr && kept->arr->m_items[count - 1].obj->m_generation >= 2;
}

void Promotion(benchmark::State& state) {
    EnsureOld(0); // no old generation but the kept set
    const int64_t count = state.range(0);
    bool threaded = UseThread(state.range(1) != 0);
    StepTimes times;
    int64_t cycles = 0;
    MakeKeptSetYoung(count);
    for (auto _ : state) {
        if (KeptSetPromoted(count)) {
            ++cycles;
            if (threaded) GC_WaitForThread();
            MakeKeptSetYoung(count);
        }
        MakeGameGarbage();
        times.TimeStep(state);
        if (threaded) GC_WaitForThread();
    }
    times.Report(state);
    state.counters["cycles"] = static_cast<double>(cycles);
    GlobalObject->SetMemberNull("kept", 7);
    GC_CollectFull();
    GC_StopThread();
}

void YoungCollection(benchmark::State& state) {
    EnsureOld(state.range(0));
    bool threaded = UseThread(state.range(1) != 0);
    for (auto _ : state) {
        MakeGarbage();
        if (threaded) GC_WaitForThread();
        auto start = std::chrono::steady_clock::now();
        GC_Collect(0);
        state.SetIterationTime(Seconds(start));
    }
    state.SetItemsProcessed(state.iterations() * kDeadPerFrame);
    GC_StopThread();
}

} // namespace

BENCHMARK(FrameStep)
    ->ArgsProduct({{0, 100000, 1000000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(BenchIterations(600));
BENCHMARK(Promotion)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(BenchIterations(3000));
BENCHMARK(YoungCollection)
    ->ArgsProduct({{0, 100000, 1000000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

KESTLE_BENCHMARK_MAIN()
