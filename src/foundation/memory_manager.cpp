/*
 * Serves the program's heap requests, operators new and delete among them. Once the pools are
 * enabled, sizes up to 512 bytes and exactly 16384 come from eight size-class pools; the rest, and
 * whatever a pool cannot give, come from malloc behind a 32-byte header. A free gets only the
 * pointer, so it works out the origin in a fixed order: page table, header markers, aligned-block
 * markers, then the plain C heap. One mutex guards the pools, the page table and the large-block
 * counts, and calls nest inside it: a pool adding a page asks this allocator for the block.
 */
#include "foundation/memory_manager.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <limits>
#include <new>

#include "foundation/console.h"
#include "foundation/foundation_hooks.h"
#include "foundation/memory_manager_internal.h"
#include "foundation/memory_pool.h"
#include "foundation/mutex.h"
#include "foundation/page_table.h"

namespace {

// Large-block header, 32 bytes in front of the caller's pointer:
//   -32  8 bytes  the block's full 64-bit size (so that sizes of 2 GiB and more stay exact)
//   -24  4 bytes  the size as a signed 32-bit field, capped at its largest value
//   -20  4 bytes  0xDEADC0DE
//   -16  4 bytes  0xBAADB00B
//   -12 12 bytes  not written
constexpr size_t kHeaderBytes = 32;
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

// Reads up to 20 bytes in front of the pointer, so those bytes must be readable.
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
    // Three things must agree: bit 31, the marker, and a large-block header at the computed start.
    // A word of 0x80000030, for example, leads 48 bytes back.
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
// Bytes asked of LargeAlloc and not yet freed, headers left out; the pools' page blocks and spares
// count here too.
int64_t g_largeBytes = 0;
int32_t g_largeCount = 0;
PageTable g_pageTable;
// Kept as a bare pointer for the message of MemoryManager_FatalCorruption, so the text must stay
// alive while a check can still fail.
const char* g_validateLabel = nullptr;
CBucketPool* g_countedPools[4] = {};

// Constant-initialised, so an operator new run by another file's static initialiser meets finished
// pools. A page holds page bytes / element bytes - 1 elements: 4095 in the 512-byte class, 15 in
// the 16384-byte class.
constinit CBucket<8, 131072, 1> g_pool8;
constinit CBucket<16, 262144, 1> g_pool16;
constinit CBucket<32, 262144, 1> g_pool32;
constinit CBucket<64, 524288, 1> g_pool64;
constinit CBucket<128, 524288, 1> g_pool128;
constinit CBucket<256, 1048576, 1> g_pool256;
constinit CBucket<512, 2097152, 1> g_pool512;
constinit CBucket<16384, 262144, 1> g_pool16384;
// ClassFor counts on this order: entries 0 to 6 hold elements of 8 << index bytes, and entry 7 is
// the 16384-byte class.
CBucketPool* const g_classes[8] = {&g_pool8,   &g_pool16,  &g_pool32,  &g_pool64,
                                   &g_pool128, &g_pool256, &g_pool512, &g_pool16384};

Mutex* Lock() { return Mutex_GetLazy(&g_lock, "MemoryManagerMutex"); }

// Locks nest on one thread (Realloc calls Alloc and Free, and a pool's page is allocated inside
// PoolAlloc), so the mutex must let its holder lock it again.
struct ManagerLock {
    ManagerLock() { Mutex_Lock(Lock()); }
    ~ManagerLock() { Mutex_Unlock(g_lock); }
};

CBucketPool* ClassFor(size_t size) {
    if (size <= 512) {
        // Rounds up to a power of two: 100 gives bit_width(99) = 7, so index 4, the 128-byte
        // class; 8 gives index 0 and 9 gives index 1. Sizes 1 to 4 come out negative and are
        // lifted to 0. Size 0 would wrap around to an index far past the table, so callers turn it
        // away first.
        int index = std::max(0, static_cast<int>(std::bit_width(size - 1)) - 3);
        return g_classes[index];
    }
    return size == 16384 ? g_classes[7] : nullptr;
}

// Inside the lock.
void* PoolAlloc(size_t size, bool zeroFill) {
    // A null answer means that the pools are off, the size has no class or no page could be had;
    // the callers then try LargeAlloc. The set-up runs once, as another Reset would forget pages
    // in use.
    if (!g_poolsInitialised) {
        if (!g_poolsEnabled) return nullptr;
        g_pageTable.Init(16);
        for (CBucketPool* pool : g_classes) pool->Reset();
        g_poolsInitialised = true;
    }
    CBucketPool* pool = ClassFor(size);
    // A pool with nothing free allocates its page block through this same function. Page blocks
    // have sizes that no class serves (131072 + 8 + 16 = 131096 for the 8-byte class), so the
    // inner request ends in LargeAlloc and the recursion stops.
    return pool != nullptr ? pool->Alloc(zeroFill) : nullptr;
}

// Inside the lock.
void* LargeAlloc(size_t size) {
    if (size > std::numeric_limits<size_t>::max() - kHeaderBytes) return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(size + kHeaderBytes));
    if (block == nullptr) return nullptr;
    uint64_t fullSize = size;
    // A block of 3 GiB stores 0x7FFFFFFF here, while the 8-byte field keeps the exact size.
    // Offsets 8, 12 and 16 from the block are -24, -20 and -16 from the caller's pointer.
    auto capped = static_cast<uint32_t>(std::min<uint64_t>(fullSize, 0x7FFFFFFF));
    std::memcpy(block, &fullSize, sizeof fullSize);
    SetWord(block, 8, capped);
    SetWord(block, 12, kLargeMarkerA);
    SetWord(block, 16, kLargeMarkerB);
    g_largeBytes += static_cast<int64_t>(size);
    ++g_largeCount;
    return block + kHeaderBytes;
}

