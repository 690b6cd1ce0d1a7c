#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Tells a pointer's size-class page and class without a lock. The address space is cut into
// 128 KB granules; a two-level table gives each granule the page that starts inside it and the
// page that covers its start. Every page block is longer than a granule, so no granule holds two
// page starts, and the two entries answer every address. Entries are only ever added (pages live
// until the process ends), under the memory manager's lock; readers need none.
struct PageMapHit {
    const uint8_t* page; // null when the pointer is in no page
    uint32_t classIndex;
};

class PageMap {
public:
    constexpr PageMap() = default;

    void Insert(uintptr_t first, uintptr_t last, uint32_t classIndex);

    // The page whose bytes after its first one hold the pointer.
    PageMapHit Find(const void* pointer) const {
        auto address = reinterpret_cast<uintptr_t>(pointer);
        uintptr_t top = address >> kTopShift;
        if (top >= kTopEntries) return {nullptr, 0};
        const Granule* leaf = m_top[top].load(std::memory_order_acquire);
        if (leaf == nullptr) return {nullptr, 0};
        const Granule& entry = leaf[(address >> kGranuleShift) & kLeafMask];
        uintptr_t starting = entry.starting.load(std::memory_order_acquire);
        if (starting != 0 && address > (starting & ~kClassMask)) return Hit(starting);
        uintptr_t covering = entry.covering.load(std::memory_order_acquire);
        if (covering != 0 && address <= entry.coveringLast.load(std::memory_order_relaxed)) return Hit(covering);
        return {nullptr, 0};
    }

private:
    static constexpr unsigned kGranuleShift = 17;
    static constexpr unsigned kLeafBits = 15; // granules per leaf: 4 GB of address space
    static constexpr uintptr_t kLeafMask = (uintptr_t{1} << kLeafBits) - 1;
    static constexpr unsigned kTopShift = kGranuleShift + kLeafBits;
    static constexpr uintptr_t kTopEntries = uintptr_t{1} << (48 - kTopShift);
    // Page starts are 16-byte aligned, so the class index rides in the low bits of an entry.
    static constexpr uintptr_t kClassMask = 15;

    struct Granule {
        std::atomic<uintptr_t> starting; // start | class of the page that starts in the granule
        std::atomic<uintptr_t> covering; // start | class of the page that covers the granule's start
        std::atomic<uintptr_t> coveringLast;
    };

    static PageMapHit Hit(uintptr_t entry) {
        return {reinterpret_cast<const uint8_t*>(entry & ~kClassMask), static_cast<uint32_t>(entry & kClassMask)};
    }

    static constexpr size_t kLeafBytes = (kLeafMask + 1) * sizeof(Granule);

    // Leaves are mappings of their own, zero until written; their untouched parts cost nothing.
    std::atomic<Granule*> m_top[kTopEntries] = {};
};
