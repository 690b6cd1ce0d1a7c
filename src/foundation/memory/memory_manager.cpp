#include "foundation/memory/memory_manager.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <limits>
#include <malloc.h>
#include <new>
#include <pthread.h>

#include "foundation/memory/memory_manager_internal.h"
#include "foundation/memory/memory_pool.h"
#include "foundation/memory/page_map.h"
#include "foundation/memory/page_prefault.h"
#include "foundation/memory/page_table.h"
#include "foundation/run/foundation_hooks.h"
#include "foundation/run/mutex.h"
#include "foundation/text/console.h"

namespace {

// Large-block header, 32 bytes in front of the caller's pointer:
//   -32  8 bytes  the block's full 64-bit size (so that sizes of 2 GiB and more stay exact)
//   -24  4 bytes  the size as a signed 32-bit field, capped at its largest value
//   -20  4 bytes  0xDEADC0DE
//   -16  4 bytes  0xBAADB00B
//   -12 12 bytes  not written
constexpr size_t kHeaderBytes = 32;
constexpr int kHeapTrimThreshold = 64 << 20;
constexpr int kHeapMappedBlock = 4 << 20;
constexpr uint32_t kLargeMarkerA = 0xDEADC0DE;
constexpr uint32_t kLargeMarkerB = 0xBAADB00B;
// Aligned blocks that moved off their block's start carry, just below the aligned address, this
// marker at -8 and at -4 the distance back to the block's start with bit 31 set.
constexpr uint32_t kAlignedMarker = 0x1234ABCD;
constexpr uint32_t kAlignedBit = 0x80000000u;

uint32_t Word(const void* pointer, ptrdiff_t offset) {
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(pointer) + offset, sizeof value);
    return value;
}

void SetWord(void* pointer, ptrdiff_t offset, uint32_t value) {
    std::memcpy(static_cast<uint8_t*>(pointer) + offset, &value, sizeof value);
}

bool IsLargeBlock(const void* pointer) {
    return Word(pointer, -20) == kLargeMarkerA && Word(pointer, -16) == kLargeMarkerB;
}

size_t LargeBlockSize(const void* pointer) {
    uint64_t size;
    std::memcpy(&size, static_cast<const uint8_t*>(pointer) - 32, sizeof size);
    return static_cast<size_t>(size);
}

// The large block under an aligned address, or null when the pointer is not an aligned block.
void* AlignedUnderlying(const void* pointer) {
    uint32_t distance = Word(pointer, -4);
    if ((distance & kAlignedBit) == 0 || Word(pointer, -8) != kAlignedMarker) return nullptr;
    auto* base = const_cast<uint8_t*>(static_cast<const uint8_t*>(pointer)) - (distance & ~kAlignedBit);
    return IsLargeBlock(base) ? base : nullptr;
}

Mutex* g_lock = nullptr;
bool g_poolsEnabled = false;
bool g_poolsInitialised = false;
int32_t g_corruption = 0;
OutOfMemoryHandler g_outOfMemory = nullptr;
int64_t g_largeBytes = 0;
int32_t g_largeCount = 0;
// Large blocks freed that had mappings of their own, kept whole for the next request of their size
// (a script making the same big array round after round, or growing one the same way, would
// otherwise have the system map it, fault its pages in and unmap it each time): the newest last, at
// most kKeptBlocks of them and kKeptBytes in all, the oldest going back to the system first. Never
// in sanitizer builds, where every block is the C heap's.
constexpr int kKeptBlocks = 8;
constexpr size_t kKeptBytes = size_t{64} << 20;
void* g_kept[kKeptBlocks] = {};
int g_keptCount = 0;
size_t g_keptTotal = 0;
PageTable g_pageTable;
constinit PageMap g_pageMap;
const char* g_validateLabel = nullptr;
CBucketPool* g_countedPools[4] = {};

