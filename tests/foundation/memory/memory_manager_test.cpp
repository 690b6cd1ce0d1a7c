#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

#include "foundation/memory/memory_manager.h"
#include "foundation/memory/memory_pool.h"
#include "foundation/memory/page_table.h"
#include "foundation/run/foundation_hooks.h"
#include "support/pools.h"
#include "support/saved_floor_hooks.h"

namespace {

uint32_t WordAt(const void* p, ptrdiff_t offset) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, 4);
    return v;
}

bool AllBytes(const void* p, size_t n, uint8_t value) {
    auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != value) return false;
    return true;
}

TEST(MemoryManager, ZeroSizeAndNull) {
    EXPECT_EQ(MemoryManager_Alloc(0, __FILE__, __LINE__, false), nullptr);
    EXPECT_EQ(MemoryManager_AllocAligned(0, 16, __FILE__, __LINE__, false), nullptr);
    MemoryManager_Free(nullptr);
    EXPECT_FALSE(MemoryManager_IsAllocated(nullptr));
}

TEST(MemoryManager, SizeRoutingAtClassEdges) {
    SKIP_WITHOUT_POOLS();
    struct Case {
        size_t size;
        uint32_t poolElement; // 0: a large block
    } cases[] = {{1, 8},     {8, 8},       {9, 16},    {16, 16},      {17, 32},   {256, 256}, {257, 512},
                 {512, 512}, {513, 0},     {16383, 0}, {16384, 16384}, {16385, 0}, {100000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* p = MemoryManager_Alloc(c.size, __FILE__, __LINE__, false);
        ASSERT_NE(p, nullptr);
        if (c.poolElement != 0) {
            EXPECT_FALSE(MemoryManager_IsAllocated(p));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.poolElement, 0u) << "elements align to their size";
            MemoryPoolCounts before = MemoryManager_GetPoolCounts(c.poolElement);
            MemoryManager_Free(p);
            MemoryPoolCounts after = MemoryManager_GetPoolCounts(c.poolElement);
            EXPECT_EQ(after.freeCount, before.freeCount + 1);
            EXPECT_EQ(after.inUse, before.inUse - 1);
        } else {
            EXPECT_TRUE(MemoryManager_IsAllocated(p));
            EXPECT_EQ(WordAt(p, -20), 0xDEADC0DEu);
            EXPECT_EQ(WordAt(p, -16), 0xBAADB00Bu);
            EXPECT_EQ(WordAt(p, -24), c.size);
            EXPECT_EQ(MemoryManager_BlockSize(p), c.size);
            MemoryManager_Free(p);
        }
    }
}

TEST(MemoryManager, LargeBlocksAreCountedInTheTotals) {
    MemoryTotals before = MemoryManager_GetTotals();
    void* p = MemoryManager_Alloc(20000, __FILE__, __LINE__, false);
    MemoryTotals during = MemoryManager_GetTotals();
    EXPECT_EQ(during.largeBytes - before.largeBytes, 20000);
    EXPECT_EQ(during.largeCount - before.largeCount, 1);
    MemoryManager_Free(p);
    MemoryTotals after = MemoryManager_GetTotals();
    EXPECT_EQ(after.largeBytes, before.largeBytes);
    EXPECT_EQ(after.largeCount, before.largeCount);
}

// The header's 32-bit size field cannot hold these; the block keeps its full size all the same.
TEST(MemoryManager, BlocksOfTwoGigabytesKeepTheirSize) {
    const size_t size = (size_t{2} << 30) + 5;
    MemoryTotals before = MemoryManager_GetTotals();
    void* p = MemoryManager_Alloc(size, __FILE__, __LINE__, false);
    if (p == nullptr) GTEST_SKIP() << "the machine would not lend 3 GiB of address space";
    EXPECT_EQ(MemoryManager_BlockSize(p), size);
    EXPECT_EQ(MemoryManager_GetTotals().largeBytes - before.largeBytes, static_cast<int64_t>(size));
    static_cast<uint8_t*>(p)[size - 1] = 1;
    MemoryManager_Free(p);
    EXPECT_EQ(MemoryManager_GetTotals().largeBytes, before.largeBytes);
}

