// Small-block allocation and free through the memory manager against the C heap, both driven the
// same way: a window of live blocks of mixed small sizes, one allocation and one free per step.
#include <benchmark/benchmark.h>
#include <cstdlib>

#include "bench_main.h"
#include "foundation/memory/memory_manager.h"

namespace {

constexpr int kWindow = 256;

struct ManagerHeap {
    static void* Alloc(size_t size) { return MemoryManager_Alloc(size, __FILE__, __LINE__, false); }
    static void Free(void* p) { MemoryManager_Free(p); }
};

struct CHeap {
    static void* Alloc(size_t size) { return std::malloc(size); }
    static void Free(void* p) { std::free(p); }
};

template <typename Heap>
void SmallBlocks(benchmark::State& state) {
    if (state.thread_index() == 0) MemoryManager_EnablePools();
    void* live[kWindow] = {};
    size_t step = 0;
    for (auto _ : state) {
        size_t slot = step % kWindow;
        Heap::Free(live[slot]);
        live[slot] = Heap::Alloc(8 + (step * 24) % 248);
        benchmark::DoNotOptimize(live[slot]);
        ++step;
    }
    for (void* p : live) Heap::Free(p);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(SmallBlocks<ManagerHeap>)->Name("alloc_free/memory_manager")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(SmallBlocks<CHeap>)->Name("alloc_free/glibc_malloc")->Threads(1)->Threads(4)->UseRealTime();

} // namespace

KESTLE_BENCHMARK_MAIN()