constinit CBucket<8, 131072, 1> g_pool8;
constinit CBucket<16, 262144, 1> g_pool16;
constinit CBucket<32, 262144, 1> g_pool32;
constinit CBucket<64, 524288, 1> g_pool64;
constinit CBucket<128, 524288, 1> g_pool128;
constinit CBucket<256, 1048576, 1> g_pool256;
constinit CBucket<512, 2097152, 1> g_pool512;
constinit CBucket<16384, 262144, 1> g_pool16384;
CBucketPool* const g_classes[8] = {&g_pool8,   &g_pool16,  &g_pool32,  &g_pool64,
                                   &g_pool128, &g_pool256, &g_pool512, &g_pool16384};

Mutex* Lock() { return Mutex_GetLazy(&g_lock, "MemoryManagerMutex"); }

struct ManagerLock {
    ManagerLock() { Mutex_Lock(Lock()); }
    ~ManagerLock() { Mutex_Unlock(g_lock); }
};

constexpr int kClassCount = 8;
constexpr uint32_t kClassBytes[kClassCount] = {8, 16, 32, 64, 128, 256, 512, 16384};

// The class of a pooled size, or -1.
int ClassIndex(size_t size) {
    if (size - 1 < 512) return std::max(0, static_cast<int>(std::bit_width(size - 1)) - 3);
    return size == 16384 ? 7 : -1;
}

int ClassIndexOfElement(uint32_t elementBytes) {
    return elementBytes == 16384 ? 7 : std::countr_zero(elementBytes) - 3;
}

void*& NextFreeBlock(void* element) { return *static_cast<void**>(element); }

// Per-thread caches in front of the shared pools. Each thread keeps, per class, a short chain of
// free elements that it allocates from and frees to without the lock; an empty chain takes a
// batch, and a full one passes half of itself on to the class's return list. The return lists
// take and give whole chains lock-free, any thread pushing and a thread whose chain ran dry
// taking: so blocks freed on another thread (the collector thread frees what the main thread
// made) come back to the allocating side without either of them taking the lock. The figures stay
// true: an element in a cache or on a return list is free, and every cache is registered, so
// asking sums them under the lock.
constexpr int32_t kCacheLimit[kClassCount] = {512, 512, 256, 256, 128, 64, 32, 4};

struct CacheBin {
    void* head;
    std::atomic<int32_t> count; // written by the owner only; read by the figures
    int32_t limit;              // 0 until the cache is set up and again once its thread ends
};

enum : uint8_t { kCacheUnused, kCacheLive, kCacheGone };

struct ThreadCache {
    CacheBin bins[kClassCount];
    ThreadCache* next; // the registry, under the lock
    uint8_t state;
};

constinit thread_local ThreadCache t_cache = {};
ThreadCache* g_caches = nullptr;
pthread_key_t g_cacheKey;
bool g_cacheKeyMade = false;

// A return list holds whole chains, each in one slot with its length (a chain head fits in 48
// bits); a push that finds every slot taken gives its chain to the shared pool instead.
constexpr int kReturnSlots = 32;
constexpr unsigned kLengthShift = 48;

struct alignas(64) ReturnList {
    std::atomic<uint64_t> slots[kReturnSlots];
    std::atomic<int32_t> count;
};
constinit ReturnList g_returned[kClassCount] = {};

// The chain ends in null and holds `count` elements.
bool PushReturned(int c, void* chain, int32_t count) {
    auto head = reinterpret_cast<uint64_t>(chain);
    if ((head >> kLengthShift) != 0 || count >= (1 << 16)) return false;
    uint64_t packed = head | (static_cast<uint64_t>(count) << kLengthShift);
    ReturnList& list = g_returned[c];
    list.count.fetch_add(count, std::memory_order_relaxed);
    for (std::atomic<uint64_t>& slot : list.slots) {
        uint64_t empty = 0;
        if (slot.load(std::memory_order_relaxed) == 0 &&
            slot.compare_exchange_strong(empty, packed, std::memory_order_release, std::memory_order_relaxed))
            return true;
    }
    list.count.fetch_sub(count, std::memory_order_relaxed);
    return false;
}

