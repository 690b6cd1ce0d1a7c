#include "foundation/memory/page_prefault.h"

#include <atomic>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Each slot packs a block's first whole system page (48 bits of address) with the count of whole
// system pages to touch (16 bits); 0 is empty.
constexpr int kSlots = 32;
constexpr unsigned kCountShift = 48;
constexpr uint64_t kMaxPages = (uint64_t{1} << (64 - kCountShift)) - 1;

constinit std::atomic<uint64_t> g_slots[kSlots] = {};
constinit std::atomic<void (*)()> g_queued{nullptr};

uintptr_t SystemPageBytes() {
    static const auto bytes = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

void TouchIn(uintptr_t first, uint64_t pages) {
#ifdef MADV_POPULATE_WRITE
    // Fails on kernels before 5.14: the pages then fault in on first use as before.
    madvise(reinterpret_cast<void*>(first), static_cast<size_t>(pages * SystemPageBytes()), MADV_POPULATE_WRITE);
#else
    (void)first;
    (void)pages;
#endif
}

// The whole system pages of a block: its first one and their count (0 for none).
struct WholePages {
    uintptr_t first;
    uint64_t count;
};
WholePages WholePagesOf(const void* block, size_t bytes) {
    const uintptr_t pageBytes = SystemPageBytes();
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (start + pageBytes - 1) & ~(pageBytes - 1);
    const uintptr_t end = (start + bytes) & ~(pageBytes - 1);
    return end <= first ? WholePages{first, 0} : WholePages{first, (end - first) / pageBytes};
}

} // namespace

void PagePrefault_TouchIn(const void* block, size_t bytes) {
    const WholePages whole = WholePagesOf(block, bytes);
    if (whole.count > 0) TouchIn(whole.first, whole.count);
}

bool PagePrefault_Queue(const void* block, size_t bytes) {
    const WholePages whole = WholePagesOf(block, bytes);
    if (whole.count == 0) return true; // no whole page: nothing to touch in
    const uintptr_t first = whole.first;
    uint64_t pages = whole.count;
    if (pages > kMaxPages) pages = kMaxPages;
    if ((first >> kCountShift) != 0) return false;
    uint64_t packed = first | (pages << kCountShift);
    for (std::atomic<uint64_t>& slot : g_slots) {
        uint64_t empty = 0;
        if (slot.load(std::memory_order_relaxed) == 0 &&
            slot.compare_exchange_strong(empty, packed, std::memory_order_release, std::memory_order_relaxed)) {
            if (void (*queued)() = g_queued.load(std::memory_order_acquire)) queued();
            return true;
        }
    }
    return false;
}

int32_t PagePrefault_Serve() {
    int32_t served = 0;
    for (std::atomic<uint64_t>& slot : g_slots) {
        if (slot.load(std::memory_order_relaxed) == 0) continue;
        uint64_t packed = slot.exchange(0, std::memory_order_acquire);
        if (packed == 0) continue;
        TouchIn(static_cast<uintptr_t>(packed & ((uint64_t{1} << kCountShift) - 1)), packed >> kCountShift);
        ++served;
    }
    return served;
}

int32_t PagePrefault_Waiting() {
    int32_t waiting = 0;
    for (const std::atomic<uint64_t>& slot : g_slots)
        if (slot.load(std::memory_order_relaxed) != 0) ++waiting;
    return waiting;
}

void PagePrefault_SetQueuedHook(void (*queued)()) { g_queued.store(queued, std::memory_order_release); }
