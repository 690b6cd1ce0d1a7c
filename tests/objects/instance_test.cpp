/*
 * Checks how instances are registered with their objects and with the room, and how an iterator
 * resolves a target number to instances. Each test builds its own InstanceFixture world, adds
 * objects and instances, and compares whole vectors, so order and duplicates count as well as
 * membership. Three helpers flatten the iterator, an object's linked list and the room's active
 * list into those vectors. Tests that unhook an instance or replace a global put it back before
 * the fixture ends.
 */
#include <gtest/gtest.h>

#include <vector>

#include "script/gc/global_object.h"
#include "objects/pending_instances.h"
#include "objects/instance.h"
#include "objects/instance_iterator.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "support/instance_fixture.h"

namespace {

// Collects what the iterator yields until Current() returns null. Init already stands on the first
// match, so Current() is read before the first Next(); a target that matches nothing gives an
// empty vector.
std::vector<CVObjectBase*> Iterate(int32_t target, CVObjectBase* self = nullptr, CVObjectBase* other = nullptr,
                                   bool includeInactive = false) {
    std::vector<CVObjectBase*> found;
    CInstanceIterator iterator;
    iterator.Init(target, self, other, includeInactive);
    for (CVObjectBase* object = iterator.Current(); object != nullptr; iterator.Next(), object = iterator.Current())
        found.push_back(object);
    return found;
}

std::vector<CInstance*> Listed(const SLinkedList<CInstance*>& list) {
    std::vector<CInstance*> items;
    for (auto* node = list.First(); node != nullptr; node = node->next) items.push_back(node->item);
    return items;
}

// Unlike the object lists, which have separate nodes, the room's list is chained through
// m_roomNext in the instances themselves.
std::vector<CInstance*> ActiveList(const CRoom& room) {
    std::vector<CInstance*> items;
    for (CInstance* instance = room.m_active.first; instance != nullptr; instance = instance->m_roomNext)
        items.push_back(instance);
    return items;
}

TEST(ObjectTypes, InstancesJoinTheListsOfTheirObjectAndEveryAncestor) {
    InstanceFixture world;
    const int32_t base = world.AddObject("obj_base");
    const int32_t middle = world.AddObject("obj_middle", base);
    const int32_t leaf = world.AddObject("obj_leaf", middle);
    CInstance* a = world.AddInstance(leaf, 100001);
    CInstance* b = world.AddInstance(base, 100002);
    EXPECT_EQ(Listed(Object_Find(leaf)->m_ownInstances), std::vector<CInstance*>{a});
    // The own list holds direct instances only: a is a leaf, so it is missing here but appears in
    // the middle object's m_allInstances below.
    EXPECT_EQ(Listed(Object_Find(middle)->m_ownInstances), std::vector<CInstance*>{});
    EXPECT_EQ(Listed(Object_Find(middle)->m_allInstances), std::vector<CInstance*>{a});
    EXPECT_EQ(Listed(Object_Find(base)->m_allInstances), (std::vector<CInstance*>{a, b}));
    EXPECT_TRUE(Object_Find(leaf)->HasAncestor(base));
    EXPECT_FALSE(Object_Find(leaf)->HasAncestor(leaf)) << "an object is not its own ancestor";
    EXPECT_TRUE(Instance_IsOfObject(a, base));
    EXPECT_FALSE(Instance_IsOfObject(b, leaf));

    // Removal has to undo the registration at every level: the leaf's own list, the ancestors'
    // full lists and the lookup by id. The object a itself survives the call, since it is added
    // again below.
    world.Room().RemoveInstance(a, false);
    EXPECT_EQ(Listed(Object_Find(base)->m_allInstances), std::vector<CInstance*>{b});
    EXPECT_EQ(Object_Find(leaf)->m_ownInstances.Count(), 0);
    EXPECT_EQ(Instance_FindById(100001), nullptr);
    world.Room().AddInstance(a); // back, for the fixture to let go

    EXPECT_STREQ(Object_GetName(middle), "obj_middle");
    EXPECT_STREQ(Object_GetName(99), "<undefined>");
    // The three objects above hold indices 0 to 2, so the next one is 3.
    EXPECT_EQ(Object_Add(), 3);
    EXPECT_STREQ(Object_GetName(3), "__CVInternalObject__3");
    EXPECT_TRUE(Object_Delete(3));
    EXPECT_FALSE(Object_Exists(3));
    EXPECT_EQ(Object_Add(), 4) << "deleting does not give the index back";
}

TEST(Instances, NewInstancesTakeTheirObjectsStateAndTheSharedPrototype) {
    InstanceFixture world;
    const int32_t wall = world.AddObject("obj_wall");
    // Set before any instance exists, because an instance takes over its object's state when it is
    // made.
    Object_Find(wall)->m_depth = 40;
    Object_Find(wall)->m_flags |= OBJECT_TYPE_SOLID | OBJECT_TYPE_MANAGED;
    CInstance* a = world.AddInstance(wall, 100010, 40.0f);
    CInstance* b = world.AddInstance(-1, 100011);
    EXPECT_EQ(a->m_kind, OBJECT_KIND_INSTANCE);
    EXPECT_EQ(a->m_className, nullptr);
    ASSERT_NE(a->m_prototype, nullptr);
    EXPECT_STREQ(a->m_prototype->m_className, "[[Instance]]");
    EXPECT_EQ(a->m_prototype, b->m_prototype);
    EXPECT_EQ(a->m_objectRecord, Object_Find(wall));
    // Solid and managed come from the flags set on the object above; visible is expected although
    // this test never sets it.
    EXPECT_EQ(a->m_instanceFlags & (INSTANCE_SOLID | INSTANCE_MANAGED | INSTANCE_VISIBLE),
              INSTANCE_SOLID | INSTANCE_MANAGED | INSTANCE_VISIBLE);
    EXPECT_EQ(b->i_objindex, 0) << "-1 is kept as 0";
    // Index 0 can also belong to a real object, so the null record is what tells an instance
    // without an object apart.
    EXPECT_EQ(b->m_objectRecord, nullptr);
    EXPECT_EQ(Instance_FindById(100010), a);
    EXPECT_EQ(Instance_FindById(-5), nullptr);
    EXPECT_EQ(Instance_FindById(123), nullptr);
}

TEST(Rooms, TheActiveListIsOrderedByDepthWithEqualDepthsInPlacingOrder) {
    InstanceFixture world;
    const int32_t thing = world.AddObject("obj_thing");
    CInstance* d20 = world.AddInstance(thing, 100001, 20.0f);
    CInstance* d5 = world.AddInstance(thing, 100002, 5.0f);
    CInstance* d10 = world.AddInstance(thing, 100003, 10.0f);
    // Shares depth 10 with d10 but is placed later, so it must land behind it: 20, 5, 10, 10
    // becomes 5, 10, 10, 20.
    CInstance* another10 = world.AddInstance(thing, 100004, 10.0f);
    EXPECT_EQ(ActiveList(world.Room()), (std::vector<CInstance*>{d5, d10, another10, d20}));
    EXPECT_EQ(world.Room().m_active.count, 4);
    // Takes one out of the middle, so its neighbours d5 and another10 must be linked to each
    // other.
    world.Room().RemoveInstance(d10, false);
    EXPECT_EQ(ActiveList(world.Room()), (std::vector<CInstance*>{d5, another10, d20}));
    world.Room().AddInstance(d10);
}

TEST(InstanceIteration, TargetsNameTheirInstancesInOrder) {
    InstanceFixture world;
    const int32_t parent = world.AddObject("obj_parent");
    const int32_t child = world.AddObject("obj_child", parent);
    const int32_t other = world.AddObject("obj_other");
    CInstance* a = world.AddInstance(child, 100001);
    CInstance* b = world.AddInstance(parent, 100002);
    CInstance* c = world.AddInstance(other, 100003);
    // Only the flag is set; c stays in its lists, which is what lets the iterator still reach it.
    c->m_instanceFlags |= INSTANCE_DESTROYED;

    EXPECT_EQ(Iterate(-3), (std::vector<CVObjectBase*>{a, b, c})) << "destroyed instances are not filtered";
    // The child's instance a comes first because it was added first; a parent's own instances get
    // no precedence.
    EXPECT_EQ(Iterate(parent), (std::vector<CVObjectBase*>{a, b}));
    EXPECT_EQ(Iterate(100002), std::vector<CVObjectBase*>{b});
    EXPECT_EQ(Iterate(-1, c, a), std::vector<CVObjectBase*>{c});
    EXPECT_EQ(Iterate(-2, c, a), std::vector<CVObjectBase*>{a});
    // GlobalObject is shared beyond this test, so the old value is kept and restored right after
    // the check.
    CVObjectBase* global = GlobalObject;
    GlobalObject = b;
    EXPECT_EQ(Iterate(-5), std::vector<CVObjectBase*>{b}) << "the global object";
    GlobalObject = global;
    EXPECT_TRUE(Iterate(-4).empty());
    EXPECT_TRUE(Iterate(-100).empty());
    EXPECT_TRUE(Iterate(99999).empty());
    EXPECT_TRUE(Iterate(100077).empty());

    // An instance changing into the object this phase, then one being activated (still held in
    // the inactive list), then on request a deactivated one.
    CInstance* changing = world.AddInstance(other, 100004);
    // Only the record changes: changing was added under obj_other, so the parent's lists don't
    // hold it and the pending changes must supply it.
    changing->m_objectRecord = Object_Find(child);
    Run_PendingObjectChanges().Add(changing);
    CInstance* activating = world.AddInstance(child, 100005, 0.0f, false);
    // Taken off the object's lists so that only the pending activations can yield it; otherwise
    // the ordinary walk would find it too.
    Object_RemoveInstance(activating->m_objectRecord, activating);
    activating->m_instanceFlags |= INSTANCE_IN_INACTIVE_LIST;
    Run_PendingActivations().Add(activating);
    CInstance* inactive = world.AddInstance(child, 100006, 0.0f, false);
    Object_RemoveInstance(inactive->m_objectRecord, inactive);
    // A hand-built list of one: both pointers name the same instance and the count is 1.
    world.Room().m_inactive = RoomInstanceList{inactive, inactive, 1};
    EXPECT_EQ(Iterate(parent), (std::vector<CVObjectBase*>{a, b, changing, activating}));
    EXPECT_EQ(Iterate(parent, nullptr, nullptr, true), (std::vector<CVObjectBase*>{a, b, changing, activating, inactive}));
    // Empties the hand-built list again before the world is torn down.
    world.Room().m_inactive = RoomInstanceList{};

    // An object without instances of its own still yields the pending ones.
    const int32_t empty = world.AddObject("obj_empty");
    // The instance is still among the pending changes, so changing its record is enough to move it
    // to the new target. The activating one belongs to obj_child and no longer matches.
    changing->m_objectRecord = Object_Find(empty);
    EXPECT_EQ(Iterate(empty), std::vector<CVObjectBase*>{changing});
}

TEST(InstanceIteration, AllWithoutARoomNamesNothing) {
    InstanceFixture world;
    // Target -3 walks the current room, so without one it must end at once. The pointer is
    // restored before the fixture is destroyed.
    CurrentRoom = nullptr;
    EXPECT_TRUE(Iterate(-3).empty());
    CurrentRoom = &world.Room();
}

} // namespace
