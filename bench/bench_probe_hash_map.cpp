// CProbeHashMap against std::unordered_map holding the same keys: inserting into a map sized so
// that it ends at a given load without growing, and finding present and absent keys at that load.
// The argument is the load in percent (30 to 60, the map grows past 60); the table has 65,536
// slots. Integer keys use IntKeyHash, text keys StringKeyHash (std::hash<std::string_view> for the
// standard map).
#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench_main.h"
#include "foundation/containers/probe_hash_map.h"
#include "foundation/memory/memory_manager.h"

namespace {

// Every benchmark here takes its load from the argument, turns it into an entry count with
// EntriesAt, and builds the same deterministic keys for both map types, so that paired rows differ
// only in the container. The insert runs build and destroy a whole map in each iteration and count
// every entry as an item. The find runs fill one map before timing starts, then do a single lookup
// per iteration, cycling through the keys in insertion order. Key generation stays outside the
// timed loops.
constexpr int32_t kSlots = 1 << 16;

using IntMap = CProbeHashMap<int32_t, int32_t, IntKeyTraits>;

// The division truncates, which keeps the count at or below the asked load: 60 percent of 65,536
// is 39,321.6 and gives 39,321, so the top load does not cross the growth limit. The argument is
// 64-bit, so the product cannot overflow.
int32_t EntriesAt(const benchmark::State& state) { return static_cast<int32_t>(kSlots * state.range(0) / 100); }

// Distinct random keys: the first `count` are stored, the next `count` are absent.
std::vector<int32_t> Keys(int32_t count) {
    // The fixed seed gives every run and both map types the same key sequence.
    std::mt19937 random(42);
    std::vector<int32_t> keys;
    std::unordered_set<int32_t> seen;
    while (keys.size() < static_cast<size_t>(count) * 2) {
        auto key = static_cast<int32_t>(random());
        // Repeats are dropped. A duplicate across the two halves would turn a miss into a hit, and
        // one within the first half would leave the map with fewer than `count` entries.
        if (seen.insert(key).second) keys.push_back(key);
    }
    return keys;
}

std::vector<std::string> Names(int32_t count) {
    std::vector<std::string> names;
    // The product stays within int32_t: at 60 percent the last index is 78,641, which gives
    // 622,758,079. Without overflow, distinct indices give distinct names.
    for (int32_t i = 0; i < count * 2; ++i) names.push_back("variable_name_" + std::to_string(i * 7919));
    return names;
}

void ProbeInsert(benchmark::State& state) {
    MemoryManager_EnablePools();
    int32_t count = EntriesAt(state);
    std::vector<int32_t> keys = Keys(count);
    for (auto _ : state) {
        // The map is made inside the timed loop, so its construction and destruction are part of
        // the time shared out over `count` insertions.
        IntMap map(kSlots);
        for (int32_t i = 0; i < count; ++i) map.Insert(keys[i], i);
        benchmark::DoNotOptimize(map.Count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}

void StdInsert(benchmark::State& state) {
    MemoryManager_EnablePools();
    int32_t count = EntriesAt(state);
    std::vector<int32_t> keys = Keys(count);
    for (auto _ : state) {
        std::unordered_map<int32_t, int32_t> map;
        // Reserving for `count` elements rules out a rehash during the insertions, but the library
        // picks the bucket count, so the load here need not equal the argument.
        map.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) map.emplace(keys[i], i);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}

// `absent` 0 looks up stored keys, 1 keys that are not there.
template <int absent>
void ProbeFind(benchmark::State& state) {
    MemoryManager_EnablePools();
    int32_t count = EntriesAt(state);
    std::vector<int32_t> keys = Keys(count);
    IntMap map(kSlots);
    for (int32_t i = 0; i < count; ++i) map.Insert(keys[i], i);
    // Keys holds two runs of `count` keys. At 30 percent, `absent` 0 starts at index 0 and 1
    // starts at index 19,660, the first key never inserted.
    const int32_t* probe = keys.data() + absent * count;
    int32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.Find(probe[i]));
        // Wrapping by comparison keeps an integer division out of the timed loop.
        if (++i == count) i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

template <int absent>
void StdFind(benchmark::State& state) {
    MemoryManager_EnablePools();
    int32_t count = EntriesAt(state);
    std::vector<int32_t> keys = Keys(count);
    std::unordered_map<int32_t, int32_t> map;
    map.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) map.emplace(keys[i], i);
    const int32_t* probe = keys.data() + absent * count;
    int32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(probe[i]));
        if (++i == count) i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void ProbeFindName(benchmark::State& state) {
    MemoryManager_EnablePools();
    int32_t count = EntriesAt(state);
    std::vector<std::string> names = Names(count);
    NameMap map(kSlots);
    for (int32_t i = 0; i < count; ++i) NameMap_Insert(&map, names[i].c_str(), i);
    int32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.Find(names[i].c_str()));
        if (++i == count) i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void StdFindName(benchmark::State& state) {
    MemoryManager_EnablePools();
    int32_t count = EntriesAt(state);
    std::vector<std::string> names = Names(count);
    // The keys are views into `names`, which therefore must outlive the map and not change while
    // it is in use; declaring it first makes it the later one destroyed.
    std::unordered_map<std::string_view, int32_t> map;
    map.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) map.emplace(names[i], i);
    int32_t i = 0;
    for (auto _ : state) {
        // The engine's callers hold NUL-terminated texts, so the standard map measures from one too.
        benchmark::DoNotOptimize(map.find(std::string_view(names[i].c_str())));
        if (++i == count) i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void Loads(benchmark::internal::Benchmark* bench) {
    // Each value becomes `state.range(0)` of a separate run. A load above 60 would make the probe
    // map grow during filling, so the run would no longer measure the load it is labelled with.
    for (int load : {30, 40, 50, 60}) bench->Arg(load);
}

BENCHMARK(ProbeInsert)->Name("insert/probe_hash_map")->Apply(Loads);
BENCHMARK(StdInsert)->Name("insert/unordered_map")->Apply(Loads);
BENCHMARK(ProbeFind<0>)->Name("find_hit/probe_hash_map")->Apply(Loads);
BENCHMARK(StdFind<0>)->Name("find_hit/unordered_map")->Apply(Loads);
BENCHMARK(ProbeFind<1>)->Name("find_miss/probe_hash_map")->Apply(Loads);
BENCHMARK(StdFind<1>)->Name("find_miss/unordered_map")->Apply(Loads);
BENCHMARK(ProbeFindName)->Name("find_name/probe_hash_map")->Apply(Loads);
BENCHMARK(StdFindName)->Name("find_name/unordered_map")->Apply(Loads);

} // namespace

KESTLE_BENCHMARK_MAIN()