TEST(MemoryManager, FreshPoolMemoryReads0x78AndZeroFillClearsIt) {
    SKIP_WITHOUT_POOLS();
    // Take every free 256-byte element so that the next one comes from a new page.
    std::vector<void*> drained;
    for (int n = MemoryManager_GetPoolCounts(256).freeCount; n > 0; --n)
        drained.push_back(MemoryManager_Alloc(256, __FILE__, __LINE__, false));
    ASSERT_EQ(MemoryManager_GetPoolCounts(256).freeCount, 0);

    void* fresh = MemoryManager_Alloc(200, __FILE__, __LINE__, false);
    EXPECT_TRUE(AllBytes(fresh, 256, 0x78));
    EXPECT_EQ(MemoryManager_GetPoolCounts(256).freeCount, 4095 - 1);
    std::memset(fresh, 0xAB, 256);
    MemoryManager_Free(fresh);
    void* zeroed = MemoryManager_Alloc(130, __FILE__, __LINE__, true);
    EXPECT_EQ(zeroed, fresh) << "the last element freed is the first handed out";
    EXPECT_TRUE(AllBytes(zeroed, 256, 0)) << "zero-fill clears the whole element";
    MemoryManager_Free(zeroed);
    for (void* p : drained) MemoryManager_Free(p);
}

TEST(MemoryManager, LargeBlockZeroFill) {
    auto* p = static_cast<uint8_t*>(MemoryManager_Alloc(5000, __FILE__, __LINE__, false));
    std::memset(p, 0xCD, 5000);
    MemoryManager_Free(p);
    auto* q = static_cast<uint8_t*>(MemoryManager_Alloc(5000, __FILE__, __LINE__, true));
    EXPECT_TRUE(AllBytes(q, 5000, 0));
    MemoryManager_Free(q);
}

TEST(MemoryManager, ReallocRules) {
    // Null pointer: a zero-filled allocation.
    auto* fresh = static_cast<uint8_t*>(MemoryManager_Realloc(nullptr, 600, __FILE__, __LINE__));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(AllBytes(fresh, 600, 0));

    // Same size: same address.
    EXPECT_EQ(MemoryManager_Realloc(fresh, 600, __FILE__, __LINE__), fresh);

    // Growing keeps the old bytes and zero-fills the rest.
    std::memset(fresh, 0x11, 600);
    auto* grown = static_cast<uint8_t*>(MemoryManager_Realloc(fresh, 900, __FILE__, __LINE__));
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(AllBytes(grown, 600, 0x11));
    EXPECT_TRUE(AllBytes(grown + 600, 300, 0));

    // Size 0 frees and answers null.
    MemoryTotals before = MemoryManager_GetTotals();
    EXPECT_EQ(MemoryManager_Realloc(grown, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(MemoryManager_GetTotals().largeCount, before.largeCount - 1);
}

// A large block grown again and again (a growing array's storage) keeps its bytes, reads zeros
// in its new part, reports its new size, and counts as one large block of that many bytes.
TEST(MemoryManager, GrowingALargeBlockKeepsItsBytesAndItsTotals) {
    const MemoryTotals before = MemoryManager_GetTotals();
    const size_t size = 5000;
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, size);
    for (size_t grown : {size_t{5001}, size_t{7500}, size_t{1} << 20, size_t{3} << 20}) {
        block = static_cast<uint8_t*>(MemoryManager_Realloc(block, grown, __FILE__, __LINE__));
        ASSERT_NE(block, nullptr) << grown;
        EXPECT_TRUE(AllBytes(block, 5000, 0x5A)) << grown;
        EXPECT_TRUE(AllBytes(block + 5000, grown - 5000, 0)) << grown;
        EXPECT_EQ(MemoryManager_BlockSize(block), grown);
        const MemoryTotals now = MemoryManager_GetTotals();
        EXPECT_EQ(now.largeCount, before.largeCount + 1) << grown;
        EXPECT_EQ(now.largeBytes, before.largeBytes + static_cast<int64_t>(grown)) << grown;
    }
    MemoryManager_Free(block);
    EXPECT_EQ(MemoryManager_GetTotals().largeBytes, before.largeBytes);
    EXPECT_EQ(MemoryManager_GetTotals().largeCount, before.largeCount);
}

// Resize is Realloc without the clear: the old bytes move along (from a pool element, a large
// block grown in place or moved, and on shrinking), the totals count the new size, and a null
// pointer is a plain allocation.
TEST(MemoryManager, ResizeKeepsTheOldBytesAndTheTotals) {
    const MemoryTotals before = MemoryManager_GetTotals();
    auto* block = static_cast<uint8_t*>(MemoryManager_Resize(nullptr, 40, __FILE__, __LINE__));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x3C, 40);
    size_t kept = 40;
    for (size_t size : {size_t{600}, size_t{5000}, size_t{1} << 20, size_t{5} << 20, size_t{3000}}) {
        block = static_cast<uint8_t*>(MemoryManager_Resize(block, size, __FILE__, __LINE__));
        ASSERT_NE(block, nullptr) << size;
        kept = std::min(kept, size);
        EXPECT_TRUE(AllBytes(block, kept, 0x3C)) << size;
        std::memset(block, 0x3C, size);
        kept = size;
    }
    EXPECT_EQ(MemoryManager_GetTotals().largeBytes - before.largeBytes, 3000);
    MemoryManager_Free(block);
    EXPECT_EQ(MemoryManager_GetTotals().largeBytes, before.largeBytes);
    EXPECT_EQ(MemoryManager_GetTotals().largeCount, before.largeCount);
}

