#include <gtest/gtest.h>

#include <cstdint>

#include "script/gc/value_slot_pool.h"

namespace {

// Pools live as long as the process, as the engine's does: their pages are never given back.
RValueSlotPool& FreshPool() {
    static RValueSlotPool* pool = new RValueSlotPool();
    return *pool;
}

TEST(RValueSlotPool, PagesAreCarvedFromTheirEnd) {
    RValueSlotPool& pool = FreshPool();
    RValue* first = pool.Alloc();
    EXPECT_EQ(pool.Bucket().FreeCount(), RValueSlotPool::kSlotsPerPage - 1) << "the first allocation makes one page";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    EXPECT_EQ(first->flags, 0x78787878u) << "a slot never used reads as the page's fill";
    RValue* second = pool.Alloc();
    EXPECT_EQ(second, first - 1) << "handed out from the end of the page towards its start";

    for (int32_t i = 2; i < RValueSlotPool::kSlotsPerPage; ++i) pool.Alloc();
    EXPECT_EQ(pool.Bucket().FreeCount(), 0);
    RValue* next = pool.Alloc(); // allocation 65536 makes the second page
    EXPECT_EQ(pool.Bucket().FreeCount(), RValueSlotPool::kSlotsPerPage - 1);
    EXPECT_TRUE(pool.Bucket().Contains(next));
    EXPECT_TRUE(pool.Bucket().Contains(first));

    // Given-back slots come first, last in first out, and count as free bytes.
    uint64_t freeBytes = pool.FreeBytes();
    pool.Release(second);
    pool.Release(first);
    EXPECT_EQ(pool.ReturnedCount(), 2);
    EXPECT_EQ(pool.FreeBytes(), freeBytes + 32);
    EXPECT_EQ(pool.Alloc(), first);
    EXPECT_EQ(pool.Alloc(), second);
    EXPECT_EQ(pool.ReturnedCount(), 0);

    // The pool's own free takes only its slots.
    EXPECT_TRUE(pool.Bucket().Free(next));
    RValue outside{};
    EXPECT_FALSE(pool.Bucket().Free(&outside));
    EXPECT_TRUE(pool.Bucket().Validate());
}

TEST(RValueSlotPool, EngineSlotsAreSixteenBytesAndRecycled) {
    RValue* slot = RValueSlot_Alloc();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(slot) % 16, 0u);
    uint64_t freeBytes = RValueSlot_FreeBytes();
    RValueSlot_Release(slot);
    EXPECT_EQ(RValueSlot_FreeBytes(), freeBytes + 16);
    EXPECT_EQ(RValueSlot_Alloc(), slot);
}

} // namespace
