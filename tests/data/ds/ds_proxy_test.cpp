#include <set>
#include <vector>

#include "data/ds/containers/ds_grid.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/containers/ds_queue.h"
#include "data/ds/ds_free_all.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_proxy.h"
#include "ds_fixture.h"
#include "script/gc/collector.h"
#include "script/gc/object_container.h"
#include "script/gc/root_stack.h"

namespace {

std::set<CVObjectBase*> Queued() {
    std::set<CVObjectBase*> objects;
    for (int32_t i = 0; i < GC_GetMarkQueueCount(); ++i) objects.insert(GC_GetMarkQueueEntry(i)->object);
    return objects;
}

struct Bitmap {
    Bitmap() : bits((GC_GetTableCapacity() + 31) / 32 + 1) {}
    bool Has(const CVObjectBase* object) const {
        int32_t slot = object->m_tableSlot;
        return (bits[slot >> 5] & (1u << (slot & 31))) != 0;
    }
    int32_t Count() const { return static_cast<int32_t>(bits.size() * 32); }
    std::vector<uint32_t> bits;
};

TEST(DsProxy, MadeOnTheFirstCollectableValueAndDetachedByClear) {
    GCObjectContainer* roots = TestGlobalRoots();
    CDS_List list;
    RValue number = Real(1), text = String("t");
    list.Add(&number);
    list.Add(&text);
    EXPECT_EQ(list.m_proxy, nullptr) << "numbers and strings need no proxy";
    RValue object = NewStruct();
    int32_t rootsBefore = GC_RootCount();
    list.Add(&object);
    ASSERT_NE(list.m_proxy, nullptr);
    DS_GCProxy* proxy = list.m_proxy;
    EXPECT_EQ(proxy->m_dsKind, DS_KIND_LIST);
    EXPECT_EQ(proxy->m_kind, OBJECT_KIND_CONTAINER);
    EXPECT_TRUE(roots->Contains(proxy)) << "kept alive by the global root container";
    EXPECT_EQ(GC_RootCount(), rootsBefore) << "the temporary root is popped after the store";

    // Marking the proxy queues every held object.
    GC_ClearMarkQueue();
    Bitmap bitmap;
    ASSERT_TRUE(proxy->Mark(bitmap.bits.data(), bitmap.Count()));
    EXPECT_EQ(Queued(), (std::set<CVObjectBase*>{object.obj}));
    GC_ClearMarkQueue();

    list.Clear();
    EXPECT_EQ(list.m_proxy, nullptr);
    EXPECT_EQ(proxy->m_dsKind, -1);
    EXPECT_FALSE(roots->Contains(proxy)) << "a detached proxy is left to the collector";
    list.Add(&object);
    EXPECT_NE(list.m_proxy, nullptr) << "a store after a clear makes a new proxy";
    EXPECT_NE(list.m_proxy, proxy);
    RValue_Free(&text);
}

// The collector reaches a struct held only by a map through the map's proxy: it survives
// collections, young and full, while the map exists, and dies with the map.
TEST(DsProxy, StructHeldOnlyByAMapLivesAsLongAsTheMap) {
    TestGlobalRoots();
    DS_FreeAll();
    RValue held = NewStruct();
    CVObjectBase* object = held.obj;
    ObjectWatch watch(object);
    RValue key = String("k");
    int32_t index = DS_AddMap(new CDS_Map());
    {
        DsMutexGuard lock;
        DS_GetMap(index)->Add(&key, &held);
    }
    RValue_Free(&key);
    DS_GCProxy* proxy = DS_GetMap(index)->m_proxy;
    ASSERT_NE(proxy, nullptr);

    // The pools' own marking walk finds it too.
    Bitmap bitmap;
    DS_MarkHeldValues(bitmap.bits.data(), bitmap.Count());
    EXPECT_TRUE(bitmap.Has(object));

    GC_Collect(0);
    EXPECT_TRUE(watch.Alive());
    GC_CollectFull();
    EXPECT_TRUE(watch.Alive());
    GC_Collect(0);
    EXPECT_TRUE(watch.Alive());

    DS_DestroyMap(index);
    EXPECT_EQ(proxy->m_dsKind, -1);
    EXPECT_FALSE(TestGlobalRoots()->Contains(proxy));
    GC_CollectFull();
    EXPECT_FALSE(watch.Alive());
}

TEST(DsProxy, HeldValuesOfQueuesAndGrids) {
    TestGlobalRoots();
    // A struct in a slot already dequeued is still held until the slot is overwritten or cleared.
    CDS_Queue queue;
    RValue object = NewStruct(), out = Undefined();
    queue.Enqueue(&object);
    queue.Dequeue(&out);
    ASSERT_NE(queue.m_proxy, nullptr);
    GC_ClearMarkQueue();
    Bitmap bitmap;
    ASSERT_TRUE(queue.m_proxy->Mark(bitmap.bits.data(), bitmap.Count()));
    EXPECT_EQ(Queued(), (std::set<CVObjectBase*>{object.obj}));
    GC_ClearMarkQueue();

    // A struct in a grid cell that a resize keeps is still held.
    CDS_Grid grid(3, 3);
    grid.SetCell(0, DS_GRID_SET, 1, 1, &object);
    ASSERT_TRUE(grid.Resize(2, 2));
    std::vector<const RValue*> held;
    DS_ForEachHeldValue(
        DS_KIND_GRID, &grid, [](const RValue* value, void* context) {
            if (value->kind == KIND_OBJECT) static_cast<std::vector<const RValue*>*>(context)->push_back(value);
        },
        &held);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]->obj, object.obj);

    // A copy of a structure with a proxy gets one of its own.
    CDS_Grid copy(1, 1);
    copy.Copy(&grid);
    EXPECT_NE(copy.m_proxy, nullptr);
    EXPECT_NE(copy.m_proxy, grid.m_proxy);
}

} // namespace
