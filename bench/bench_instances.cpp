// Instance lookup by id: Instance_FindById over the engine's id map (buckets keyed by id, 512 at
// first and doubled as the map fills) against std::unordered_map<int32_t, CInstance*> holding the
// same instances, with 10,000 and 100,000 instances whose ids run from 100001 up, as a game hands
// them out. Every lookup finds
// its instance; the order is unrelated to the order of creation. One item is one lookup.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "objects/instances/instance.h"
#include "script/gc/collector.h"

namespace {

struct Population {
    std::vector<CInstance*> instances;
    std::vector<int32_t> order;

    explicit Population(int64_t count) {
        MemoryManager_EnablePools();
        for (int64_t i = 0; i < count; ++i) {
            auto* instance = new CInstance(0.0f, 0.0f, static_cast<int32_t>(100001 + i), -1, false);
            instances.push_back(instance);
            Instance_AddToIdMap(instance);
        }
        for (int64_t i = 0; i < 4096; ++i) order.push_back(static_cast<int32_t>(100001 + (i * 7919) % count));
    }

    ~Population() {
        for (CInstance* instance : instances) {
            Instance_RemoveFromIdMap(instance);
            GC_FreeObject(instance, false);
        }
    }
};

void FindById(benchmark::State& state) {
    Population population(state.range(0));
    for (auto _ : state)
        for (int32_t id : population.order) benchmark::DoNotOptimize(Instance_FindById(id));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(population.order.size()));
}

void StdFind(benchmark::State& state) {
    Population population(state.range(0));
    std::unordered_map<int32_t, CInstance*> map;
    for (CInstance* instance : population.instances) map.emplace(instance->i_id, instance);
    for (auto _ : state)
        for (int32_t id : population.order) benchmark::DoNotOptimize(map.find(id)->second);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(population.order.size()));
}

} // namespace

BENCHMARK(FindById)->Arg(10000)->Arg(100000);
BENCHMARK(StdFind)->Arg(10000)->Arg(100000);

KESTLE_BENCHMARK_MAIN()