// Inside the lock.
void LargeFree(void* pointer) {
    // The size is read from the header, so this must come before the block goes back to the C
    // heap.
    g_largeBytes -= static_cast<int64_t>(LargeBlockSize(pointer));
    --g_largeCount;
    std::free(static_cast<uint8_t*>(pointer) - kHeaderBytes);
}

CBucketPool* PoolOf(const void* pointer) {
    const uint8_t* page = g_pageTable.Find(pointer);
    // The owning pool was written at page + 8 when the page was added. An insert can move the
    // table's storage, so the lock must be held.
    return page != nullptr ? *reinterpret_cast<CBucketPool* const*>(page + 8) : nullptr;
}

// Inside the lock.
void Report(MemoryTotalsCallback callback, void* userData) {
    if (MemoryReport report = FoundationHooks_Get().memoryReport) report(callback, userData);
}

void ReportOutOfMemory(size_t size) {
    if (g_outOfMemory == nullptr) return;
    {
        // This lock is released before the handler runs, though a Realloc further up still holds
        // its own. The message is built on the stack, since the heap has just failed.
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
    void* result;
    bool fromPool;
    {
        ManagerLock lock;
        result = PoolAlloc(size, zeroFill);
        fromPool = result != nullptr;
        if (!fromPool) result = LargeAlloc(size);
    }
    if (result == nullptr) {
        ReportOutOfMemory(size);
        return nullptr;
    }
    // A pool clears its own element when asked; a large block comes raw from malloc and is cleared
    // here, outside this call's lock.
    if (zeroFill && !fromPool) std::memset(result, 0, size);
    return result;
}

void MemoryManager_Free(void* pointer) {
    if (pointer == nullptr) return;
    ManagerLock lock;
    // The page table is asked first because pool elements have no header: the bytes in front of
    // one may be a neighbour's data and could look like a marker.
    if (CBucketPool* pool = PoolOf(pointer)) {
        pool->Free(pointer);
    } else if (IsLargeBlock(pointer)) {
        LargeFree(pointer);
    } else if (void* base = AlignedUnderlying(pointer)) {
        LargeFree(base);
    } else {
        // Neither page nor marker: a block straight from malloc, such as the text of
        // MemoryManager_StackTrace.
        std::free(pointer);
    }
}

void* MemoryManager_Realloc(void* pointer, size_t size, const char* file, int line) {
    if (pointer == nullptr) return MemoryManager_Alloc(size, file, line, true);
    ManagerLock lock;
    size_t oldSize;
    if (CBucketPool* pool = PoolOf(pointer)) {
        // The element's size stands for the size once asked for: a block of 20 bytes counts as 32.
        oldSize = static_cast<size_t>(pool->GetElementSize());
    } else if (IsLargeBlock(pointer)) {
        oldSize = LargeBlockSize(pointer);
    } else if (void* base = AlignedUnderlying(pointer)) {
        // What lies between the aligned address and the end of its block.
        oldSize = LargeBlockSize(base) - static_cast<size_t>(static_cast<uint8_t*>(pointer) - static_cast<uint8_t*>(base));
    } else {
        OutputConsole->Output("Why are we reallocing a block that we didn't alloc?!\n");
        return nullptr;
    }
    // Only an exact match stays in place: that 20-byte block keeps its address when resized to 32,
    // but moves when resized to 24.
    if (size == oldSize) return pointer;
    if (size == 0) {
        MemoryManager_Free(pointer);
        return nullptr;
    }
    // The new block starts zeroed, so what lies past the copied bytes reads as 0. When this fails,
    // the old block is left untouched.
    void* moved = MemoryManager_Alloc(size, file, line, true);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, pointer, std::min(size, oldSize));
    MemoryManager_Free(pointer);
    return moved;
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
        ManagerLock lock;
        // The extra alignment - 1 bytes leave room for the whole size after rounding up. A pool
        // element needs no shift: it is at least as large as the request, hence as the alignment,
        // and sits at a multiple of its own size. For example, 100 bytes aligned to 32 ask for 131
        // and get a 256-byte element.
        size_t request = size + alignment - 1;
        base = static_cast<uint8_t*>(PoolAlloc(request, false));
        if (base == nullptr) base = static_cast<uint8_t*>(LargeAlloc(request));
        if (base == nullptr) return nullptr;
    }
    auto address = reinterpret_cast<uintptr_t>(base);
    // The mask works only for a power of two.
    uintptr_t aligned = (address + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
    auto* result = reinterpret_cast<uint8_t*>(aligned);
    // With malloc's 16-byte alignment, a large block that moves does so by at least 16 bytes,
    // which leaves room for both words. Aligned to 64, a base ending in 0x30 moves to 0x40 and
    // stores 0x80000010. The distance must stay below 2 GiB, as bit 31 is the flag.
    if (result != base) {
        SetWord(result, -8, kAlignedMarker);
        SetWord(result, -4, static_cast<uint32_t>(aligned - address) | kAlignedBit);
    }
    if (zeroFill) std::memset(result, 0, size);
    return result;
}