// A block of the sizes the heap maps on their own, freed and asked for again at its size, is the
// same block: a zero-filled request still reads zeros, a block of another size is a new one, the
// totals count the kept block as freed, and the release gives it back.
TEST(MemoryManager, ABigBlockFreedAndMadeAgainAtItsSizeIsReused) {
    SKIP_WITHOUT_POOLS();
    MemoryManager_ReleaseKeptBlocks();
    const MemoryTotals before = MemoryManager_GetTotals();
    const size_t size = size_t{8} << 20;
    auto* first = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    ASSERT_NE(first, nullptr);
    std::memset(first, 0xEE, size);
    MemoryManager_Free(first);
    EXPECT_EQ(MemoryManager_GetTotals().largeBytes, before.largeBytes);
    EXPECT_EQ(MemoryManager_GetTotals().largeCount, before.largeCount);

    auto* other = static_cast<uint8_t*>(MemoryManager_Alloc(size + 16, __FILE__, __LINE__, false));
    EXPECT_NE(other, first) << "only a request of the kept block's size takes it";
    auto* again = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, true));
    EXPECT_EQ(again, first);
    EXPECT_TRUE(AllBytes(again, size, 0));
    EXPECT_EQ(MemoryManager_BlockSize(again), size);
    EXPECT_EQ(MemoryManager_GetTotals().largeCount, before.largeCount + 2);
    MemoryManager_Free(other);
    MemoryManager_Free(again);
    MemoryManager_ReleaseKeptBlocks();
    EXPECT_EQ(MemoryManager_GetTotals().largeBytes, before.largeBytes);

    // Blocks the heap keeps in its bins are not held.
    auto* small = static_cast<uint8_t*>(MemoryManager_Alloc(100000, __FILE__, __LINE__, false));
    MemoryManager_Free(small);
    auto* fresh = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    EXPECT_NE(fresh, nullptr);
    MemoryManager_Free(fresh);
    MemoryManager_ReleaseKeptBlocks();
}