// One chain off a class's return list, with its length; null when the list is empty.
void* TakeReturned(int c, int32_t* count) {
    ReturnList& list = g_returned[c];
    for (std::atomic<uint64_t>& slot : list.slots) {
        if (slot.load(std::memory_order_relaxed) == 0) continue;
        uint64_t packed = slot.exchange(0, std::memory_order_acquire);
        if (packed == 0) continue;
        *count = static_cast<int32_t>(packed >> kLengthShift);
        list.count.fetch_sub(*count, std::memory_order_relaxed);
        return reinterpret_cast<void*>(packed & ((uint64_t{1} << kLengthShift) - 1));
    }
    return nullptr;
}

// A chain that no return list took goes back to the shared pool.
void ReturnChain(int c, void* chain, int32_t count) {
    if (PushReturned(c, chain, count)) return;
    ManagerLock lock;
    g_classes[c]->GiveChain(chain, count);
}

// Elements of class c held free outside the shared pool. Inside the lock.
int32_t CachedCount(int c) {
    int32_t n = g_returned[c].count.load(std::memory_order_relaxed);
    for (ThreadCache* cache = g_caches; cache != nullptr; cache = cache->next)
        n += cache->bins[c].count.load(std::memory_order_relaxed);
    return n;
}

// At thread end the cache goes back to the shared pools; frees that come later still (other
// thread-end routines) take the return lists.
void RetireCache(void* /*unused*/) {
    ThreadCache& cache = t_cache;
    ManagerLock lock;
    for (int c = 0; c < kClassCount; ++c) {
        CacheBin& bin = cache.bins[c];
        g_classes[c]->GiveChain(bin.head, bin.count.load(std::memory_order_relaxed));
        bin.head = nullptr;
        bin.count.store(0, std::memory_order_relaxed);
        bin.limit = 0;
    }
    for (ThreadCache** link = &g_caches; *link != nullptr; link = &(*link)->next) {
        if (*link == &cache) {
            *link = cache.next;
            break;
        }
    }
    cache.state = kCacheGone;
}

// Inside the lock: whether the pools are on, setting them up the first time.
bool PoolsReady() {
    if (!g_poolsInitialised) {
        if (!g_poolsEnabled) return false;
        g_pageTable.Init(16);
        for (CBucketPool* pool : g_classes) pool->Reset();
        g_poolsInitialised = true;
    }
    return true;
}

// Inside the lock: the running thread's cache joins the registry.
void SetUpCache() {
    ThreadCache& cache = t_cache;
    if (cache.state != kCacheUnused || !g_poolsInitialised) return;
    if (!g_cacheKeyMade) {
        if (pthread_key_create(&g_cacheKey, RetireCache) != 0) return;
        g_cacheKeyMade = true;
    }
    pthread_setspecific(g_cacheKey, &cache);
    for (int c = 0; c < kClassCount; ++c) cache.bins[c].limit = kCacheLimit[c];
    cache.next = g_caches;
    g_caches = &cache;
    cache.state = kCacheLive;
}

void* HandOut(void* element, int c, bool zeroFill) {
    if (zeroFill) {
        std::memset(element, 0, kClassBytes[c]);
    } else {
        std::memset(element, 0x78, sizeof(void*)); // the free-list link is not the caller's business
    }
    return element;
}

