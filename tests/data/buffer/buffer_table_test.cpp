/*
 * Checks the table that hands out buffers by integer index: which slot is chosen, how the table
 * grows, what a lookup gives, which requests are refused and how its locks behave. Buffers enter
 * through Buffer_Create, Buffer_CreateFromMemory or a reserved index, are reached with Buffer_Get
 * and leave through Buffer_Free or Buffer_FreeAll. The table is shared state that outlives a test,
 * and the tests name exact indices such as 0, so they rely on the fixture emptying it before and
 * after each one.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "buffer_test_support.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/mutex.h"
#include "script/script_fixture.h"

namespace {

TEST_F(BufferTableTest, GrowsByDoublingAndReusesTheLowestSlot) {
    int32_t length = -1;
    EXPECT_EQ(Buffer_CountLive(&length), 0);
    EXPECT_EQ(length, 0);
    // 33 buffers are one more than 32 slots can hold, so the length of 64 checked next shows the
    // table doubled while the live count stayed at 33.
    for (int32_t i = 0; i < 33; ++i) ASSERT_EQ(Buffer_Create(4, BUFFER_FIXED, 1), i);
    EXPECT_EQ(Buffer_CountLive(&length), 33);
    EXPECT_EQ(length, 64);
    Buffer_Free(5);
    Buffer_Free(7);
    EXPECT_EQ(Buffer_Get(5), nullptr);
    EXPECT_EQ(Buffer_CountLive(nullptr), 31);
    // Slots 5 and 7 are holes now, so they must be filled in ascending order before the untouched
    // slot 33 is used.
    EXPECT_EQ(Buffer_Create(4, BUFFER_GROW, 1), 5);
    EXPECT_EQ(Buffer_Create(4, BUFFER_GROW, 1), 7);
    EXPECT_EQ(Buffer_Create(4, BUFFER_GROW, 1), 33);
    // Index 34 is an empty slot inside the table of 64, while 64 is the first index past its end;
    // both must look up as null.
    for (int32_t index : {-1, 34, 64, 1000}) EXPECT_EQ(Buffer_Get(index), nullptr) << index;
    Buffer_Free(-3); // nothing there: nothing happens
    Buffer_Free(500);
    Buffer_FreeAll();
    EXPECT_EQ(Buffer_CountLive(&length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(Buffer_Create(4, BUFFER_GROW, 1), 0);
}

// Against a plain scan for the lowest free slot, over bursts of buffers made and freed oldest
// first (event buffers), newest first and scattered, with growth on the way; a slot emptied by
// storing nothing into it is taken again too.
TEST_F(BufferTableTest, BurstsTakeTheLowestFreeSlot) {
    enum Order { kOldestFirst, kNewestFirst, kScattered };
    for (Order order : {kOldestFirst, kNewestFirst, kScattered}) {
        SCOPED_TRACE(static_cast<int>(order));
        Buffer_FreeAll();
        std::vector<int32_t> live;
        uint32_t seed = 777;
        // A free slot is known by its null lookup; in a full table the answer is the length, the
        // first slot that growth adds. The helper runs only while nothing is reserved, so it need
        // not tell a reserved slot from an empty one.
        auto lowestFree = [] {
            int32_t length = 0;
            Buffer_CountLive(&length);
            for (int32_t i = 0; i < length; ++i)
                if (Buffer_Get(i) == nullptr) return i;
            return length;
        };
        for (int round = 0; round < 30; ++round) {
            // Burst sizes run 1, 10, 19, 28, 37, 46 and repeat. With two thirds freed each round,
            // round 5 reaches 17 + 46 = 63 live buffers, and the two reservations below then need
            // 65 slots, more than a table of 64 has.
            for (int i = 0; i < 1 + round % 6 * 9; ++i) {
                const int32_t expected = lowestFree();
                ASSERT_EQ(Buffer_Create(4, BUFFER_FIXED, 1), expected) << "round " << round;
                live.push_back(expected);
            }
            const int32_t expected = lowestFree();
            const int32_t reserved = Buffer_AllocIndex();
            ASSERT_EQ(reserved, expected);
            const int32_t next = Buffer_AllocIndex();
            ASSERT_NE(next, reserved) << "a reserved slot is not free";
            // The higher slot is given back first, so the next reservation has to come back down
            // to the lower one.
            Buffer_Store(next, nullptr);
            Buffer_Store(reserved, nullptr);
            ASSERT_EQ(Buffer_AllocIndex(), reserved) << "given back by storing nothing";
            Buffer_Store(reserved, nullptr);
            for (size_t i = 0, destroys = live.size() * 2 / 3; i < destroys; ++i) {
                size_t at = order == kNewestFirst ? live.size() - 1 : 0;
                if (order == kScattered) {
                    // The fixed seed makes the scattered order repeatable, and the shift drops the
                    // low bits, which have short cycles in such a generator.
                    seed = seed * 1103515245u + 12345u;
                    at = (seed >> 8) % live.size();
                }
                Buffer_Free(live[at]);
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
            }
            ASSERT_EQ(Buffer_CountLive(nullptr), static_cast<int32_t>(live.size()));
        }
    }
    Buffer_FreeAll();
}

TEST_F(BufferTableTest, KindsAndRefusals) {
    int32_t fast = Buffer_Create(8, BUFFER_FAST, 0);
    int32_t wrap = Buffer_Create(8, BUFFER_WRAP, 16);
    ASSERT_GE(fast, 0);
    ASSERT_GE(wrap, 0);
    EXPECT_NE(dynamic_cast<Buffer_Fast*>(Buffer_Get(fast)), nullptr);
    EXPECT_NE(dynamic_cast<Buffer_Standard*>(Buffer_Get(wrap)), nullptr);
    EXPECT_EQ(Buffer_Get(wrap)->kind, BUFFER_WRAP);
    EXPECT_EQ(Buffer_Get(wrap)->alignment, 16);

    EXPECT_EQ(RaisedMessage([] { Buffer_Create(16, 7, 1); }),
              "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
    EXPECT_EQ(RaisedMessage([] { Buffer_Create(16, -1, 1); }).substr(0, 19), "Unknown buffer type");
    // Sizes that cannot be held fail without taking a slot.
    EXPECT_EQ(Buffer_Create(-1, BUFFER_FIXED, 1), -1);
    // The size alone fits in 32 bits, but adding the alignment of 4 does not.
    EXPECT_EQ(Buffer_Create(2147483647, BUFFER_FIXED, 4), -1);
    EXPECT_EQ(Buffer_CountLive(nullptr), 2);
    // Slots 0 and 1 are taken, so getting 2 shows that neither the raised errors nor the failed
    // sizes used up a slot.
    EXPECT_EQ(Buffer_Create(1, BUFFER_FIXED, 1), 2);
}

TEST_F(BufferTableTest, BuffersOverMemory) {
    // Standard kinds stand over the caller's block, taking it over when asked.
    auto* owned = static_cast<uint8_t*>(MemoryManager_Alloc(5, __FILE__, __LINE__, false));
    std::memcpy(owned, "hello", 5);
    // Ownership passes with the true argument, so the block has to come from MemoryManager_Alloc
    // and the test must not free it itself.
    int32_t over = Buffer_CreateFromMemory(owned, 5, true, BUFFER_GROW, 4);
    IBuffer* b = Buffer_Get(over);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->data, owned);
    EXPECT_EQ(b->usedSize, 5);
    EXPECT_EQ(b->position, 0);
    EXPECT_EQ(b->alignment, 4);
    Buffer_Free(over); // frees the block with the buffer

    uint8_t mine[3] = {1, 2, 3};
    int32_t borrowed = Buffer_CreateFromMemory(mine, 3, false, BUFFER_FIXED, 1);
    // The poke shows through in the array because the buffer works on the caller's bytes; the
    // array is on the stack, so freeing the buffer must leave it alone.
    Buffer_Get(borrowed)->Poke(0, BUFFER_U8, BufferValue_FromInteger(BUFFER_U8, 9));
    EXPECT_EQ(mine[0], 9);
    Buffer_Free(borrowed);
    EXPECT_EQ(mine[2], 3);

    // Fast buffers copy the bytes; their position ends at the size.
    int32_t fast = Buffer_CreateFromMemory(mine, 3, false, BUFFER_FAST, 1);
    IBuffer* f = Buffer_Get(fast);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->data, mine);
    EXPECT_EQ(std::memcmp(f->data, mine, 3), 0);
    EXPECT_EQ(f->position, 3);
    EXPECT_EQ(f->usedSize, 3);
    EXPECT_EQ(RaisedMessage([&] { Buffer_CreateFromMemory(mine, 3, false, 9, 1); }).substr(0, 19), "Unknown buffer type");
}

TEST_F(BufferTableTest, WritesByIndex) {
    int32_t index = Buffer_Create(2, BUFFER_GROW, 1);
    EXPECT_EQ(Buffer_WriteBytesByIndex(index, "abc", 3), 0);
    // The low byte 0x64 is 'd' and goes first, then 0x65 'e', so the value continues the text at
    // byte 3.
    EXPECT_EQ(Buffer_WriteValueByIndex(index, BUFFER_U16, BufferValue_FromInteger(BUFFER_U16, 0x6564)), 0);
    IBuffer* b = Buffer_Get(index);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->data), 5), "abcde");
    EXPECT_EQ(RaisedMessage([] { Buffer_WriteBytesByIndex(40, "abc", 3); }), "Illegal Buffer Index 40");
    EXPECT_EQ(RaisedMessage([] { Buffer_WriteValueByIndex(-2, BUFFER_U8, BufferValue_FromInteger(BUFFER_U8, 1)); }),
              "Illegal Buffer Index -2");
}

TEST_F(BufferTableTest, LocksAreMadeOnceAndReentrant) {
    Mutex* table = Buffer_TableMutex();
    EXPECT_EQ(table, Buffer_TableMutex());
    EXPECT_NE(table, Buffer_AllocMutex());
    MutexGuard outer(table);
    MutexGuard inner(table);
    MutexGuard alloc(Buffer_AllocMutex());
    EXPECT_EQ(Buffer_Create(4, BUFFER_FIXED, 1), 0); // creation under both locks
}

} // namespace
