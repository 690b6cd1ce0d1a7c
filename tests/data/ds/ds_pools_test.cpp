#include <vector>

#include "data/ds/containers/ds_grid.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/containers/ds_priority.h"
#include "data/ds/containers/ds_queue.h"
#include "data/ds/containers/ds_stack.h"
#include "data/ds/ds_free_all.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "ds_fixture.h"
#include "foundation/memory/memory_manager.h"

namespace {

// DsPool_Clear empties a slot without deleting what it pointed to, so addresses of plain ints can
// play the structures.
int dummy[64];

// Index allocation takes the lowest free slot; the count is a high-water mark and the array starts
// at 16 slots and doubles, the new ones free.
TEST(DsPools, IndexesReuseTheLowestFreeSlot) {
    DsPool pool{nullptr, 0, 0, 0};
    EXPECT_EQ(DsPool_AllocIndex(&pool), 0);
    pool.slots[0] = &dummy[0];
    DsPool_Clear(&pool, 0); // destroyed
    EXPECT_EQ(DsPool_AllocIndex(&pool), 0) << "create, destroy, create gets the first index again";
    // The count stays at 1 because slot 0 was reused and no new slot was opened.
    EXPECT_EQ(pool.count, 1);
    pool.slots[0] = &dummy[0];
    for (int expected : {1, 2}) {
        EXPECT_EQ(DsPool_AllocIndex(&pool), expected);
        pool.slots[expected] = &dummy[expected];
    }
    // With 1 and 2 still live, freeing 0 makes it the lowest hole; once it is filled, the next
    // index is 3.
    DsPool_Clear(&pool, 0);
    EXPECT_EQ(DsPool_AllocIndex(&pool), 0);
    pool.slots[0] = &dummy[0];
    EXPECT_EQ(DsPool_AllocIndex(&pool), 3);
    pool.slots[3] = &dummy[3];
    EXPECT_EQ(pool.capacity, 16);
    EXPECT_EQ(DsPool_CountLive(&pool), 4);

    // The subscript may read pool.slots before the allocation runs, so this one-line form needs
    // allocations that do not grow the array: 4 to 15 fit in 16 slots.
    for (int i = 4; i < 16; ++i) pool.slots[DsPool_AllocIndex(&pool)] = &dummy[i];
    EXPECT_EQ(pool.capacity, 16);
    // Nothing is stored at 16 yet, so slots 16 to 31 all read null and the later loop is given 16
    // again first.
    int32_t seventeenth = DsPool_AllocIndex(&pool);
    EXPECT_EQ(seventeenth, 16);
    EXPECT_EQ(pool.capacity, 32);
    for (int i = 16; i < 32; ++i) EXPECT_EQ(DsPool_At(&pool, i), nullptr);
    EXPECT_EQ(DsPool_At(&pool, 32), nullptr);
    EXPECT_EQ(DsPool_At(&pool, -1), nullptr);
    for (int i = 16; i < 32; ++i) pool.slots[DsPool_AllocIndex(&pool)] = &dummy[i];
    EXPECT_EQ(pool.capacity, 32);
    EXPECT_EQ(DsPool_AllocIndex(&pool), 32);
    EXPECT_EQ(pool.capacity, 64);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(DsPool_At(&pool, i), &dummy[i]) << "kept across the growth: " << i;
    MemoryManager_Free(pool.slots);
}

// Against a plain scan for the lowest free slot, over bursts of creates and destroys in every
// order: first in first out (events), last in first out, and scattered; an index asked for twice
// before its structure is stored is the same index.
TEST(DsPools, AllocationMatchesTheLowestFreeSlotOverBursts) {
    enum Order { kOldestFirst, kNewestFirst, kScattered };
    for (Order order : {kOldestFirst, kNewestFirst, kScattered}) {
        SCOPED_TRACE(static_cast<int>(order));
        DsPool pool{nullptr, 0, 0, 0};
        std::vector<int32_t> live;
        uint32_t seed = 12345;
        // The reference model: the first null below the count, or the count itself when there is
        // no hole.
        auto lowestFree = [&pool] {
            for (int32_t i = 0; i < pool.count; ++i)
                if (pool.slots[i] == nullptr) return i;
            return pool.count;
        };
        for (int round = 0; round < 40; ++round) {
            // Bursts cycle through 1, 6, 11, 16, 21, 26 and 31 creates.
            const int creates = 1 + round % 7 * 5;
            for (int i = 0; i < creates; ++i) {
                const int32_t expected = lowestFree();
                const int32_t index = DsPool_AllocIndex(&pool);
                ASSERT_EQ(index, expected) << "round " << round;
                ASSERT_EQ(DsPool_AllocIndex(&pool), index) << "nothing stored yet: the same slot again";
                pool.slots[index] = &dummy[index % 64];
                live.push_back(index);
            }
            // Rounded down, so some always stay: 7 live lose 4 and keep 3, 1 live loses none. The
            // list therefore never runs empty inside the loop and the modulo below never divides
            // by zero.
            const size_t destroys = live.size() * 2 / 3;
            for (size_t i = 0; i < destroys; ++i) {
                size_t at = order == kOldestFirst ? 0 : order == kNewestFirst ? live.size() - 1 : 0;
                if (order == kScattered) {
                    // A fixed seed with wrapping unsigned arithmetic repeats the same scatter on
                    // every run; the shift drops the low bits, which vary least.
                    seed = seed * 1103515245u + 12345u;
                    at = (seed >> 8) % live.size();
                }
                DsPool_Clear(&pool, live[at]);
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
            }
            ASSERT_EQ(DsPool_CountLive(&pool), static_cast<int32_t>(live.size()));
        }
        MemoryManager_Free(pool.slots);
    }
}

TEST(DsPools, PrecisionKeepsTheAbsoluteValue) {
    DS_SetPrecision(-0.5);
    EXPECT_EQ(DS_GetPrecision(), 0.5);
    DS_SetPrecision(1e-08);
    EXPECT_EQ(DS_GetPrecision(), 1e-08);
}

TEST(DsPools, MapSlotsAndDestroy) {
    DS_FreeAll();
    int32_t a = DS_AddMap(new CDS_Map());
    EXPECT_NE(DS_GetMap(a), nullptr);
    DsPool* maps = DsPool_Get(DS_KIND_MAP);
    // Index count can be probed as an allocated but unused slot only while it is below the
    // capacity.
    ASSERT_LT(maps->count, maps->capacity);
    EXPECT_EQ(DS_GetMap(maps->count), nullptr) << "between the count and the capacity every slot reads null";
    EXPECT_EQ(DS_GetMap(-1), nullptr);
    DS_DestroyMap(a);
    EXPECT_EQ(DS_GetMap(a), nullptr);
    EXPECT_EQ(RaisedError([&] { DS_DestroyMap(a); }), "") << "a freed slot below the count is accepted silently";
    EXPECT_EQ(RaisedError([&] { DS_DestroyMap(maps->count); }), "Data structure with index does not exist.");
    EXPECT_EQ(RaisedError([&] { DS_DestroyList(-1); }), "Data structure with index does not exist.");
    EXPECT_EQ(DsPool_Get(0), nullptr);
    EXPECT_EQ(DsPool_Get(7), nullptr);
}

TEST(DsPools, FreeAllEmptiesEveryPool) {
    const int32_t kinds[] = {DS_KIND_MAP, DS_KIND_LIST, DS_KIND_STACK, DS_KIND_QUEUE, DS_KIND_GRID, DS_KIND_PRIORITY};
    for (int32_t kind : kinds) {
        DsPool* pool = DsPool_Get(kind);
        for (int i = 0; i < 3; ++i) {
            int32_t index = DsPool_AllocIndex(pool);
            switch (kind) {
            case DS_KIND_MAP: pool->slots[index] = new CDS_Map(); break;
            case DS_KIND_LIST: pool->slots[index] = new CDS_List(); break;
            case DS_KIND_STACK: pool->slots[index] = new CDS_Stack(); break;
            case DS_KIND_QUEUE: pool->slots[index] = new CDS_Queue(); break;
            case DS_KIND_GRID: pool->slots[index] = new CDS_Grid(2, 2); break;
            default: pool->slots[index] = new CDS_Priority(); break;
            }
        }
    }
    RValue text = String("held");
    // Slot 0 is certain to be filled, since allocation takes the lowest free slot.
    static_cast<CDS_List*>(DsPool_Get(DS_KIND_LIST)->slots[0])->Add(&text);
    EXPECT_EQ(text.str->refCount, 2);
    // Both fields get values other than the ones DS_FreeAll restores, so the checks below can
    // fail.
    g_DsState.asyncLoadMap = 5;
    g_DsState.runtimeChecks = false;
    int32_t counts[7];
    // Taken before the release, and possibly above 3 because earlier tests raised the marks.
    for (int32_t kind : kinds) counts[kind] = DsPool_Get(kind)->count;
    DS_FreeAll();
    for (int32_t kind : kinds) {
        EXPECT_EQ(DsPool_CountLive(DsPool_Get(kind)), 0) << kind;
        EXPECT_EQ(DsPool_Get(kind)->count, counts[kind]) << "counts keep their values";
    }
    EXPECT_EQ(text.str->refCount, 1) << "what the structures held is released";
    EXPECT_EQ(g_DsState.asyncLoadMap, -1);
    EXPECT_TRUE(g_DsState.runtimeChecks) << "the next package's grid accessors are registered checked";
    RValue_Free(&text);
}

} // namespace
