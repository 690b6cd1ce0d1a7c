// Member lookup: PropertyMap::Find against std::unordered_map<int32_t, RValue*> holding the same
// members, for objects of 4, 16 and 64 members. Member ids are user variable ids (100000 and up)
// spread as a game's names are; every lookup finds its member. `ObjectGetSlot` is the same lookup
// through an object, as member reads make it. One item is one lookup.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "script/gc/object_creation.h"
#include "script/gc/property_map.h"
#include "script/gc/value_slot_pool.h"

namespace {

std::vector<int32_t> MemberIds(int64_t count) {
    std::vector<int32_t> ids;
    for (int64_t i = 0; i < count; ++i) ids.push_back(static_cast<int32_t>(100000 + i * 37));
    return ids;
}

// Lookups in an order unrelated to insertion.
std::vector<int32_t> LookupOrder(const std::vector<int32_t>& ids) {
    std::vector<int32_t> order;
    for (size_t i = 0; i < 1024; ++i) order.push_back(ids[(i * 7 + i / ids.size()) % ids.size()]);
    return order;
}

void ProbeFind(benchmark::State& state) {
    MemoryManager_EnablePools();
    std::vector<int32_t> ids = MemberIds(state.range(0));
    PropertyMap map(PROPERTY_MAP_INITIAL_SIZE);
    for (int32_t id : ids) map.Insert(id, RValueSlot_Alloc());
    std::vector<int32_t> order = LookupOrder(ids);
    for (auto _ : state)
        for (int32_t id : order) benchmark::DoNotOptimize(map.Find(id)->value);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(order.size()));
}

void StdFind(benchmark::State& state) {
    MemoryManager_EnablePools();
    std::vector<int32_t> ids = MemberIds(state.range(0));
    std::unordered_map<int32_t, RValue*> map;
    for (int32_t id : ids) map.emplace(id, RValueSlot_Alloc());
    std::vector<int32_t> order = LookupOrder(ids);
    for (auto _ : state)
        for (int32_t id : order) benchmark::DoNotOptimize(map.find(id)->second);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(order.size()));
}

void ObjectGetSlot(benchmark::State& state) {
    MemoryManager_EnablePools();
    std::vector<int32_t> ids = MemberIds(state.range(0));
    CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    for (int32_t id : ids) object->GetSlot(id);
    std::vector<int32_t> order = LookupOrder(ids);
    for (auto _ : state)
        for (int32_t id : order) benchmark::DoNotOptimize(object->GetSlot(id));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(order.size()));
}

} // namespace

BENCHMARK(ProbeFind)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(StdFind)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(ObjectGetSlot)->Arg(4)->Arg(16)->Arg(64);

KESTLE_BENCHMARK_MAIN()
