/*
 * Checks how an object keeps its members in a hash map keyed by variable id, and how reads and
 * writes also reach inline values, a prototype or a native property. NewStructWithSlots gives a
 * struct without inline values, so GetSlot has to use the map, which it makes on first use.
 * FindSlot looks without creating; GetOrCreate may hand back the prototype's slot, while
 * GetOwnForWrite gives the object a slot of its own. The expected orders and sizes follow from the
 * hash and the growth threshold.
 */
#include <gtest/gtest.h>

#include <vector>

#include "script/gc/object_creation.h"
#include "script/script_fixture.h"
#include "script/structs/native_property.h"

namespace {

// With zero inline values each id goes to the property map. The default kind is what a slot made
// by GetSlot starts with.
CVObjectBase* NewStructWithSlots(uint32_t defaultKind = KIND_UNSET) {
    return CreateObjectOfKind(0, defaultKind, OBJECT_KIND_STRUCT, false);
}

// Walks the map in its own order. The map pointer is dereferenced unchecked, so at least one slot
// must have been made before the call.
std::vector<int32_t> MemberOrder(const CVObjectBase* object) {
    std::vector<int32_t> ids;
    for (const auto& entry : *object->m_propertyMap) ids.push_back(entry.key);
    return ids;
}

TEST(PropertyMap, KeyHashIsTheGoldenRatioMultiply) {
    // The multiplication wraps modulo 2^32, hence the unsigned arithmetic. The constant ends in
    // hex F, which is -1 modulo 16, so the low four bits of the hash are those of id + 1: id 3
    // gives 4.
    for (int32_t id : {0, 1, 7, 100000, 123456, 99999999})
        EXPECT_EQ(IntKeyHash(id), 1u - static_cast<uint32_t>(id) * 0x61C8864Fu) << id;
    CVObjectBase* object = NewStructWithSlots();
    EXPECT_EQ(object->m_propertyMap, nullptr) << "made on first use";
    object->GetSlot(0);
    EXPECT_EQ(object->m_propertyMap->Size(), 8);
    EXPECT_EQ(object->m_propertyMap->GrowThreshold(), 4);
}

TEST(PropertyMap, SlotAddressesSurviveGrowth) {
    CVObjectBase* object = NewStructWithSlots();
    // Pointers taken while the map had 8 places are compared again when it has 128: growing must
    // not move the values, since callers hold on to their slots.
    std::vector<RValue*> slots;
    for (int32_t id = 0; id < 64; ++id) {
        RValue* slot = object->GetSlot(id);
        *slot = Number(id);
        slots.push_back(slot);
        if (id == 4) {
            EXPECT_EQ(object->m_propertyMap->Size(), 8);
        } else if (id == 5) { // the sixth member: count 5 is above the threshold 4
            EXPECT_EQ(object->m_propertyMap->Size(), 16);
            EXPECT_EQ(object->m_propertyMap->GrowThreshold(), 9);
        }
    }
    EXPECT_EQ(object->m_propertyMap->Size(), 128);
    for (int32_t id = 0; id < 64; ++id) {
        EXPECT_EQ(object->GetSlot(id), slots[id]) << id;
        EXPECT_EQ(slots[id]->real, id);
    }
}

// Members come out in the order of their home slots, not in the order they were added.
TEST(PropertyMap, MemberOrderIsSlotOrder) {
    CVObjectBase* object = NewStructWithSlots();
    for (int32_t id : {3, 0, 7}) object->GetSlot(id); // homes 4, 1 and 0 of 8
    EXPECT_EQ(MemberOrder(object), (std::vector<int32_t>{7, 0, 3}));
    // With 16 places no home wraps round any more: id 7 goes from (7 + 1) mod 8 = 0 to 8, and so
    // from first to second last.
    for (int32_t id : {8, 1, 2}) object->GetSlot(id); // the map doubles: homes are id + 1 of 16
    EXPECT_EQ(MemberOrder(object), (std::vector<int32_t>{0, 1, 2, 3, 7, 8}));
}

TEST(PropertyMap, MissingSlotsAreMadeWithTheDefaultKind) {
    for (uint32_t defaultKind : {uint32_t{KIND_UNSET}, uint32_t{KIND_UNDEFINED}}) {
        CVObjectBase* object = NewStructWithSlots(defaultKind);
        EXPECT_EQ(object->FindSlot(5), nullptr);
        RValue* slot = object->GetSlot(5);
        EXPECT_EQ(slot->kind, defaultKind);
        EXPECT_EQ(slot->ptr, nullptr);
        EXPECT_EQ(object->FindSlot(5), slot);
    }
    CVObjectBase* inlined = CreateObjectOfKind(4, KIND_UNSET, OBJECT_KIND_STRUCT, true);
    EXPECT_EQ(inlined->GetSlot(2), &inlined->m_inlineValues[2]);
    EXPECT_EQ(inlined->GetSlot(2)->kind, KIND_UNSET);
    // GetMapSlot passes over the inline array, so one id can have an inline value and a separate
    // map slot.
    EXPECT_NE(inlined->GetMapSlot(2), &inlined->m_inlineValues[2]);
    RValue* named = inlined->GetSlot(100000);
    EXPECT_EQ(named, inlined->FindSlot(100000)) << "an id past the inline array lives in the map";
}

TEST(PropertyMap, PrototypeMembers) {
    CVObjectBase* grandparent = NewStructWithSlots();
    CVObjectBase* parent = NewStructWithSlots();
    parent->m_prototype = grandparent;
    const int32_t shared = 10, text = 11, deep = 12;
    *parent->GetSlot(shared) = Number(1);
    parent->GetSlot(shared)->flags = ATTR_ENUMERABLE | ATTR_WRITABLE;
    RValue s = String("inherited");
    // An assignment, not a plain copy, so that the slot takes its own reference to the string; the
    // count checked below depends on it.
    RValue_Assign(parent->GetSlot(text), &s);
    *grandparent->GetSlot(deep) = Number(3);

    CVObjectBase* a = NewStructWithSlots();
    CVObjectBase* b = NewStructWithSlots();
    a->m_prototype = b->m_prototype = parent;
    RValue* inherited = parent->FindSlot(shared);
    EXPECT_EQ(a->GetOrCreate(shared), inherited) << "reads reach the prototype's own slot";
    EXPECT_EQ(b->GetOrCreate(shared), inherited);

    // Asking for write access copies the inherited value and its attributes into a slot of a.
    // Changing that slot to 2 then leaves the parent's 1 for b to read.
    RValue* own = a->GetOwnForWrite(shared);
    ASSERT_NE(own, inherited);
    EXPECT_EQ(own->real, 1.0);
    EXPECT_EQ(own->flags, ATTR_ENUMERABLE | ATTR_WRITABLE);
    *own = Number(2);
    EXPECT_EQ(a->GetOrCreate(shared)->real, 2.0);
    EXPECT_EQ(b->GetOrCreate(shared)->real, 1.0);

    RValue* ownText = a->GetOwnForWrite(text);
    EXPECT_EQ(ownText->str, s.str);
    // One reference each for s, the parent's slot and the copy in a.
    EXPECT_EQ(s.str->refCount, 3);

    // One level only: the grandparent's member is not inherited.
    RValue* fresh = a->GetOrCreate(deep);
    EXPECT_NE(fresh, grandparent->FindSlot(deep));
    EXPECT_EQ(fresh->kind, KIND_UNSET);
    EXPECT_EQ(b->GetOwnForWrite(deep)->kind, KIND_UNSET);
    RValue_SetUndefined(&s);
}

// Answers with the object it ran on, which shows the caller what was passed as self.
void ReadSelf(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue**) { *result = ObjectValue(self); }

TEST(PropertyMap, GetOrCreateReadsANativePropertyAgainstTheObject) {
    CVObjectBase* parent = NewStructWithSlots();
    RValue* slot = parent->GetSlot(20);
    *slot = ObjectValue(CreateNativeProperty(nullptr, ReadSelf, nullptr));
    CVObjectBase* child = NewStructWithSlots();
    child->m_prototype = parent;
    // The property has no owner, so its getter runs on child although the property sits in parent.
    // The result comes back in another slot, and the property itself stays in place for the next
    // read.
    RValue* read = child->GetOrCreate(20);
    ASSERT_NE(read, slot);
    EXPECT_EQ(read->kind, KIND_OBJECT);
    EXPECT_EQ(read->obj, child);
    EXPECT_TRUE(RValue_IsNativeProperty(slot));
}

} // namespace