void* PopCached(CacheBin& bin, int c, bool zeroFill) {
    void* element = bin.head;
    bin.head = NextFreeBlock(element);
    bin.count.store(bin.count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    return HandOut(element, c, zeroFill);
}

// The cache of class c ran dry: the return list, else a batch from the shared pool.
[[gnu::noinline]] void* RefillAndTake(int c, bool zeroFill) {
    ThreadCache& cache = t_cache;
    CacheBin& bin = cache.bins[c];
    if (cache.state == kCacheLive) {
        int32_t n = 0;
        if (void* chain = TakeReturned(c, &n)) {
            bin.head = chain;
            bin.count.store(n, std::memory_order_relaxed);
            return PopCached(bin, c, zeroFill);
        }
    }
    ManagerLock lock;
    if (!PoolsReady()) return nullptr;
    if (cache.state == kCacheUnused) SetUpCache();
    if (cache.state != kCacheLive) return g_classes[c]->Alloc(zeroFill);
    void* chain = nullptr;
    int32_t n = g_classes[c]->TakeChain(std::max(1, bin.limit / 2), &chain);
    if (n == 0) return nullptr;
    bin.head = chain;
    bin.count.store(n, std::memory_order_relaxed);
    return PopCached(bin, c, zeroFill);
}

// A pool element for the size, or null (not a pooled size, the pools are off, no page to be had).
inline void* PoolTake(size_t size, bool zeroFill) {
    int c = ClassIndex(size);
    if (c < 0) return nullptr;
    CacheBin& bin = t_cache.bins[c];
    if (bin.head != nullptr) return PopCached(bin, c, zeroFill);
    return RefillAndTake(c, zeroFill);
}

// The cache of class c is full, not set up yet, or its thread is ending.
[[gnu::noinline]] void FreeSlow(void* element, int c) {
    ThreadCache& cache = t_cache;
    if (cache.state == kCacheUnused) {
        ManagerLock lock;
        SetUpCache();
    }
    if (cache.state != kCacheLive) {
        NextFreeBlock(element) = nullptr;
        ReturnChain(c, element, 1);
        return;
    }
    CacheBin& bin = cache.bins[c];
    int32_t count = bin.count.load(std::memory_order_relaxed);
    if (count >= bin.limit) {
        // The chain keeps half its limit; the rest, from its head, goes to the return list.
        int32_t moved = std::max(1, count - bin.limit / 2);
        void* first = bin.head;
        void* last = first;
        for (int32_t i = 1; i < moved; ++i) last = NextFreeBlock(last);
        bin.head = NextFreeBlock(last);
        NextFreeBlock(last) = nullptr;
        count -= moved;
        bin.count.store(count, std::memory_order_relaxed);
        ReturnChain(c, first, moved);
    }
    NextFreeBlock(element) = bin.head;
    bin.head = element;
    bin.count.store(count + 1, std::memory_order_relaxed);
}

inline void PoolGive(void* element, int c) {
    CacheBin& bin = t_cache.bins[c];
    int32_t count = bin.count.load(std::memory_order_relaxed);
    if (count < bin.limit) {
        NextFreeBlock(element) = bin.head;
        bin.head = element;
        bin.count.store(count + 1, std::memory_order_relaxed);
        return;
    }
    FreeSlow(element, c);
}

// Inside the lock: a kept block of exactly that size, taken off the list; null when none.
void* TakeKept(size_t size) {
    for (int i = g_keptCount - 1; i >= 0; --i) {
        void* kept = g_kept[i];
        if (LargeBlockSize(kept) != size) continue;
        for (int j = i; j + 1 < g_keptCount; ++j) g_kept[j] = g_kept[j + 1];
        --g_keptCount;
        g_keptTotal -= size;
        return kept;
    }
    return nullptr;
}

// Whether a block of that size is one the C heap maps on its own and, once freed, is kept
// (LargeFree).
bool KeptSize(size_t size) {
    return g_poolsEnabled && size >= static_cast<size_t>(kHeapMappedBlock) && size <= static_cast<size_t>(kHeapTrimThreshold);
}

// Inside the lock. With `zeroFill` the block reads zeros: a kept block is cleared, and a new one is
// taken cleared from the C heap, which hands out fresh pages (those it maps) without writing them.
// A fresh mapping of the sizes that are kept is touched in at once: its pages read as the shared
// zero page until written, and an array's element write reads the element it replaces first, so
// each page would fault twice (mapped for the read, copied for the write) where a write alone
// faults once; touched in, the block faults none, and it stays in use for reuse once freed.
void* LargeAlloc(size_t size, bool zeroFill) {
    if (size > std::numeric_limits<size_t>::max() - kHeaderBytes) return nullptr;
    if (void* kept = TakeKept(size)) {
        if (zeroFill) std::memset(kept, 0, size);
        g_largeBytes += static_cast<int64_t>(size);
        ++g_largeCount;
        return kept;
    }
    auto* block = static_cast<uint8_t*>(zeroFill ? std::calloc(1, size + kHeaderBytes) : std::malloc(size + kHeaderBytes));
    if (block == nullptr) return nullptr;
    if (zeroFill && KeptSize(size)) PagePrefault_TouchIn(block + kHeaderBytes, size);
    uint64_t fullSize = size;
    auto capped = static_cast<uint32_t>(std::min<uint64_t>(fullSize, 0x7FFFFFFF));
    std::memcpy(block, &fullSize, sizeof fullSize);
    SetWord(block, 8, capped);
    SetWord(block, 12, kLargeMarkerA);
    SetWord(block, 16, kLargeMarkerB);
    g_largeBytes += static_cast<int64_t>(size);
    ++g_largeCount;
    return block + kHeaderBytes;
}

// Inside the lock. A block of the sizes the heap maps on their own (up to the heap's trim
// threshold) is kept, as the newest; the oldest kept go back to the system past the limits.
void LargeFree(void* pointer) {
    const size_t size = LargeBlockSize(pointer);
    g_largeBytes -= static_cast<int64_t>(size);
    --g_largeCount;
    if (!KeptSize(size)) {
        std::free(static_cast<uint8_t*>(pointer) - kHeaderBytes);
        return;
    }
    auto dropOldest = [] {
        void* oldest = g_kept[0];
        for (int j = 0; j + 1 < g_keptCount; ++j) g_kept[j] = g_kept[j + 1];
        --g_keptCount;
        g_keptTotal -= LargeBlockSize(oldest);
        std::free(static_cast<uint8_t*>(oldest) - kHeaderBytes);
    };
    if (g_keptCount == kKeptBlocks) dropOldest();
    g_kept[g_keptCount++] = pointer;
    g_keptTotal += size;
    while (g_keptTotal > kKeptBytes) dropOldest();
}

CBucketPool* PoolOf(const void* pointer) {
    PageMapHit hit = g_pageMap.Find(pointer);
    return hit.page != nullptr ? g_classes[hit.classIndex] : nullptr;
}

// Inside the lock.
void Report(MemoryTotalsCallback callback, void* userData) {
    if (MemoryReport report = FoundationHooks_Get().memoryReport) report(callback, userData);
}

void ReportOutOfMemory(size_t size) {
    if (g_outOfMemory == nullptr) return;
    {
        ManagerLock lock;
        Report(nullptr, nullptr);
    }
    char text[1024];
    std::snprintf(text, sizeof text, "Memory allocation failed: Attempting to allocate %llu bytes\n",
                  static_cast<unsigned long long>(size));
    g_outOfMemory(text, true);
}

} // namespace

