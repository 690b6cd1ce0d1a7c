#include <cstdint>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "foundation/memory/memory_pool.h"
#include "foundation/memory/page_prefault.h"

namespace {

uintptr_t SystemPage() { return static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)); }

// The whole system pages of [block, block + bytes) that are not resident; -1 when mincore fails.
int64_t PagesNotResident(const void* block, size_t bytes) {
    const uintptr_t page = SystemPage();
    uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    std::vector<unsigned char> resident((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0) return -1;
    int64_t missing = 0;
    for (unsigned char r : resident) missing += (r & 1) == 0 ? 1 : 0;
    return missing;
}

bool Inside(const void* pointer, const void* block, size_t bytes) {
    auto p = reinterpret_cast<uintptr_t>(pointer);
    auto b = reinterpret_cast<uintptr_t>(block);
    return p >= b && p < b + bytes;
}

} // namespace

// A pool that adds a page takes the block of the next one at once and queues it; once the queue
// is served every whole page of that block is resident, and the pool's next page is that block.
TEST(PagePrefault, APoolsNextPageIsTakenAheadAndTouchedInBeforeItServes) {
    // A free-standing pool of 1 MiB pages (above the C heap's mapping threshold), living as long
    // as the process so that its pages stay mapped; its free elements are taken first.
    static CBucket<256, 1 << 20, 0> pool;
    std::vector<void*> held;
    while (pool.FreeCount() > 0) held.push_back(pool.Alloc(false));
    PagePrefault_Serve(); // what earlier pages queued

    void* first = pool.Alloc(false); // starts a page
    ASSERT_NE(first, nullptr);
    const void* spare = pool.SpareBlock();
    ASSERT_NE(spare, nullptr);
    EXPECT_FALSE(pool.Contains(spare)) << "the spare is not a page of the pool yet";
    EXPECT_GE(PagePrefault_Waiting(), 1);
    EXPECT_GE(PagePrefault_Serve(), 1);
    EXPECT_EQ(PagePrefault_Waiting(), 0);
    EXPECT_EQ(PagesNotResident(spare, pool.PageBlockBytes()), 0);

    while (pool.FreeCount() > 0) held.push_back(pool.Alloc(false));
    void* next = pool.Alloc(false);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(Inside(next, spare, pool.PageBlockBytes())) << "the next page is the block taken ahead";
    EXPECT_TRUE(pool.Contains(next));
    EXPECT_NE(pool.SpareBlock(), nullptr);
    EXPECT_NE(pool.SpareBlock(), spare) << "a new spare stands behind it";
    PagePrefault_Serve();
    held.push_back(first);
    held.push_back(next);
    for (void* element : held) EXPECT_TRUE(pool.Free(element));
}

// Touching in maps pages without changing a byte, so a block may be written while it is served;
// blocks with no whole page and the queue's edges are handled.
TEST(PagePrefault, TouchingInKeepsWhatABlockHolds) {
    const size_t page = SystemPage();
    void* block = mmap(nullptr, 8 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(block);
    bytes[3 * page + 5] = 0xAB;
    PagePrefault_Serve();
    ASSERT_TRUE(PagePrefault_Queue(bytes + 1, 8 * page - 1)) << "a block not starting on a page";
    EXPECT_TRUE(PagePrefault_Queue(bytes + 1, 10)) << "no whole page: nothing to queue";
    EXPECT_EQ(PagePrefault_Waiting(), 1);
    EXPECT_EQ(PagePrefault_Serve(), 1);
    EXPECT_EQ(bytes[3 * page + 5], 0xAB);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(PagesNotResident(bytes + page, 7 * page), 0) << "the whole pages after the first byte";

    // A full queue says so; nothing queued is lost.
    int queued = 0;
    while (PagePrefault_Queue(bytes, 8 * page)) ++queued;
    EXPECT_GT(queued, 0);
    EXPECT_EQ(PagePrefault_Waiting(), queued);
    EXPECT_EQ(PagePrefault_Serve(), queued);
    munmap(block, 8 * page);
}