bool MemoryManager_IsAllocated(const void* pointer) {
    if (pointer == nullptr) return false;
    ManagerLock lock;
    // A pool element answers false even while in use; only blocks with a large header, moved or
    // not, answer true.
    if (PoolOf(pointer) != nullptr) return false;
    return IsLargeBlock(pointer) || AlignedUnderlying(pointer) != nullptr;
}

// Holds only for a pointer directly behind a large-block header; neither a pool element nor a
// moved aligned block has its size there.
size_t MemoryManager_BlockSize(const void* pointer) { return LargeBlockSize(pointer); }

// Sanitizer builds keep the pools off, so that every block is the C heap's and the sanitizer sees it.
void MemoryManager_EnablePools() {
    // Blocks handed out before this call keep their large headers, so they can still be freed once
    // the pools are on.
    ManagerLock lock;
#if !KESTLE_MM_MALLOC
    g_poolsEnabled = true;
#endif
}

void MemoryManager_DumpTotals(MemoryTotalsCallback callback, void* userData) {
    ManagerLock lock;
    Report(callback, userData);
}

// Counts free elements only, the fresh run included; a spare page adds nothing until it is taken
// into use. A first 16384-byte page with one element taken adds 14 * 16384 = 229376.
uint64_t MemoryManager_GetPoolBytes() {
    ManagerLock lock;
    uint64_t bytes = 0;
    for (CBucketPool* pool : g_classes) bytes += uint64_t(pool->FreeCount()) * uint64_t(pool->GetElementSize());
    for (CBucketPool* pool : g_countedPools)
        if (pool != nullptr) bytes += uint64_t(pool->FreeCount()) * uint64_t(pool->GetElementSize());
    return bytes;
}