void* MemoryManager_Alloc(size_t size, const char* /*file*/, int /*line*/, bool zeroFill) {
    if (size == 0) return nullptr;
    if (void* element = PoolTake(size, zeroFill)) return element;
    void* result;
    {
        ManagerLock lock;
        result = LargeAlloc(size, zeroFill);
    }
    if (result == nullptr) {
        ReportOutOfMemory(size);
        return nullptr;
    }
    return result;
}

void MemoryManager_Free(void* pointer) {
    if (pointer == nullptr) return;
    PageMapHit hit = g_pageMap.Find(pointer);
    if (hit.page != nullptr) {
        PoolGive(pointer, static_cast<int>(hit.classIndex));
        return;
    }
    ManagerLock lock;
    if (IsLargeBlock(pointer)) {
        LargeFree(pointer);
    } else if (void* base = AlignedUnderlying(pointer)) {
        LargeFree(base);
    } else {
        std::free(pointer);
    }
}

namespace {

// Moves or resizes a block; the new room is zeros when `zeroFill`, else left as it comes.
void* Reallocate(void* pointer, size_t size, const char* file, int line, bool zeroFill) {
    if (pointer == nullptr) return MemoryManager_Alloc(size, file, line, zeroFill);
    ManagerLock lock;
    size_t oldSize;
    if (CBucketPool* pool = PoolOf(pointer)) {
        oldSize = static_cast<size_t>(pool->GetElementSize());
    } else if (IsLargeBlock(pointer)) {
        oldSize = LargeBlockSize(pointer);
        // A kept block of the new size is taken before the C library maps a new one: a block
        // grown the same way again and again (a growing array made anew each round) then finds
        // its next sizes' pages in place.
        if (size > oldSize) {
            if (void* kept = TakeKept(size)) {
                std::memcpy(kept, pointer, oldSize);
                if (zeroFill) std::memset(static_cast<uint8_t*>(kept) + oldSize, 0, size - oldSize);
                g_largeBytes += static_cast<int64_t>(size);
                ++g_largeCount;
                LargeFree(pointer);
                return kept;
            }
        }
        // A large block stays large: the C library resizes it where it lies, or moves its pages
        // without copying them, which a block grown again and again (a growing array) needs.
        if (size > oldSize && size <= std::numeric_limits<size_t>::max() - kHeaderBytes) {
            auto* block = static_cast<uint8_t*>(std::realloc(static_cast<uint8_t*>(pointer) - kHeaderBytes, size + kHeaderBytes));
            // Where it cannot, the block is as it was, and the move below reports the failure.
            if (block != nullptr) {
                uint64_t fullSize = size;
                std::memcpy(block, &fullSize, sizeof fullSize);
                SetWord(block, 8, static_cast<uint32_t>(std::min<uint64_t>(fullSize, 0x7FFFFFFF)));
                g_largeBytes += static_cast<int64_t>(size - oldSize);
                if (zeroFill) std::memset(block + kHeaderBytes + oldSize, 0, size - oldSize);
                return block + kHeaderBytes;
            }
        }
    } else if (void* base = AlignedUnderlying(pointer)) {
        // What lies between the aligned address and the end of its block.
        oldSize = LargeBlockSize(base) - static_cast<size_t>(static_cast<uint8_t*>(pointer) - static_cast<uint8_t*>(base));
    } else {
        OutputConsole->Output("Why are we reallocing a block that we didn't alloc?!\n");
        return nullptr;
    }
    if (size == oldSize) return pointer;
    if (size == 0) {
        MemoryManager_Free(pointer);
        return nullptr;
    }
    // (Only the room past the old contents is cleared: the copy fills the rest.)
    auto* moved = static_cast<uint8_t*>(MemoryManager_Alloc(size, file, line, false));
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, pointer, std::min(size, oldSize));
    if (zeroFill && size > oldSize) std::memset(moved + oldSize, 0, size - oldSize);
    MemoryManager_Free(pointer);
    return moved;
}

} // namespace

