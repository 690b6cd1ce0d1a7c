// ds_map against std::unordered_map<std::string, double> with the same string keys: adding every
// key to an empty map, finding every key, and walking every entry. The argument is the number of
// keys. A ds_map keeps its 256 buckets whatever it holds (the bucket order is what scripts
// iterate), so its chains grow with the count, where the standard map rehashes.
#include <benchmark/benchmark.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_main.h"
#include "data/ds/containers/ds_map.h"
#include "foundation/memory/memory_manager.h"
#include "script/values/ref_string.h"

namespace {

// Builds the key list both sides share: the same count gives the same names in the same order, so
// each ds_map run and its standard twin work on equal text. The step of 7919 keeps the names
// distinct: i = 0, 1, 2 give async_field_0, async_field_7919, async_field_15838.
std::vector<std::string> Names(int64_t count) {
    std::vector<std::string> names;
    for (int64_t i = 0; i < count; ++i) names.push_back("async_field_" + std::to_string(i * 7919));
    return names;
}

// The keys as script strings, the way a built-in receives them.
struct ScriptKeys {
    explicit ScriptKeys(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            RValue key;
            RValue_InitString(&key, name.c_str());
            keys.push_back(key);
        }
    }
    // Each key made by RValue_InitString is released here. The benchmarks declare their ScriptKeys
    // before the map, so the map is destroyed first, while the keys still exist.
    ~ScriptKeys() {
        for (RValue& key : keys) RValue_SetUndefined(&key);
    }
    std::vector<RValue> keys;
};

// Every key added with its position as the value.
void Fill(CDS_Map* map, const ScriptKeys& keys) {
    for (size_t i = 0; i < keys.keys.size(); ++i) {
        RValue value = RValue_Number(static_cast<double>(i));
        map->Add(&keys.keys[i], &value);
    }
}

// The names are distinct, so emplace inserts on every call; for a name already present it would
// keep the old value. The key string is copied into the map.
void Fill(std::unordered_map<std::string, double>* map, const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i) map->emplace(names[i], static_cast<double>(i));
}

void DsMapAdd(benchmark::State& state) {
    MemoryManager_EnablePools();
    ScriptKeys keys(Names(state.range(0)));
    for (auto _ : state) {
        // The map lives inside the timed loop, so an iteration pays for construction, all the adds
        // and destruction; the keys are made once, outside the timing.
        CDS_Map map;
        Fill(&map, keys);
        benchmark::DoNotOptimize(map.Size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdAdd(benchmark::State& state) {
    MemoryManager_EnablePools();
    std::vector<std::string> names = Names(state.range(0));
    for (auto _ : state) {
        // Nothing is reserved, so the rehashes on the way to the full count are part of the
        // measured time.
        std::unordered_map<std::string, double> map;
        Fill(&map, names);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void DsMapFind(benchmark::State& state) {
    MemoryManager_EnablePools();
    ScriptKeys keys(Names(state.range(0)));
    CDS_Map map;
    Fill(&map, keys);
    for (auto _ : state) {
        double sum = 0;
        // The result is dereferenced unchecked, which relies on Fill having added these same keys.
        // With 16 keys the values 0 to 15 sum to 120.
        for (const RValue& key : keys.keys) sum += map.Find(&key)->value.real;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdFind(benchmark::State& state) {
    MemoryManager_EnablePools();
    std::vector<std::string> names = Names(state.range(0));
    std::unordered_map<std::string, double> map;
    Fill(&map, names);
    for (auto _ : state) {
        double sum = 0;
        // A missing name would give end(), which must not be dereferenced; the map was filled from
        // this same list.
        for (const std::string& name : names) sum += map.find(name)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void DsMapIterate(benchmark::State& state) {
    MemoryManager_EnablePools();
    ScriptKeys keys(Names(state.range(0)));
    CDS_Map map;
    Fill(&map, keys);
    for (auto _ : state) {
        double sum = 0;
        // The sum doesn't depend on the visiting order: the values are whole numbers small enough
        // for a double to add exactly, so both maps reach the same total.
        for (auto* e = map.FirstElement(); e != nullptr; e = map.NextElement(e)) sum += e->value->value.real;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdIterate(benchmark::State& state) {
    MemoryManager_EnablePools();
    std::vector<std::string> names = Names(state.range(0));
    std::unordered_map<std::string, double> map;
    Fill(&map, names);
    for (auto _ : state) {
        double sum = 0;
        for (const auto& entry : map) sum += entry.second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// Over 256 buckets these counts average 1/16, 1 and 16 entries a bucket, so the last one shows the
// cost of long chains.
BENCHMARK(DsMapAdd)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(StdAdd)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(DsMapFind)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(StdFind)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(DsMapIterate)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(StdIterate)->Arg(16)->Arg(256)->Arg(4096);

KESTLE_BENCHMARK_MAIN()
