// What a native library pays to fill engine structures through its table of engine routines: a
// library (the tests' interface test library) adding 10,000 real pairs to one ds_map through
// slot 48, beside a plain C++ loop making the same `CDS_Map::Add` calls under "DsMutex" with the
// same keys, in the same run (goal: at most 1.3x). Also slot 51's copy of a 1 MiB buffer beside a
// plain allocation and `memcpy` of the same bytes (a figure).

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_main.h"
#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/text/async_maps.h"
#include "foundation/memory/memory_manager.h"
#include "game/extension_interface.h"
#include "script/values/ref_string.h"

namespace {

constexpr int kPairs = 10000;
constexpr int32_t kCopyBytes = 1 << 20;

// Entry points looked up in the test library, null until Loaded has run. Numbers, map and buffer
// handles included, cross as doubles.
struct Library {
    double (*fillMap)(double, double) = nullptr;
    double (*copyOut)(double) = nullptr;
};

// Loads the library on the first call and returns the same entry points afterwards; a non-null
// fillMap marks it as loaded. The handle is not closed, so the function pointers stay valid for
// the rest of the program. A library that cannot be opened aborts the program.
const Library& Loaded() {
    static Library library;
    if (library.fillMap != nullptr) return library;
    void* handle = dlopen(KESTLE_INTERFACE_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "bench_native_ds: %s\n", dlerror());
        std::abort();
    }
    using Entry = void (*)(const CVKestleInterface*, unsigned long);
    CVKestleInterface table{};
    ExtensionInterface_Fill(&table);
    // The table is filled and handed over before either entry point is called, since the library
    // reaches the engine through it.
    reinterpret_cast<Entry>(dlsym(handle, "CVExtensionInitialise"))(&table, sizeof table);
    library.fillMap = reinterpret_cast<double (*)(double, double)>(dlsym(handle, "fill_map"));
    library.copyOut = reinterpret_cast<double (*)(double)>(dlsym(handle, "copy_out"));
    return library;
}

// Every iteration fills a new map, so no key is already present. Creating and destroying the map
// is timed here and in the plain loop alike.
void BM_LibraryFillsMapThroughSlot48(benchmark::State& state) {
    const Library& library = Loaded();
    double added = 0;
    for (auto _ : state) {
        const int32_t map = CreateDsMap(0);
        added = library.fillMap(map, kPairs);
        DS_DestroyMap(map);
    }
    // Checks the count from the last iteration only; a short count marks the run as failed instead
    // of reporting a time for less work.
    if (added != kPairs) state.SkipWithError("the library did not add every pair");
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_LibraryFillsMapThroughSlot48)->Unit(benchmark::kMicrosecond);

void BM_PlainLoopFillsMap(benchmark::State& state) {
    int added = 0;
    for (auto _ : state) {
        const int32_t map = CreateDsMap(0);
        // Reset for each map, so the check after the loop sees one map's count and not a running
        // total.
        added = 0;
        char key[32];
        for (int i = 0; i < kPairs; ++i) {
            std::snprintf(key, sizeof key, "k%d", i);
            // Taken anew for each pair instead of once around the loop, so 10,000 lock and unlock
            // pairs are part of the baseline. It covers building the key, finding the map by its
            // handle, adding, and resetting the key.
            DsMutexGuard lock;
            RValue keyValue;
            RValue_InitString(&keyValue, key);
            const RValue value = RValue_Number(i);
            if (DS_GetMap(map)->Add(&keyValue, &value)) ++added;
            RValue_SetUndefined(&keyValue);
        }
        DS_DestroyMap(map);
    }
    if (added != kPairs) state.SkipWithError("the loop did not add every pair");
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_PlainLoopFillsMap)->Unit(benchmark::kMicrosecond);

// Creates the 1 MiB buffer on first use and returns the same handle after that, so both copy
// benchmarks read the same bytes. -1 means not created yet.
int32_t FilledBuffer() {
    static int32_t buffer = -1;
    if (buffer >= 0) return buffer;
    buffer = Buffer_Create(kCopyBytes, 1, 1);
    IBuffer* held = Buffer_Get(buffer);
    // The pattern is i * 7 modulo 256: index 36 holds 252 and index 37 holds 3.
    for (int32_t i = 0; i < kCopyBytes; ++i) held->data[i] = static_cast<uint8_t>(i * 7);
    // The bytes were stored straight through the data pointer, so the used size is raised
    // separately to cover them.
    held->RaiseUsedSize(kCopyBytes);
    return buffer;
}

void BM_LibraryCopiesBufferOutThroughSlot51(benchmark::State& state) {
    const Library& library = Loaded();
    const int32_t buffer = FilledBuffer();
    double size = 0;
    for (auto _ : state) size = library.copyOut(buffer);
    if (size != kCopyBytes) state.SkipWithError("the copy is not the whole buffer");
    state.SetBytesProcessed(state.iterations() * kCopyBytes);
}
BENCHMARK(BM_LibraryCopiesBufferOutThroughSlot51)->Unit(benchmark::kMicrosecond);

// The data pointer is fetched once, outside the timed loop, leaving the allocation, copy and free
// to be measured.
void BM_PlainMemcpyOfTheSameBytes(benchmark::State& state) {
    const uint8_t* bytes = Buffer_Get(FilledBuffer())->data;
    for (auto _ : state) {
        void* block = MemoryManager_Alloc(kCopyBytes, __FILE__, __LINE__, false);
        std::memcpy(block, bytes, kCopyBytes);
        // Makes the block count as used; otherwise the compiler could drop a copy that nothing
        // reads before the free.
        benchmark::DoNotOptimize(block);
        MemoryManager_Free(block);
    }
    state.SetBytesProcessed(state.iterations() * kCopyBytes);
}
BENCHMARK(BM_PlainMemcpyOfTheSameBytes)->Unit(benchmark::kMicrosecond);

} // namespace

KESTLE_BENCHMARK_MAIN()