void MemoryManager_CountPool(CBucketPool* pool) {
    ManagerLock lock;
    // Slots fill from the front and are not emptied, so a pool entered twice is counted once; with
    // all four taken by others, a further pool is not counted.
    for (CBucketPool*& slot : g_countedPools) {
        if (slot == nullptr || slot == pool) {
            slot = pool;
            return;
        }
    }
}

MemoryTotals MemoryManager_GetTotals() {
    ManagerLock lock;
    // The second field is the low 32 bits of the total: 5 GiB reads there as 1 GiB.
    return {g_largeBytes, static_cast<uint32_t>(g_largeBytes), g_largeCount};
}

MemoryPoolCounts MemoryManager_GetPoolCounts(uint32_t elementBytes) {
    ManagerLock lock;
    // Matches the class's exact element size, not a request: 128 finds a class, 100 gives zeros.
    for (CBucketPool* pool : g_classes)
        if (static_cast<uint32_t>(pool->GetElementSize()) == elementBytes) return {pool->InUseCount(), pool->FreeCount()};
    return {0, 0};
}

void MemoryManager_ValidateAllPools(const char* label) {
    ManagerLock lock;
    g_validateLabel = label;
    // Each pool walks its whole free list under the lock; an entry outside the pool's pages ends
    // the program.
    for (CBucketPool* pool : g_classes) pool->Validate();
}

void MemoryManager_FlagCorruption(void* /*pointer*/, size_t /*pageBytes*/, size_t /*elementBytes*/) {
    if (g_corruption == 0) g_corruption = 1;
}

int32_t MemoryManager_CorruptionFlag() { return g_corruption; }

void MemoryManager_FatalCorruption(const void* entry, uint32_t elementBytes) {
    if (g_corruption == 0) g_corruption = 1;
    std::fprintf(stderr, "Memory manager: corrupt free list in the %u-byte pool at %p (check \"%s\"); stopping\n",
                 elementBytes, entry, g_validateLabel != nullptr ? g_validateLabel : "");
    // Flushed by hand, since abort need not write out buffered output.
    std::fflush(stderr);
    std::abort();
}

void MemoryManager_RegisterPage(uintptr_t first, uintptr_t last) { g_pageTable.Insert(first, last); }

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
    // The 40 extra bytes cover the number, the separators, up to 16 hex digits and the line end,
    // at most 27 in all, so no line is cut and used stays below capacity.
    for (int i = 1; i < count; ++i) capacity += std::strlen(symbols != nullptr ? symbols[i] : "?") + 40;
    auto* text = static_cast<char*>(std::malloc(capacity));
    if (text == nullptr) {
        std::free(symbols);
        return nullptr;
    }
    size_t used = 0;
    text[0] = '\0';
    // Frame 0, this function, is skipped. Numbers run down to 0 at the outermost frame: with 5
    // frames, the lines are numbered 3, 2, 1, 0.
    for (int i = 1; i < count; ++i) {
        used += static_cast<size_t>(std::snprintf(text + used, capacity - used, "%i: %s - 0x%0llX\r\n", count - 1 - i,
                                                  symbols != nullptr ? symbols[i] : "?",
                                                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frames[i]))));
    }
    // The symbol strings share one malloc block with their array, so one free releases them all.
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
// The default alignment does not matter here: every alignment passes through
// MemoryManager_AllocAligned, which can return a shifted address.
void* operator new(size_t size, std::align_val_t alignment) {
    void* block = MemoryManager_AllocAligned(size == 0 ? 1 : size, static_cast<size_t>(alignment), __FILE__,
                                             __LINE__, true);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
// The delete forms ignore size and alignment, because MemoryManager_Free finds a block's origin
// from its pointer alone.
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
