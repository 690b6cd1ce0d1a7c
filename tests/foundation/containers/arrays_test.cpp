/*
 * Checks the array and list containers for how they grow, what order they keep and, above all,
 * what they release. Objects that log their own destruction show which elements an owning array
 * deletes and when, while the memory manager's count of large blocks shows what the freeing arrays
 * give back. The plain array serves as the contrast, since it forgets its pointers without
 * touching what they point to. The remaining tests follow capacity, order and links step by step
 * through additions and removals.
 */
#include <gtest/gtest.h>
#include <vector>

#include "foundation/containers/arrays.h"
#include "foundation/containers/linked_list.h"
#include "foundation/containers/list.h"
#include "foundation/containers/pointer_list.h"
#include "support/pools.h"

namespace {

// Ids in the order their objects were destroyed. Tests that use it clear it first, since objects
// from an earlier test may still have added to it.
std::vector<int> g_destroyed;

struct Tracked {
    explicit Tracked(int id) : id(id) {}
    ~Tracked() { g_destroyed.push_back(id); }
    int id;
};

TEST(Arrays, OwningArrayDeletesWhatItDrops) {
    g_destroyed.clear();
    auto* array = new cOwningArrayDelete<Tracked*>();
    array->SetLength(5);
    for (int i = 0; i < 5; ++i) (*array)[i] = new Tracked(i);
    array->SetLength(5);
    EXPECT_TRUE(g_destroyed.empty()) << "the same length releases nothing";

    // The dropped tail is deleted from the lowest index up, and elements 0 and 1 stay alive.
    array->SetLength(2);
    EXPECT_EQ(g_destroyed, (std::vector<int>{2, 3, 4}));
    // Slots gained by growing again must be null; an old pointer left there would be deleted a
    // second time.
    array->SetLength(5);
    EXPECT_EQ((*array)[2], nullptr);
    EXPECT_EQ((*array)[3], nullptr);
    EXPECT_EQ((*array)[4], nullptr);
    EXPECT_EQ((*array)[1]->id, 1);

    // Index 5 is one past the end; a bad index is answered with false and deletes nothing.
    EXPECT_FALSE(array->ReleaseElement(5));
    EXPECT_FALSE(array->ReleaseElement(-1));
    EXPECT_TRUE(array->ReleaseElement(0));
    EXPECT_EQ(g_destroyed, (std::vector<int>{2, 3, 4, 0}));

    // Deleting through the base reaches the owning destructor only if the base's destructor is
    // virtual. Only 1 joins the log, because element 0 is already released and the others are
    // null.
    delete static_cast<cArray<Tracked*>*>(array); // through the base, as owners hold them
    EXPECT_EQ(g_destroyed, (std::vector<int>{2, 3, 4, 0, 1}));
}

TEST(Arrays, PlainArrayOnlyForgets) {
    g_destroyed.clear();
    // This object lives on the stack, so an array that deleted it would corrupt memory. Its own
    // destructor logs 7 only after the last check.
    Tracked kept(7);
    {
        cArray<Tracked*> array;
        array.SetLength(1);
        array[0] = &kept;
        array.Clear();
        EXPECT_EQ(array.Length(), 0);
        EXPECT_EQ(array.Elements(), nullptr);
    }
    EXPECT_TRUE(g_destroyed.empty());
}

TEST(Arrays, OwningFreeArrayFreesItsBlocks) {
    MemoryTotals before = MemoryManager_GetTotals();
    {
        cOwningArrayFree<char*> names;
        names.SetLength(2);
        names[0] = static_cast<char*>(MEMORY_ALLOC(1000));
        names[1] = static_cast<char*>(MEMORY_ALLOC(2000));
        int32_t slotBlock = MemoryManager_IsAllocated(names.Elements()) ? 1 : 0; // a pool element when pools are on
        // The two names count as large blocks, and the array's own slots add a third when they did
        // not come from a pool.
        EXPECT_EQ(MemoryManager_GetTotals().largeCount, before.largeCount + 2 + slotBlock);
    }
    EXPECT_EQ(MemoryManager_GetTotals().largeCount, before.largeCount);
}

// Only a length of 0 frees, and only blocks the manager handed out as large blocks: a pool
// element and a pointer into other data are left alone.
TEST(Arrays, ArrayMemoryFreesOnlyItsLargeBlocks) {
    // Without pools the 20-byte block would not be a pool element, and the difference tested here
    // would be gone.
    SKIP_WITHOUT_POOLS();
    static char packageData[] = "room_start";
    char* big = static_cast<char*>(MEMORY_ALLOC(600));
    char* small = static_cast<char*>(MEMORY_ALLOC(20));
    ASSERT_TRUE(MemoryManager_IsAllocated(big));
    ASSERT_FALSE(MemoryManager_IsAllocated(small));

    auto* names = new cARRAY_MEMORY<char*>();
    names->setLength(3);
    (*names)[0] = big;
    (*names)[1] = small;
    (*names)[2] = packageData;
    // This drops the slot of the static text; the large block must survive it as well.
    names->setLength(2);
    EXPECT_EQ(names->Count(), 2) << "shrinking frees nothing";
    EXPECT_TRUE(MemoryManager_IsAllocated(big));

    int32_t largeBefore = MemoryManager_GetTotals().largeCount;
    names->setLength(0);
    EXPECT_EQ(names->Count(), 0);
    EXPECT_EQ(MemoryManager_GetTotals().largeCount, largeBefore - 1) << "the 600-byte name";
    EXPECT_EQ(static_cast<unsigned char>(packageData[0]), 'r');
    // The array left the pool element alone, so the test still has to free it.
    MemoryManager_Free(small);
    delete names;
}

struct Record {
    int32_t a;
    double b;
};

TEST(Arrays, StructureArrayZeroesNewRecords) {
    cARRAY_STRUCTURE<Record> records;
    records.setLength(2);
    // Record 1 is filled before growing to show that old records are kept while new ones start as
    // zero.
    records[1] = {5, 2.5};
    records.setLength(4);
    EXPECT_EQ(records.Count(), 4);
    EXPECT_EQ(records[1].a, 5);
    EXPECT_EQ(records[3].a, 0);
    EXPECT_EQ(records[3].b, 0.0);
    records.setLength(0);
    EXPECT_EQ(records.Count(), 0);
    EXPECT_EQ(records.Elements(), nullptr);
}

TEST(Arrays, GrowArrayGrowsByItsStep) {
    cGrowArray<int*> array;
    EXPECT_EQ(array.Capacity(), 8);
    int values[9] = {};
    // The ninth append finds all 8 slots taken and raises the capacity to 16.
    for (int& value : values) array.Append(&value);
    EXPECT_EQ(array.Capacity(), 16);
    EXPECT_EQ(array.Count(), 9);
    EXPECT_EQ(array[8], &values[8]);
    array.SetCapacity(0);
    EXPECT_EQ(array.Count(), 0);
}

TEST(Arrays, PointerListAddsEachPointerOnce) {
    PointerList list{};
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(PointerList_AddUnique(&list, &a), 0);
    EXPECT_EQ(list.capacity, 1);
    EXPECT_EQ(PointerList_AddUnique(&list, &b), 1);
    // The answer is the pointer's index, here the existing 0. The capacity went from 1 to 2 for b,
    // and this call finds 2 of 2 slots used, so it grows to 4 although nothing is added.
    EXPECT_EQ(PointerList_AddUnique(&list, &a), 0);
    EXPECT_EQ(list.capacity, 4) << "a full list doubles before it looks";
    EXPECT_EQ(PointerList_AddUnique(&list, &c), 2);
    EXPECT_EQ(list.count, 3);
    PointerList_Free(&list);
}

TEST(List, DoublesWhenFullAndRemovesInOrder) {
    List<int32_t> list;
    EXPECT_EQ(list.Capacity(), 32);
    // Each of 0 to 3 is stored eight times. With the 9 added below that makes 33 items, and
    // removing every 2 leaves 25, the 9 last at index 24.
    for (int32_t i = 0; i < 32; ++i) list.Add(i % 4);
    EXPECT_EQ(list.Capacity(), 32);
    list.Add(9);
    EXPECT_EQ(list.Capacity(), 64);
    EXPECT_EQ(list.Count(), 33);

    EXPECT_TRUE(list.Remove(2));
    EXPECT_EQ(list.Count(), 25) << "every slot holding the item goes";
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], 1);
    EXPECT_EQ(list[2], 3);
    EXPECT_EQ(list[24], 9);
    EXPECT_FALSE(list.Remove(2));
    EXPECT_EQ(list.Count(), 25);
}

TEST(LinkedList, AddsAtTheEndAndUnlinksAnywhere) {
    SLinkedList<int> list;
    auto* first = list.Add(1);
    auto* middle = list.Add(2);
    auto* last = list.Add(3);
    EXPECT_EQ(list.First(), first);
    EXPECT_EQ(list.Last(), last);
    EXPECT_EQ(first->next, middle);
    EXPECT_EQ(last->previous, middle);
    EXPECT_EQ(list.Count(), 3);

    list.Remove(middle);
    EXPECT_EQ(first->next, last);
    EXPECT_EQ(last->previous, first);
    // Removing the first node must also clear the back link of the node that takes its place.
    list.Remove(first);
    EXPECT_EQ(list.First(), last);
    EXPECT_EQ(last->previous, nullptr);
    EXPECT_EQ(list.Find(3), last);
    EXPECT_EQ(list.Find(1), nullptr);
    list.Remove(last);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    EXPECT_EQ(list.Count(), 0);
    // Adding to an emptied list must set both ends again, so one node is first and last.
    list.Add(4);
    EXPECT_EQ(list.First(), list.Last());
}

} // namespace
