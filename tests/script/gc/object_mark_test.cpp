/*
 * Checks one marking step of the collector. Mark sets the object's bit in a bitmap indexed by
 * table slot and puts the objects it reaches on a shared queue, flagging them as queued; a second
 * call for the same object returns false. An array and a container are marked in turn with the
 * same bitmap, and the queue is emptied between them so that their results stay apart.
 */
#include <gtest/gtest.h>

#include <set>

#include "script/gc/collector.h"
#include "script/gc/object_container.h"
#include "script/gc/object_creation.h"
#include "script/script_fixture.h"
#include "script/values/ref_array.h"

namespace {

// Gathers the queue into a set, so the tests do not depend on the order of queueing. An object
// queued twice would look the same as one queued once.
std::set<CVObjectBase*> Queued() {
    std::set<CVObjectBase*> objects;
    for (int32_t i = 0; i < GC_GetMarkQueueCount(); ++i) objects.insert(GC_GetMarkQueueEntry(i)->object);
    return objects;
}

// Marking an object sets its bit and queues what it reaches: the prototype, members, and what each
// class adds (array items, container members).
TEST(ObjectMark, ObjectsQueueWhatTheyReach) {
    GC_ClearMarkQueue();
    CVObjectBase* prototype = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    CVObjectBase* member = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    CVObjectBase* item = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    CVObjectBase* held = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);

    RValue array{};
    CreateArrayOfReals(&array, 0);
    RValue itemValue = ObjectValue(item);
    ArrayPushValue(&array, &itemValue);
    array.arr->m_prototype = prototype;
    *array.arr->GetSlot(1) = ObjectValue(member);

    // Rounds up to whole 32-bit words: a capacity of 33 needs 2 words, which gives 64 bits.
    std::vector<uint32_t> bitmap((GC_GetTableCapacity() + 31) / 32);
    int32_t bits = static_cast<int32_t>(bitmap.size() * 32);
    ASSERT_TRUE(array.arr->Mark(bitmap.data(), bits));
    int32_t slot = array.arr->m_tableSlot;
    // The upper part of the slot picks the word and the low five bits the bit: slot 37 is bit 5 of
    // word 1.
    EXPECT_NE(bitmap[slot >> 5] & (1u << (slot & 31)), 0u);
    EXPECT_EQ(Queued(), (std::set<CVObjectBase*>{prototype, member, item}));
    EXPECT_NE(item->m_flags & OBJECT_FLAG_QUEUED, 0u);
    EXPECT_FALSE(array.arr->Mark(bitmap.data(), bits)) << "once per cycle";
    GC_ClearMarkQueue();
    // Clearing the queue must also clear the flag, or the object would still count as queued.
    EXPECT_EQ(item->m_flags & OBJECT_FLAG_QUEUED, 0u);

    auto* container = new GCObjectContainer();
    container->Add(held);
    // The bitmap still holds the array's bit, but the container has its own slot, so its first
    // marking succeeds.
    ASSERT_TRUE(container->Mark(bitmap.data(), bits));
    EXPECT_EQ(Queued(), (std::set<CVObjectBase*>{held}));
    GC_ClearMarkQueue();
}

} // namespace