void* MemoryManager_Realloc(void* pointer, size_t size, const char* file, int line) {
    return Reallocate(pointer, size, file, line, true);
}

void* MemoryManager_Resize(void* pointer, size_t size, const char* file, int line) {
    return Reallocate(pointer, size, file, line, false);
}

void MemoryManager_ReleaseKeptBlocks() {
    void* kept[kKeptBlocks];
    int count;
    {
        ManagerLock lock;
        count = g_keptCount;
        std::copy(g_kept, g_kept + count, kept);
        g_keptCount = 0;
        g_keptTotal = 0;
    }
    for (int i = 0; i < count; ++i) std::free(static_cast<uint8_t*>(kept[i]) - kHeaderBytes);
}

void* MemoryManager_ReallocPtr(void** pointerVariable, size_t size, const char* file, int line) {
    *pointerVariable = MemoryManager_Realloc(*pointerVariable, size, file, line);
    return *pointerVariable;
}

void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char* /*file*/, int /*line*/, bool zeroFill) {
    if (size == 0) return nullptr;
    if (alignment == 0) alignment = 1;
    if (size > std::numeric_limits<size_t>::max() - alignment) return nullptr;
    uint8_t* base;
    {
        size_t request = size + alignment - 1;
        base = static_cast<uint8_t*>(PoolTake(request, false));
        if (base == nullptr) {
            ManagerLock lock;
            base = static_cast<uint8_t*>(LargeAlloc(request, false));
        }
        if (base == nullptr) return nullptr;
    }
    auto address = reinterpret_cast<uintptr_t>(base);
    uintptr_t aligned = (address + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
    auto* result = reinterpret_cast<uint8_t*>(aligned);
    if (result != base) {
        SetWord(result, -8, kAlignedMarker);
        SetWord(result, -4, static_cast<uint32_t>(aligned - address) | kAlignedBit);
    }
    if (zeroFill) std::memset(result, 0, size);
    return result;
}

bool MemoryManager_IsAllocated(const void* pointer) {
    if (pointer == nullptr) return false;
    if (PoolOf(pointer) != nullptr) return false;
    ManagerLock lock;
    return IsLargeBlock(pointer) || AlignedUnderlying(pointer) != nullptr;
}

size_t MemoryManager_BlockSize(const void* pointer) { return LargeBlockSize(pointer); }

size_t MemoryManager_UsableSize(const void* pointer) {
    if (pointer == nullptr) return 0;
    const PageMapHit hit = g_pageMap.Find(pointer);
    if (hit.page != nullptr) return kClassBytes[hit.classIndex];
    return IsLargeBlock(pointer) ? LargeBlockSize(pointer) : 0;
}

// Sanitizer builds keep the pools off, so that every block is the C heap's and the sanitizer sees it.
void MemoryManager_EnablePools() {
    ManagerLock lock;
#if !KESTLE_MM_MALLOC
    g_poolsEnabled = true;
    // Large blocks come from the C heap, many of them made and freed together each frame (an event
    // map and a buffer per network message). By default the heap gives its top back to the system
    // as soon as 128 KiB of it is free, so every such burst faulted its pages in again and the
    // heap's bins sorted the freed blocks anew: the heap now keeps up to 64 MiB free at its top,
    // and only blocks of 4 MiB and more get mappings of their own.
    mallopt(M_TRIM_THRESHOLD, kHeapTrimThreshold);
    mallopt(M_MMAP_THRESHOLD, kHeapMappedBlock);
#endif
}

void MemoryManager_DumpTotals(MemoryTotalsCallback callback, void* userData) {
    ManagerLock lock;
    Report(callback, userData);
}

uint64_t MemoryManager_GetPoolBytes() {
    ManagerLock lock;
    uint64_t bytes = 0;
    for (int c = 0; c < kClassCount; ++c)
        bytes += uint64_t(g_classes[c]->FreeCount() + CachedCount(c)) * uint64_t(kClassBytes[c]);
    for (CBucketPool* pool : g_countedPools)
        if (pool != nullptr) bytes += uint64_t(pool->FreeCount()) * uint64_t(pool->GetElementSize());
    return bytes;
}

void MemoryManager_CountPool(CBucketPool* pool) {
    ManagerLock lock;
    for (CBucketPool*& slot : g_countedPools) {
        if (slot == nullptr || slot == pool) {
            slot = pool;
            return;
        }
    }
}

MemoryTotals MemoryManager_GetTotals() {
    ManagerLock lock;
    return {g_largeBytes, static_cast<uint32_t>(g_largeBytes), g_largeCount};
}

MemoryPoolCounts MemoryManager_GetPoolCounts(uint32_t elementBytes) {
    ManagerLock lock;
    for (int c = 0; c < kClassCount; ++c) {
        if (kClassBytes[c] != elementBytes) continue;
        int32_t cached = CachedCount(c);
        return {g_classes[c]->InUseCount() - cached, g_classes[c]->FreeCount() + cached};
    }
    return {0, 0};
}

void MemoryManager_ValidateAllPools(const char* label) {
    ManagerLock lock;
    g_validateLabel = label;
    for (int c = 0; c < kClassCount; ++c) {
        g_classes[c]->Validate();
        // The running thread's own cache can be walked safely; other threads' caches cannot.
        for (void* entry = t_cache.bins[c].head; entry != nullptr; entry = NextFreeBlock(entry))
            if (!g_classes[c]->Contains(entry)) MemoryManager_FatalCorruption(entry, kClassBytes[c]);
    }
}

void MemoryManager_FlagCorruption(void* /*pointer*/, size_t /*pageBytes*/, size_t /*elementBytes*/) {
    if (g_corruption == 0) g_corruption = 1;
}

int32_t MemoryManager_CorruptionFlag() { return g_corruption; }

void MemoryManager_FatalCorruption(const void* entry, uint32_t elementBytes) {
    if (g_corruption == 0) g_corruption = 1;
    std::fprintf(stderr, "Memory manager: corrupt free list in the %u-byte pool at %p (check \"%s\"); stopping\n",
                 elementBytes, entry, g_validateLabel != nullptr ? g_validateLabel : "");
    std::fflush(stderr);
    std::abort();
}

void MemoryManager_RegisterPage(uintptr_t first, uintptr_t last, uint32_t elementBytes) {
    g_pageTable.Insert(first, last);
    g_pageMap.Insert(first, last, static_cast<uint32_t>(ClassIndexOfElement(elementBytes)));
}

void MemoryManager_SetOutOfMemoryHandler(OutOfMemoryHandler handler) { g_outOfMemory = handler; }

void MemoryManager_MainLoopHook() {}
void MemoryManager_FrameHook() {}
void MemoryManager_PushTag(const char* /*label*/) {}
void MemoryManager_PopTag() {}
void MemoryManager_PageHook(size_t /*pageBytes*/, size_t /*elementBytes*/) {}
void MemoryRecorder_Event(const char* /*format*/, ...) {}

char* MemoryManager_StackTrace() {
    void* frames[100];
    int count = backtrace(frames, 100);
    char** symbols = backtrace_symbols(frames, count);
    size_t capacity = 1;
    for (int i = 1; i < count; ++i) capacity += std::strlen(symbols != nullptr ? symbols[i] : "?") + 40;
    auto* text = static_cast<char*>(std::malloc(capacity));
    if (text == nullptr) {
        std::free(symbols);
        return nullptr;
    }
    size_t used = 0;
    text[0] = '\0';
    for (int i = 1; i < count; ++i) {
        used += static_cast<size_t>(std::snprintf(text + used, capacity - used, "%i: %s - 0x%0llX\r\n", count - 1 - i,
                                                  symbols != nullptr ? symbols[i] : "?",
                                                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frames[i]))));
    }
    std::free(symbols);
    return text;
}