// Big blocks of several sizes are kept at once, each taken again by a request of its size (and a
// block grown to a kept size takes that one, its bytes copied, the rest zeros when asked); the
// oldest go back to the system once more than 64 MB would be kept.
TEST(MemoryManager, BigBlocksOfSeveralSizesAreKeptAndAGrowingBlockTakesOne) {
    SKIP_WITHOUT_POOLS();
    MemoryManager_ReleaseKeptBlocks();
    const size_t mib = size_t{1} << 20;
    auto big = [](size_t size) { return static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false)); };
    uint8_t* five = big(5 * mib);
    uint8_t* six = big(6 * mib);
    uint8_t* seven = big(7 * mib);
    ASSERT_TRUE(five != nullptr && six != nullptr && seven != nullptr);
    MemoryManager_Free(five);
    MemoryManager_Free(six);
    MemoryManager_Free(seven);
    EXPECT_EQ(big(6 * mib), six);
    EXPECT_EQ(big(5 * mib), five);

    std::memset(five, 0x5A, 5 * mib);
    auto* grown = static_cast<uint8_t*>(MemoryManager_Realloc(five, 7 * mib, __FILE__, __LINE__));
    EXPECT_EQ(grown, seven) << "the kept block of the new size";
    EXPECT_TRUE(AllBytes(grown, 5 * mib, 0x5A));
    EXPECT_TRUE(AllBytes(grown + 5 * mib, 2 * mib, 0));
    MemoryManager_Free(grown);
    MemoryManager_Free(six);

    // Twelve blocks of about 6 MB, each marked, freed: the last eight are kept (their marks read
    // again), the first four went back (fresh pages read zeros).
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < 12; ++i) blocks.push_back(big(6 * mib + static_cast<size_t>(i) * 4096));
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i][0] = static_cast<uint8_t>(0x10 + i);
        MemoryManager_Free(blocks[i]);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i] = big(6 * mib + i * 4096);
        EXPECT_EQ(blocks[i][0], i < 4 ? 0 : 0x10 + i) << i;
    }
    for (uint8_t* block : blocks) MemoryManager_Free(block);
    MemoryManager_ReleaseKeptBlocks();
}

// The page faults this thread has taken so far.
long ThreadFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// A fresh zero-filled block of the sizes that are kept comes touched in: a pass that reads each
// element before writing it, as an array's element write does, faults no page of it (a fresh
// mapping of zeros faults twice a page under that pass, once mapped for the read and once copied
// for the write). A block asked for without zeros is left as the heap maps it, its pages taken
// only as they are used.
TEST(MemoryManager, AFreshZeroedBlockOfAKeptSizeFaultsNoPageWhenFirstUsed) {
    SKIP_WITHOUT_POOLS();
    MemoryManager_ReleaseKeptBlocks();
    const size_t pageBytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Reads each 16-byte element's first word and writes it back changed, page after page;
    // answers the faults the pass took.
    auto readThenWrite = [](uint8_t* block, size_t size) {
        const long before = ThreadFaults();
        for (size_t at = 0; at + 16 <= size; at += 16) {
            uint64_t word;
            std::memcpy(&word, block + at, sizeof word);
            word += 1;
            std::memcpy(block + at, &word, sizeof word);
        }
        return ThreadFaults() - before;
    };
    const struct {
        size_t size;
        bool zero;
    } cases[] = {{size_t{16} << 20, true}, {size_t{5} << 20, true}, {size_t{16} << 20, false}};
    for (const auto& c : cases) {
        auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(c.size, __FILE__, __LINE__, c.zero));
        ASSERT_NE(block, nullptr);
        const long faults = readThenWrite(block, c.size);
        const auto pages = static_cast<long>(c.size / pageBytes);
        if (c.zero) {
            EXPECT_LE(faults, 2) << c.size << " bytes, zeroed";
            EXPECT_TRUE(AllBytes(block + 8, 8, 0)) << "the zeros stay beside what the pass wrote";
        } else {
            EXPECT_GE(faults, pages) << c.size << " bytes, not zeroed: faulted in as used";
        }
        MemoryManager_Free(block);
        MemoryManager_ReleaseKeptBlocks();
    }
}

