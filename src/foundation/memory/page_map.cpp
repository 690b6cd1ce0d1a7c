#include "foundation/memory/page_map.h"

#include <cstdlib>

void PageMap::Insert(uintptr_t first, uintptr_t last, uint32_t classIndex) {
    for (uintptr_t granule = first >> kGranuleShift; granule <= last >> kGranuleShift; ++granule) {
        uintptr_t address = granule << kGranuleShift;
        uintptr_t top = address >> kTopShift;
        if (top >= kTopEntries) return;
        Granule* leaf = m_top[top].load(std::memory_order_acquire);
        if (leaf == nullptr) {
            leaf = static_cast<Granule*>(std::calloc(kLeafMask + 1, sizeof(Granule)));
            if (leaf == nullptr) std::abort(); // a page that could not be found again would be freed wrongly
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
