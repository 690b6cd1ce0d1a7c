#include "data/ds/ds_free_all.h"
#include "data/ds/ds_grid.h"
#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_priority.h"
#include "data/ds/ds_queue.h"
#include "data/ds/ds_stack.h"
#include "data/ds/ds_state.h"
#include "ds_fixture.h"
#include "foundation/memory_manager.h"

namespace {

int dummy[64];

// Index allocation takes the lowest free slot; the count is a high-water mark and the array grows
// by 16 slots at a time, the new ones free.
TEST(DsPools, IndexesReuseTheLowestFreeSlot) {
    DsPool pool{nullptr, 0, 0};
    EXPECT_EQ(DsPool_AllocIndex(&pool), 0);
    pool.slots[0] = &dummy[0];
    pool.slots[0] = nullptr; // destroyed
    EXPECT_EQ(DsPool_AllocIndex(&pool), 0) << "create, destroy, create gets the first index again";
    EXPECT_EQ(pool.count, 1);
    pool.slots[0] = &dummy[0];
    for (int expected : {1, 2}) {
        EXPECT_EQ(DsPool_AllocIndex(&pool), expected);
        pool.slots[expected] = &dummy[expected];
    }
    pool.slots[0] = nullptr;
    EXPECT_EQ(DsPool_AllocIndex(&pool), 0);
    pool.slots[0] = &dummy[0];
    EXPECT_EQ(DsPool_AllocIndex(&pool), 3);
    pool.slots[3] = &dummy[3];
    EXPECT_EQ(pool.capacity, 16);
    EXPECT_EQ(DsPool_CountLive(&pool), 4);

    for (int i = 4; i < 16; ++i) pool.slots[DsPool_AllocIndex(&pool)] = &dummy[i];
    EXPECT_EQ(pool.capacity, 16);
    int32_t seventeenth = DsPool_AllocIndex(&pool);
    EXPECT_EQ(seventeenth, 16);
    EXPECT_EQ(pool.capacity, 32);
    for (int i = 16; i < 32; ++i) EXPECT_EQ(DsPool_At(&pool, i), nullptr);
    EXPECT_EQ(DsPool_At(&pool, 32), nullptr);
    EXPECT_EQ(DsPool_At(&pool, -1), nullptr);
    MemoryManager_Free(pool.slots);
}

TEST(DsPools, PrecisionKeepsTheAbsoluteValue) {
    DS_SetPrecision(-0.5);
    EXPECT_EQ(DS_GetPrecision(), 0.5);
    DS_SetPrecision(1e-08);
    EXPECT_EQ(DS_GetPrecision(), 1e-08);
}

TEST(DsPools, MapSlotsAndDestroy) {
    DS_FreeAll();
    int32_t a = DS_AllocMapIndex();
    DS_SetMapSlot(a, new CDS_Map());
    EXPECT_NE(DS_GetMap(a), nullptr);
    DsPool* maps = DsPool_Get(DS_KIND_MAP);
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
    static_cast<CDS_List*>(DsPool_Get(DS_KIND_LIST)->slots[0])->Add(&text);
    EXPECT_EQ(text.str->refCount, 2);
    g_DsState.asyncLoadMap = 5;
    g_DsState.runtimeChecks = false;
    int32_t counts[7];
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