TEST(MemoryManager, ReallocOfAPoolElementAlwaysMoves) {
    SKIP_WITHOUT_POOLS();
    auto* p = static_cast<uint8_t*>(MemoryManager_Alloc(16, __FILE__, __LINE__, false));
    for (int i = 0; i < 16; ++i) p[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(MemoryManager_Realloc(p, 16, __FILE__, __LINE__), p) << "the element size is its size";
    auto* q = static_cast<uint8_t*>(MemoryManager_Realloc(p, 12, __FILE__, __LINE__));
    ASSERT_NE(q, p);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(q[i], i + 1);
    MemoryManager_Free(q);
}

TEST(MemoryManager, ReallocOfAForeignPointerIsRefused) {
    alignas(16) uint8_t foreign[128] = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(MemoryManager_Realloc(foreign + 64, 32, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Why are we reallocing a block that we didn't alloc?!\n");
    EXPECT_TRUE(AllBytes(foreign, sizeof foreign, 0)) << "the block is not touched";
}

TEST(MemoryManager, AlignedBlocks) {
    for (size_t alignment : {size_t{16}, size_t{128}, size_t{4096}}) {
        SCOPED_TRACE(alignment);
        MemoryTotals before = MemoryManager_GetTotals();
        auto* p = static_cast<uint8_t*>(MemoryManager_AllocAligned(100, alignment, __FILE__, __LINE__, true));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        EXPECT_TRUE(AllBytes(p, 100, 0));
        std::memset(p, 0xEE, 100);
        if (MemoryManager_IsAllocated(p) && WordAt(p, -20) != 0xDEADC0DE) {
            EXPECT_EQ(WordAt(p, -8), 0x1234ABCDu);
            EXPECT_NE(WordAt(p, -4) & 0x80000000u, 0u);
        }
        MemoryManager_Free(p);
        MemoryTotals after = MemoryManager_GetTotals();
        EXPECT_EQ(after.largeBytes, before.largeBytes) << "freed through its underlying block";
        EXPECT_EQ(after.largeCount, before.largeCount);
    }
}

TEST(MemoryManager, AlignedLargeBlockCarriesTheMarker) {
    // 4096-byte alignment needs a large block (4195 bytes); its start is 16-aligned, so unless the
    // heap hands out a 4096-aligned address the aligned pointer moves and is marked.
    auto* p = static_cast<uint8_t*>(MemoryManager_AllocAligned(100, 4096, __FILE__, __LINE__, false));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(MemoryManager_IsAllocated(p));
    auto* q = static_cast<uint8_t*>(MemoryManager_Realloc(p, 200, __FILE__, __LINE__));
    ASSERT_NE(q, nullptr) << "an aligned block can be reallocated";
    MemoryManager_Free(q);
}

TEST(MemoryManager, IsAllocatedTellsPoolElementsFromLargeBlocks) {
    SKIP_WITHOUT_POOLS();
    void* small = MemoryManager_Alloc(64, __FILE__, __LINE__, true);
    void* large = MemoryManager_Alloc(1000, __FILE__, __LINE__, true);
    EXPECT_FALSE(MemoryManager_IsAllocated(small));
    EXPECT_TRUE(MemoryManager_IsAllocated(large));
    MemoryManager_Free(small);
    MemoryManager_Free(large);
}

TEST(MemoryManager, GlobalNewStartsZeroed) {
    for (size_t size : {size_t{24}, size_t{200}, size_t{3000}}) {
        void* dirty = ::operator new(size);
        std::memset(dirty, 0x5A, size);
        ::operator delete(dirty);
        void* again = ::operator new(size);
        EXPECT_TRUE(AllBytes(again, size, 0)) << size;
        ::operator delete(again);
    }
    int* array = new int[64];
    EXPECT_TRUE(AllBytes(array, sizeof(int) * 64, 0));
    delete[] array;
    void* empty = ::operator new(0);
    EXPECT_NE(empty, nullptr) << "a request of 0 bytes still gives a block";
    ::operator delete(empty);
}

TEST(MemoryManager, PoolBytesCountIdleElements) {
    SKIP_WITHOUT_POOLS();
    void* p = MemoryManager_Alloc(512, __FILE__, __LINE__, false);
    uint64_t before = MemoryManager_GetPoolBytes();
    MemoryManager_Free(p);
    EXPECT_EQ(MemoryManager_GetPoolBytes(), before + 512);
}

TEST(PageTable, GrowsByHalfBeforeItFills) {
    PageTable table;
    table.Init(16);
    uintptr_t base = 0x100000;
    for (int page = 1; page <= 40; ++page) {
        // Inserted out of order: the table keeps itself sorted.
        uintptr_t first = base + static_cast<uintptr_t>((page * 7919) % 41) * 0x1000;
        table.Insert(first, first + 0xFFF);
        if (page == 15) {
            EXPECT_EQ(table.Capacity(), 16u);
        }
        if (page == 16) {
            EXPECT_EQ(table.Capacity(), 24u);
        }
        if (page == 23) {
            EXPECT_EQ(table.Capacity(), 24u);
        }
        if (page == 24) {
            EXPECT_EQ(table.Capacity(), 36u);
        }
    }
    EXPECT_EQ(table.Count(), 40u);
    uintptr_t first = base + static_cast<uintptr_t>((5 * 7919) % 41) * 0x1000;
    EXPECT_EQ(table.Find(reinterpret_cast<void*>(first + 1)), reinterpret_cast<uint8_t*>(first));
    EXPECT_EQ(table.Find(reinterpret_cast<void*>(first + 0xFFF)), reinterpret_cast<uint8_t*>(first));
    EXPECT_EQ(table.Find(reinterpret_cast<void*>(first)), nullptr) << "a page's first byte is not inside it";
    EXPECT_EQ(table.Find(reinterpret_cast<void*>(base - 1)), nullptr);
    EXPECT_EQ(table.Find(reinterpret_cast<void*>(base + 0x100000)), nullptr);
    table.Release();
}

TEST(MemoryManager, ValidateFindsHealthyPools) {
    MemoryManager_ValidateAllPools("test");
    EXPECT_EQ(MemoryManager_CorruptionFlag(), 0);
}

using Totals = std::vector<std::pair<std::string, int64_t>>;

void KeepTotal(void* userData, const char* key, int64_t value) { static_cast<Totals*>(userData)->emplace_back(key, value); }

// What the installed report was asked for, and what the out-of-memory handler saw.
struct Seen {
    int reports = 0;
    bool lastHadCallback = false;
    int failures = 0;
    int reportsBeforeFailure = 0;
    std::string failure;
} g_seen;

void TestReport(MemoryTotalsCallback callback, void* userData) {
    ++g_seen.reports;
    g_seen.lastHadCallback = callback != nullptr;
    if (callback == nullptr) return;
    callback(userData, "totalUsed", 1234);
    callback(userData, "another", -5);
}

void OnFailure(const char* message, bool) {
    ++g_seen.failures;
    g_seen.reportsBeforeFailure = g_seen.reports;
    g_seen.failure = message;
}

// The memory manager composes no report of its own: the totals and the report before an
// out-of-memory message are whatever report is installed, and nothing once the record is reset.
TEST(MemoryManager, TheInstalledReportGivesTheTotalsAndPrecedesAnOutOfMemoryMessage) {
    SavedFloorHooks saved;
    g_seen = {};
    FoundationHooks_SetMemoryReport(TestReport);
    Totals totals;
    MemoryManager_DumpTotals(KeepTotal, &totals);
    EXPECT_EQ(totals, (Totals{{"totalUsed", 1234}, {"another", -5}}));
    EXPECT_EQ(g_seen.reports, 1);

    // A size no block can have fails before the C heap is asked.
    const size_t impossible = SIZE_MAX - 8;
    MemoryManager_SetOutOfMemoryHandler(OnFailure);
    EXPECT_EQ(MEMORY_ALLOC(impossible), nullptr);
    EXPECT_EQ(g_seen.failures, 1);
    EXPECT_EQ(g_seen.reportsBeforeFailure, 2) << "the report comes before the message";
    EXPECT_FALSE(g_seen.lastHadCallback);
    EXPECT_EQ(g_seen.failure, "Memory allocation failed: Attempting to allocate " + std::to_string(impossible) + " bytes\n");

    FoundationHooks_Reset();
    totals.clear();
    MemoryManager_DumpTotals(KeepTotal, &totals);
    EXPECT_TRUE(totals.empty());
    EXPECT_EQ(MEMORY_ALLOC(impossible), nullptr);
    EXPECT_EQ(g_seen.failures, 2) << "the message still goes to the handler";
    EXPECT_EQ(g_seen.reports, 2);
    MemoryManager_SetOutOfMemoryHandler(nullptr);
}

} // namespace

namespace {

// A free-standing pool of 64-byte elements, 63 to a page; it lives as long as the process, so
// that its pages stay reachable. Its free elements are taken first: the next take starts a page.
CBucketPool& DrainedPool(std::vector<void*>* held) {
    static CBucket<64, 4096, 0> pool;
    while (pool.FreeCount() > 0) held->push_back(pool.Alloc(false));
    return pool;
}

} // namespace

// A page hands its elements out from the highest down, each reading as the fill when it comes;
// freed ones come back first, and a chain runs on from the freed ones into those never handed out.
TEST(MemoryPool, FreshElementsComeHighestFirstFilledAsTheyGo) {
    std::vector<void*> held;
    CBucketPool& pool = DrainedPool(&held);
    const int32_t inUse = pool.InUseCount();

    auto* first = static_cast<uint8_t*>(pool.Alloc(false));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool.FreeCount(), 62);
    auto* second = static_cast<uint8_t*>(pool.Alloc(false));
    EXPECT_EQ(second, first - 64);
    EXPECT_TRUE(AllBytes(first, 64, 0x78));
    EXPECT_TRUE(AllBytes(second, 64, 0x78));
    EXPECT_TRUE(pool.Contains(first));
    EXPECT_TRUE(pool.Contains(second));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);

    std::memset(first, 0xAB, 64);
    EXPECT_TRUE(pool.Free(first));
    EXPECT_EQ(pool.FreeCount(), 62);
    void* chain = nullptr;
    ASSERT_EQ(pool.TakeChain(3, &chain), 3);
    auto* link = static_cast<uint8_t*>(chain);
    EXPECT_EQ(link, first) << "the freed element leads the chain";
    link = *reinterpret_cast<uint8_t**>(link);
    EXPECT_EQ(link, second - 64);
    EXPECT_TRUE(AllBytes(link + 8, 56, 0x78));
    link = *reinterpret_cast<uint8_t**>(link);
    EXPECT_EQ(link, second - 128);
    EXPECT_EQ(*reinterpret_cast<uint8_t**>(link), nullptr);
    EXPECT_EQ(pool.InUseCount(), inUse + 4);
    EXPECT_EQ(pool.FreeCount(), 59);
    pool.GiveChain(chain, 3);
    EXPECT_EQ(pool.FreeCount(), 62);
    EXPECT_EQ(pool.Alloc(true), first) << "the chain given back is handed out first";
    EXPECT_TRUE(AllBytes(first, 64, 0));

    // A chain longer than the page has left stops at its end; the next take starts a page.
    void* rest = nullptr;
    EXPECT_EQ(pool.TakeChain(1000, &rest), 61);
    EXPECT_EQ(pool.FreeCount(), 0);
    void* next = pool.Alloc(false);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(pool.FreeCount(), 62);
    EXPECT_TRUE(pool.Validate());
    held.push_back(next);
    held.push_back(second);
    EXPECT_EQ(pool.InUseCount(), inUse + 64);
}