// The program's allocation operators come here and always start zeroed. A request of 0 bytes
// still gives a distinct block, and a failed plain `new` throws, as C++ requires of them.
void* operator new(size_t size) {
    void* block = MemoryManager_Alloc(size == 0 ? 1 : size, __FILE__, __LINE__, true);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return MemoryManager_Alloc(size == 0 ? 1 : size, __FILE__, __LINE__, true);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return MemoryManager_Alloc(size == 0 ? 1 : size, __FILE__, __LINE__, true);
}
void* operator new(size_t size, std::align_val_t alignment) {
    void* block = MemoryManager_AllocAligned(size == 0 ? 1 : size, static_cast<size_t>(alignment), __FILE__,
                                             __LINE__, true);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void operator delete(void* pointer) noexcept { MemoryManager_Free(pointer); }
void operator delete[](void* pointer) noexcept { MemoryManager_Free(pointer); }
void operator delete(void* pointer, size_t) noexcept { MemoryManager_Free(pointer); }
void operator delete[](void* pointer, size_t) noexcept { MemoryManager_Free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { MemoryManager_Free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { MemoryManager_Free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { MemoryManager_Free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { MemoryManager_Free(pointer); }
void operator delete(void* pointer, size_t, std::align_val_t) noexcept { MemoryManager_Free(pointer); }
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept { MemoryManager_Free(pointer); }
