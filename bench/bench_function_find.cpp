// Finding built-in functions by name, as the package loader does for every function name of a
// game. The table holds 2,450 names (the engine's own count); half the lookups find a name, half
// miss. Beside it, the plain walk over the records comparing names, which the index replaces.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "script/builtins/builtin_functions.h"

namespace {

constexpr int kNames = 2450;

void Nothing(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {}

std::vector<std::string> Fill() {
    MemoryManager_EnablePools();
    Function_FreeTable();
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i) {
        std::string name = "family_" + std::to_string(i % 40) + "_function_" + std::to_string(i);
        Function_Add(name.c_str(), Nothing, -1);
        names.push_back(name);
    }
    std::vector<std::string> lookups;
    for (int i = 0; i < 256; ++i) {
        lookups.push_back(names[(i * 997) % kNames]);
        lookups.push_back("missing_" + names[(i * 991) % kNames]);
    }
    return lookups;
}

void BM_Function_Find(benchmark::State& state) {
    std::vector<std::string> lookups = Fill();
    for (auto _ : state)
        for (const std::string& name : lookups) {
            int32_t index;
            benchmark::DoNotOptimize(Function_Find(name.c_str(), &index));
            benchmark::DoNotOptimize(index);
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lookups.size()));
}

void BM_LinearWalk(benchmark::State& state) {
    std::vector<std::string> lookups = Fill();
    for (auto _ : state)
        for (const std::string& name : lookups) {
            int32_t found = -1;
            for (int32_t i = 0; i < Function_GetCount(); ++i)
                if (std::strcmp(Function_GetRecord(i)->name, name.c_str()) == 0) {
                    found = i;
                    break;
                }
            benchmark::DoNotOptimize(found);
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lookups.size()));
}

BENCHMARK(BM_Function_Find);
BENCHMARK(BM_LinearWalk);

} // namespace

KESTLE_BENCHMARK_MAIN()
