#include "foundation/memory/page_map.h"

#include <sys/mman.h>

#include <cstdlib>

void PageMap::Insert(uintptr_t first, uintptr_t last, uint32_t classIndex) {
    for (uintptr_t granule = first >> kGranuleShift; granule <= last >> kGranuleShift; ++granule) {
        uintptr_t address = granule << kGranuleShift;
        uintptr_t top = address >> kTopShift;
        if (top >= kTopEntries) return;
        Granule* leaf = m_top[top].load(std::memory_order_acquire);
        if (leaf == nullptr) {
            // A mapping of its own rather than the C heap's calloc: the heap keeps freed memory at
            // its top, so a leaf from there was cleared whole (768 KiB, every page touched) for the
            // few entries a run writes; a fresh mapping is zero and costs only the pages written.
            void* mapped = mmap(nullptr, kLeafBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED) std::abort(); // a page that could not be found again would be freed wrongly
            leaf = static_cast<Granule*>(mapped);
            m_top[top].store(leaf, std::memory_order_release);
        }
        Granule& entry = leaf[granule & kLeafMask];
        if (address <= first) {
            entry.starting.store(first | classIndex, std::memory_order_release);
        } else {
            entry.coveringLast.store(last, std::memory_order_relaxed);
            entry.covering.store(first | classIndex, std::memory_order_release);
        }
    }
}
