/*
 * Tests how objects, instances, rooms and the instance iterator keep their shared lists in step,
 * using a small world built by the fixture. Each test adds objects first, since an instance is
 * created against an object index, then adds instances and reads the resulting lists back as plain
 * vectors. Some tests go further and edit flags, records or lists by hand to reach states that the
 * fixture does not build itself. The current room, the global object and the pending lists are
 * reached outside the fixture variable, so tests that swap the room or the global object put the
 * old value back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "objects/instances/instance.h"
#include "objects/instances/instance_iterator.h"
#include "objects/instances/pending_instances.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "script/gc/global_object.h"
#include "support/instance_fixture.h"
#include "support/instance_lists.h"

namespace {

TEST(ObjectTypes, InstancesJoinTheListsOfTheirObjectAndEveryAncestor) {
    InstanceFixture world;
    const int32_t base = world.AddObject("obj_base");
    const int32_t middle = world.AddObject("obj_middle", base);
    const int32_t leaf = world.AddObject("obj_leaf", middle);
    // Joins three objects' lists: leaf's own list, and the lists of all instances of middle and
    // base. The own list of middle stays empty, because that one holds direct instances only.
    CInstance* a = world.AddInstance(leaf, 100001);
    CInstance* b = world.AddInstance(base, 100002);
    EXPECT_EQ(ListedInstances(Object_Find(leaf)->m_ownInstances), std::vector<CInstance*>{a});
    EXPECT_EQ(ListedInstances(Object_Find(middle)->m_ownInstances), std::vector<CInstance*>{});
    EXPECT_EQ(ListedInstances(Object_Find(middle)->m_allInstances), std::vector<CInstance*>{a});
    EXPECT_EQ(ListedInstances(Object_Find(base)->m_allInstances), (std::vector<CInstance*>{a, b}));
    EXPECT_TRUE(Object_Find(leaf)->HasAncestor(base));
    EXPECT_FALSE(Object_Find(leaf)->HasAncestor(leaf)) << "an object is not its own ancestor";
    EXPECT_TRUE(Instance_IsOfObject(a, base));
    EXPECT_FALSE(Instance_IsOfObject(b, leaf));

    // Removal undoes the object lists of the whole ancestor chain and the lookup by id, but the
    // instance itself survives, so the pointer can be added again below.
    world.Room().RemoveInstance(a, false);
    EXPECT_EQ(ListedInstances(Object_Find(base)->m_allInstances), std::vector<CInstance*>{b});
    EXPECT_EQ(Object_Find(leaf)->m_ownInstances.Count(), 0);
    EXPECT_EQ(Instance_FindById(100001), nullptr);
    world.Room().AddInstance(a); // back, for the fixture to let go

    EXPECT_STREQ(Object_GetName(middle), "obj_middle");
    EXPECT_STREQ(Object_GetName(99), "<undefined>");
    // The three objects above hold indexes 0 to 2, so the next is 3, and an object without a given
    // name gets one built from its index.
    EXPECT_EQ(Object_Add(), 3);
    EXPECT_STREQ(Object_GetName(3), "__CVInternalObject__3");
    EXPECT_TRUE(Object_Delete(3));
    EXPECT_FALSE(Object_Exists(3));
    EXPECT_EQ(Object_Add(), 4) << "deleting does not give the index back";
}

// Low indexes are answered from a table beside the map, high ones from the map: both give the
// record inserted first under an index, and the next one once that is deleted.
TEST(ObjectTypes, LookupsByIndexGiveTheFirstRecordUnderItForLowAndHighIndexes) {
    InstanceFixture world;
    const int32_t kept = world.AddObject("obj_first");
    // The gap of 9 after the kept object leaves the neighbours of the low index unused, so the
    // checks on index - 1 and index + 1 would catch a lookup that is off by one.
    for (const int32_t index : {kept + 9, 70000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Object_Find(index), nullptr);
        auto* first = new CObject(index);
        auto* second = new CObject(index);
        Object_Insert(first);
        Object_Insert(second);
        EXPECT_EQ(Object_Find(index), first);
        EXPECT_EQ(Object_Find(index - 1), nullptr);
        EXPECT_EQ(Object_Find(index + 1), nullptr);
        EXPECT_TRUE(Object_Delete(index));
        EXPECT_EQ(Object_Find(index), second);
        EXPECT_TRUE(Object_Delete(index));
        EXPECT_EQ(Object_Find(index), nullptr);
        // Comes after the last use of both pointers in this pass, as the two deleted records must
        // not be touched once retired records are freed.
        Object_FreeRetired();
    }
    EXPECT_EQ(Object_Find(-1), nullptr);
    EXPECT_STREQ(Object_GetName(kept), "obj_first");
}

TEST(Instances, NewInstancesTakeTheirObjectsStateAndTheSharedPrototype) {
    InstanceFixture world;
    const int32_t wall = world.AddObject("obj_wall");
    // The object has to be set up before the instance is added, because the solid and managed
    // flags are carried over at creation.
    Object_Find(wall)->m_depth = 40;
    Object_Find(wall)->m_flags |= OBJECT_TYPE_SOLID | OBJECT_TYPE_MANAGED;
    CInstance* a = world.AddInstance(wall, 100010, 40.0f);
    CInstance* b = world.AddInstance(-1, 100011);
    EXPECT_EQ(a->m_kind, OBJECT_KIND_INSTANCE);
    // The instance holds no class name of its own; the name sits on the prototype, which is one
    // object shared even by an instance without an object.
    EXPECT_EQ(a->m_className, nullptr);
    ASSERT_NE(a->m_prototype, nullptr);
    EXPECT_STREQ(a->m_prototype->m_className, "[[Instance]]");
    EXPECT_EQ(a->m_prototype, b->m_prototype);
    EXPECT_EQ(a->m_objectRecord, Object_Find(wall));
    EXPECT_EQ(a->m_instanceFlags & (INSTANCE_SOLID | INSTANCE_MANAGED | INSTANCE_VISIBLE),
              INSTANCE_SOLID | INSTANCE_MANAGED | INSTANCE_VISIBLE);
    // Index 0 can also belong to a real object, so only the null m_objectRecord shows that this
    // instance has none.
    EXPECT_EQ(b->i_objindex, 0) << "-1 is kept as 0";
    EXPECT_EQ(b->m_objectRecord, nullptr);
    EXPECT_EQ(Instance_FindById(100010), a);
    EXPECT_EQ(Instance_FindById(-5), nullptr);
    EXPECT_EQ(Instance_FindById(123), nullptr);
}

// A deactivated instance is not live but may come back; one destroyed or waiting for a rollback
// session to destroy it is gone. Flags of no such meaning change neither answer.
TEST(Instances, LiveAndGoneFollowTheDestroyDeactivateAndPendingFlags) {
    InstanceFixture world;
    CInstance* a = world.AddInstance(world.AddObject("obj_a"), 100001);
    const uint32_t unrelated = INSTANCE_PERSISTENT | INSTANCE_DESTROY_STARTED | INSTANCE_IN_INACTIVE_LIST |
                               INSTANCE_DEFERRED_DESTROY_EVENT | INSTANCE_MANAGED;
    struct Case {
        uint32_t flags;
        bool live;
        bool gone;
    };
    // The last row shows precedence: deactivated alone is neither live nor gone, but with a
    // pending rollback destroy added it counts as gone.
    const Case cases[] = {
        {0, true, false},
        {INSTANCE_DESTROYED, false, true},
        {INSTANCE_DEACTIVATED, false, false},
        {INSTANCE_ROLLBACK_DESTROY_PENDING, false, true},
        {INSTANCE_DEACTIVATED | INSTANCE_ROLLBACK_DESTROY_PENDING, false, true},
    };
    const uint32_t kept = a->m_instanceFlags;
    for (const Case& c : cases) {
        for (uint32_t extra : {0u, unrelated}) {
            // Starts again from the saved flags with every tested bit cleared, so nothing leaks
            // from the previous pass. For the deactivated case with extra 0, that is the only
            // tested bit set, and both answers are false.
            a->m_instanceFlags = (kept & ~(INSTANCE_NOT_LIVE | unrelated)) | c.flags | extra;
            EXPECT_EQ(Instance_IsLive(a), c.live) << std::hex << c.flags << " " << extra;
            EXPECT_EQ(Instance_IsGone(a), c.gone) << std::hex << c.flags << " " << extra;
        }
    }
    // The fixture gets the instance back with the flags it was created with.
    a->m_instanceFlags = kept;
}

TEST(Rooms, TheActiveListIsOrderedByDepthWithEqualDepthsInPlacingOrder) {
    InstanceFixture world;
    const int32_t thing = world.AddObject("obj_thing");
    // Placed with depths 20, 5, 10 and 10, the instances are listed as 5, 10, 10, 20, and the 10
    // placed first stays ahead of the other.
    CInstance* d20 = world.AddInstance(thing, 100001, 20.0f);
    CInstance* d5 = world.AddInstance(thing, 100002, 5.0f);
    CInstance* d10 = world.AddInstance(thing, 100003, 10.0f);
    CInstance* another10 = world.AddInstance(thing, 100004, 10.0f);
    EXPECT_EQ(RoomInstances(world.Room().m_active), (std::vector<CInstance*>{d5, d10, another10, d20}));
    EXPECT_EQ(world.Room().m_active.count, 4);
    // Takes one out of the middle of the list, so the neighbours on both sides have to be joined
    // up.
    world.Room().RemoveInstance(d10, false);
    EXPECT_EQ(RoomInstances(world.Room().m_active), (std::vector<CInstance*>{d5, another10, d20}));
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
    // Marks the instance without removing it from any list, so iteration still meets it.
    c->m_instanceFlags |= INSTANCE_DESTROYED;

    EXPECT_EQ(IteratedInstances(-3), (std::vector<CVObjectBase*>{a, b, c})) << "destroyed instances are not filtered";
    EXPECT_EQ(IteratedInstances(parent), (std::vector<CVObjectBase*>{a, b}));
    EXPECT_EQ(IteratedInstances(100002), std::vector<CVObjectBase*>{b});
    // The second argument answers target -1 and the third answers -2; swapping them would swap
    // these two results.
    EXPECT_EQ(IteratedInstances(-1, c, a), std::vector<CVObjectBase*>{c});
    EXPECT_EQ(IteratedInstances(-2, c, a), std::vector<CVObjectBase*>{a});
    CVObjectBase* global = GlobalObject;
    // Puts a known instance in the global slot so the result can be compared, and restores it
    // right after because the slot is shared beyond this test.
    GlobalObject = b;
    EXPECT_EQ(IteratedInstances(-5), std::vector<CVObjectBase*>{b}) << "the global object";
    GlobalObject = global;
    EXPECT_TRUE(IteratedInstances(-4).empty());
    EXPECT_TRUE(IteratedInstances(-100).empty());
    EXPECT_TRUE(IteratedInstances(99999).empty());
    EXPECT_TRUE(IteratedInstances(100077).empty());

    // An instance changing into the object this phase, then one being activated (still held in
    // the inactive list), then on request a deactivated one.
    CInstance* changing = world.AddInstance(other, 100004);
    // Only the record pointer changes; the instance was listed under the other object, so the
    // parent's lists do not hold it and the pending list is the only way to find it.
    changing->m_objectRecord = Object_Find(child);
    Run_PendingObjectChanges().Add(changing);
    CInstance* activating = world.AddInstance(child, 100005, 0.0f, false);
    // Leaves the object's lists without it, so a match can only come from the pending activations.
    Object_RemoveInstance(activating->m_objectRecord, activating);
    activating->m_instanceFlags |= INSTANCE_IN_INACTIVE_LIST;
    Run_PendingActivations().Add(activating);
    CInstance* inactive = world.AddInstance(child, 100006, 0.0f, false);
    Object_RemoveInstance(inactive->m_objectRecord, inactive);
    // A hand-built list of one: the same instance is both ends and the count is 1. The changes
    // value moves on by one from the list it replaces.
    world.Room().m_inactive = RoomInstanceList{inactive, inactive, 1, world.Room().m_inactive.changes + 1, nullptr};
    // Listed instances come first, then pending changes, then pending activations; the inactive
    // one appears last, and only when the fourth argument is true.
    EXPECT_EQ(IteratedInstances(parent), (std::vector<CVObjectBase*>{a, b, changing, activating}));
    EXPECT_EQ(IteratedInstances(parent, nullptr, nullptr, true), (std::vector<CVObjectBase*>{a, b, changing, activating, inactive}));
    world.Room().m_inactive = RoomInstanceList{};

    // An object without instances of its own still yields the pending ones.
    const int32_t empty = world.AddObject("obj_empty");
    // The instance is still in the pending list, and matching goes by its present record, so
    // pointing it at the empty object is enough. The activating one keeps the child's record and
    // is left out.
    changing->m_objectRecord = Object_Find(empty);
    EXPECT_EQ(IteratedInstances(empty), std::vector<CVObjectBase*>{changing});
}

TEST(InstanceIteration, AllWithoutARoomNamesNothing) {
    InstanceFixture world;
    // Target -3 walks the current room's instances, so with no room it must end at once instead of
    // following a null pointer.
    Room_SetCurrent(nullptr);
    EXPECT_TRUE(IteratedInstances(-3).empty());
    Room_SetCurrent(&world.Room());
}

} // namespace
