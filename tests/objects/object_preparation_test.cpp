/*
 * Builds object trees in an InstanceFixture, gives them events and checks what preparation makes
 * of them: inherited events, collision events spread to descendants, event lists, collision pairs
 * and flags. Parent indexes and own events come first, then Object_LinkAndInherit, then
 * Object_BuildEventLists, which works on the linked result. Other tests delete objects or change
 * parents after linking and follow the effect on events, children and instance lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/events/object_event_lists.h"
#include "objects/instances/instance.h"
#include "objects/object_preparation.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "script/package/game_header.h"
#include "support/console_capture.h"
#include "support/instance_fixture.h"
#include "support/scope_end.h"

namespace {

// Adds an event without code to the object's own events and returns it, so that tests can tell by
// pointer whose event a lookup found. A test that deletes such an event has to take it out of the
// table first.
CEvent* Define(int32_t object, int32_t type, int32_t subtype) {
    auto* event = new CEvent(nullptr, object);
    Object_Find(object)->AddOwnEvent(type, subtype, event);
    return event;
}

CEvent* Find(int32_t object, int32_t type, int32_t subtype) { return Object_Find(object)->FindEvent(type, subtype); }

// Returns a copy, so the result stays valid after the lists are rebuilt or freed.
std::vector<int32_t> EventList(int32_t type, int32_t subtype) {
    int32_t count = 0;
    const int32_t* objects = Object_EventList(type, subtype, &count);
    return std::vector<int32_t>(objects, objects + count);
}

// Keeps the order of the list, so comparisons check the order of the instances as well as which
// ones are there.
std::vector<CInstance*> Listed(const InstanceList& list) {
    std::vector<CInstance*> items;
    for (auto* node = list.First(); node != nullptr; node = node->next) items.push_back(node->item);
    return items;
}

TEST(ObjectPreparation, TheNearestAncestorsEventWins) {
    ConsoleCapture consoles;
    InstanceFixture world;
    // The child defines no events. Its step must come from the parent, which hides the
    // grandparent's, and its draw from the grandparent two levels up.
    const int32_t grand = world.AddObject("obj_grand");
    const int32_t parent = world.AddObject("obj_parent", grand);
    const int32_t child = world.AddObject("obj_child", parent);
    Define(grand, EVENT_STEP, 0);
    CEvent* grandDraw = Define(grand, EVENT_DRAW, 0);
    CEvent* parentStep = Define(parent, EVENT_STEP, 0);
    ASSERT_TRUE(Object_LinkAndInherit());
    EXPECT_EQ(Find(child, EVENT_STEP, 0), parentStep);
    EXPECT_EQ(Find(child, EVENT_DRAW, 0), grandDraw);
    EXPECT_EQ(Object_Find(child)->FindOwnEvent(EVENT_DRAW, 0), nullptr);
    EXPECT_NE(consoles.Error().find("Collision Event time(microsecs)="), std::string::npos);
}

TEST(ObjectPreparation, CollisionEventsReachTheDescendantsOfTheObjectsTheyName) {
    InstanceFixture world;
    // Below obj_b are b1 and b2, with b11 and o1 under b1; aChild defines nothing and gets its
    // collision events from a.
    const int32_t a = world.AddObject("obj_a");
    const int32_t b = world.AddObject("obj_b");
    const int32_t b1 = world.AddObject("obj_b1", b);
    const int32_t b2 = world.AddObject("obj_b2", b);
    const int32_t b11 = world.AddObject("obj_b11", b1);
    const int32_t aChild = world.AddObject("obj_a_child", a);
    const int32_t other = world.AddObject("obj_other");
    const int32_t o1 = world.AddObject("obj_o1", b1);
    CEvent* withB = Define(a, EVENT_COLLISION, b);
    // obj_other also has its own event with b1: b11 is reached through that one, not through b.
    CEvent* otherWithB = Define(other, EVENT_COLLISION, b);
    CEvent* otherWithB1 = Define(other, EVENT_COLLISION, b1);
    ASSERT_TRUE(Object_LinkAndInherit());

    for (int32_t target : {b, b1, b2, b11, o1}) EXPECT_EQ(Find(a, EVENT_COLLISION, target), withB) << target;
    for (int32_t target : {b, b1, b2, b11, o1}) EXPECT_EQ(Find(aChild, EVENT_COLLISION, target), withB) << target;
    // b2 lies under b but not under b1, so the event with b applies; b11 and o1 lie under b1,
    // whose event is nearer.
    EXPECT_EQ(Find(other, EVENT_COLLISION, b2), otherWithB);
    EXPECT_EQ(Find(other, EVENT_COLLISION, b1), otherWithB1);
    EXPECT_EQ(Find(other, EVENT_COLLISION, b11), otherWithB1);
    EXPECT_EQ(Find(other, EVENT_COLLISION, o1), otherWithB1);
    EXPECT_TRUE((Object_Find(a)->m_flags & OBJECT_TYPE_COLLISIONS_RESOLVED) != 0);
}

TEST(ObjectPreparation, EventListsGoByObjectIndexAndStopWhereTheirTypeStops) {
    ConsoleCapture consoles;
    InstanceFixture world;
    for (const char* name : {"obj_0", "obj_1", "obj_2", "obj_3"}) world.AddObject(name);
    // Sets the index alone; Object_LinkAndInherit turns it into a link. obj_3 then inherits
    // obj_1's step event, which gives {1, 2, 3} although obj_2's event was defined first.
    Object_Find(3)->m_parentIndex = 1;
    Define(2, EVENT_STEP, 0);
    Define(1, EVENT_STEP, 0);
    Define(0, EVENT_ALARM, 12);
    Define(0, EVENT_STEP, 16);
    // These subtypes lie on either side of a limit: type 5 has a list for 128 and none for 129,
    // draw has one for 77 and none for 78.
    Define(0, 5, 128);
    Define(0, 5, 129);
    Define(0, EVENT_DRAW, 77);
    Define(0, EVENT_DRAW, 78);
    Define(2, EVENT_PRE_CREATE, 0);
    Define(2, EVENT_COLLISION, 0);
    ASSERT_TRUE(Object_LinkAndInherit());
    Object_BuildEventLists();
    EXPECT_EQ(EventList(EVENT_STEP, 0), (std::vector<int32_t>{1, 2, 3})) << "inherited events count, in index order";
    EXPECT_EQ(EventList(EVENT_ALARM, 12), std::vector<int32_t>{0});
    EXPECT_EQ(EventList(EVENT_STEP, 16), std::vector<int32_t>{0});
    EXPECT_EQ(EventList(5, 128), std::vector<int32_t>{0});
    EXPECT_TRUE(EventList(5, 129).empty()) << "keys above 128 have no list";
    EXPECT_EQ(EventList(EVENT_DRAW, 77), std::vector<int32_t>{0});
    EXPECT_TRUE(EventList(EVENT_DRAW, 78).empty());
    EXPECT_EQ(EventList(EVENT_PRE_CREATE, 0), std::vector<int32_t>{2});
    EXPECT_TRUE(EventList(EVENT_COLLISION, 0).empty()) << "collisions go by the pair set";

    // A rebuild after a change starts the counts again.
    Object_Find(3)->RemoveInheritedEvents();
    CEvent* dropped = Object_Find(1)->FindOwnEvent(EVENT_STEP, 0);
    // The event leaves the table before it is deleted, and obj_3 has already dropped the pointer
    // it inherited. A leftover in either table would let the rebuild reach freed memory.
    Object_Find(1)->m_events.Delete(EventKey(EVENT_STEP, 0));
    delete dropped;
    Object_BuildEventLists();
    EXPECT_EQ(EventList(EVENT_STEP, 0), std::vector<int32_t>{2});
    Object_FreeEventLists();
    EXPECT_TRUE(EventList(EVENT_STEP, 0).empty());
}

TEST(ObjectPreparation, CollisionPairsAreKeptOnlyInPairMode) {
    const uint64_t features = g_GameHeader.featureFlags;
    // Puts the global flags back even when an ASSERT returns early, so that later tests do not
    // inherit pair mode.
    AtScopeEnd restore([features] { g_GameHeader.featureFlags = features; });
    struct Case {
        uint64_t features;
        bool physics;
        int32_t pairs;
    };
    // Pair mode is off in the first case, switched on by bit 57 of the header flags in the second,
    // and by one object using physics in the third, although that object has no collision events.
    for (Case c : {Case{0, false, 0}, Case{1ull << 57, false, 1}, Case{0, true, 1}}) {
        SCOPED_TRACE(c.features);
        ConsoleCapture consoles;
        InstanceFixture world;
        g_GameHeader.featureFlags = c.features;
        const int32_t a = world.AddObject("obj_a");
        const int32_t b = world.AddObject("obj_b");
        const int32_t loner = world.AddObject("obj_loner");
        Object_Find(loner)->m_usesPhysics = c.physics;
        Define(b, EVENT_COLLISION, a);
        Define(b, EVENT_COLLISION, 77); // an object that does not exist
        ASSERT_TRUE(Object_LinkAndInherit());
        Object_BuildEventLists();
        // b's event with a makes one pair, found in either order; the event with the missing 77
        // adds none.
        EXPECT_EQ(Object_CollisionPairCount(), c.pairs);
        EXPECT_EQ(Object_HasCollisionPair(a, b), c.pairs == 1);
        EXPECT_EQ(Object_HasCollisionPair(b, a), c.pairs == 1);
        // Both ends get the flag in each case, even when no pairs are kept: the object with the
        // event and the one it names.
        for (int32_t participant : {a, b})
            EXPECT_NE(Object_Find(participant)->m_flags & OBJECT_TYPE_COLLISION_PARTICIPANT, 0u);
        EXPECT_EQ(Object_Find(loner)->m_flags & OBJECT_TYPE_COLLISION_PARTICIPANT, 0u);
        // The objects counted with collision events (one here, in pair mode) and the pair count.
        const std::string expected = "for 3 object types obj_col_numb=0 physobjcount=" + std::to_string(c.pairs) +
                                     " resizes 0 final size " + std::to_string(c.pairs) + "\n";
        EXPECT_NE(consoles.Error().find(expected), std::string::npos) << consoles.Error();
        Object_FreeEventLists();
    }
}

TEST(ObjectPreparation, MarkingAQueriedObjectReachesItsDescendantsUnlessTheyCollide) {
    InstanceFixture world;
    const int32_t a = world.AddObject("obj_a");
    const int32_t b = world.AddObject("obj_b", a);
    const int32_t c = world.AddObject("obj_c", b);
    ASSERT_TRUE(Object_LinkAndInherit());
    // The flag is set by hand to make b a barrier: marking starts at a and stops at b, so c stays
    // unmarked although it has no such flag itself.
    Object_Find(b)->m_flags |= OBJECT_TYPE_COLLISION_PARTICIPANT;
    Object_Find(a)->MarkCollisionQueried();
    EXPECT_NE(Object_Find(a)->m_flags & OBJECT_TYPE_COLLISION_QUERIED, 0u);
    EXPECT_EQ(Object_Find(b)->m_flags & OBJECT_TYPE_COLLISION_QUERIED, 0u);
    EXPECT_EQ(Object_Find(c)->m_flags & OBJECT_TYPE_COLLISION_QUERIED, 0u);
}

// Deleting an object with live instances: they leave its lists and its ancestors', keep their
// index without a record; its children keep no pointer to it or to its events.
TEST(ObjectMends, DeletingAnObjectLeavesNothingDangling) {
    InstanceFixture world;
    const int32_t top = world.AddObject("obj_top");
    const int32_t middle = world.AddObject("obj_middle", top);
    const int32_t leaf = world.AddObject("obj_leaf", middle);
    // leaf inherits this event by pointer, so deleting middle must also take it from leaf, or a
    // lookup there would return freed memory.
    CEvent* middleStep = Define(middle, EVENT_STEP, 0);
    Define(middle, EVENT_COLLISION, top);
    ASSERT_TRUE(Object_LinkAndInherit());
    ASSERT_EQ(Find(leaf, EVENT_STEP, 0), middleStep);
    CInstance* ofMiddle = world.AddInstance(middle, 100001);
    CInstance* ofLeaf = world.AddInstance(leaf, 100002);
    CInstance* ofTop = world.AddInstance(top, 100003);
    CInstance* changing = world.AddInstance(top, 100004);
    changing->ChangeObject(middle);

    EXPECT_TRUE(Object_Delete(middle));
    EXPECT_FALSE(Object_Exists(middle));
    EXPECT_EQ(ofMiddle->m_objectRecord, nullptr);
    EXPECT_EQ(ofMiddle->i_objindex, middle);
    EXPECT_EQ(changing->m_objectRecord, nullptr);
    // ofLeaf leaves top's list as well, because leaf reached top through middle.
    EXPECT_EQ(Listed(Object_Find(top)->m_allInstances), (std::vector<CInstance*>{ofTop, changing}));
    EXPECT_EQ(Object_Find(leaf)->m_parent, nullptr);
    EXPECT_EQ(Find(leaf, EVENT_STEP, 0), nullptr);
    EXPECT_EQ(Object_Find(top)->m_children.Count(), 0);
    EXPECT_EQ(Listed(Object_Find(leaf)->m_allInstances), std::vector<CInstance*>{ofLeaf});
    // Letting the instances go touches no freed record (the sanitizer build checks it).
    world.Room().RemoveInstance(ofMiddle, false);
    world.Room().AddInstance(ofMiddle);
}

TEST(ObjectMends, ChangingAParentMovesTheInstancesBetweenTheAncestorsLists) {
    InstanceFixture world;
    const int32_t oldTop = world.AddObject("obj_old");
    const int32_t newTop = world.AddObject("obj_new");
    const int32_t middle = world.AddObject("obj_middle", oldTop);
    const int32_t leaf = world.AddObject("obj_leaf", middle);
    CEvent* oldDraw = Define(oldTop, EVENT_DRAW, 0);
    CEvent* newStep = Define(newTop, EVENT_STEP, 0);
    ASSERT_TRUE(Object_LinkAndInherit());
    CInstance* ofMiddle = world.AddInstance(middle, 100001);
    CInstance* ofLeaf = world.AddInstance(leaf, 100002);

    // leaf already descends from oldTop through middle, so this would close a loop; the next line
    // tries the shortest loop, an object as its own parent. A refused call leaves the parent index
    // as it was.
    EXPECT_FALSE(Object_SetParent(Object_Find(oldTop), leaf)) << "a cycle is refused";
    EXPECT_FALSE(Object_SetParent(Object_Find(middle), middle));
    EXPECT_EQ(Object_Find(oldTop)->m_parentIndex, -1);

    // Moving middle takes its subtree along: leaf's instance changes lists and leaf's inherited
    // events are replaced, though leaf's parent is still middle.
    ASSERT_TRUE(Object_SetParent(Object_Find(middle), newTop));
    EXPECT_TRUE(Listed(Object_Find(oldTop)->m_allInstances).empty());
    EXPECT_EQ(Listed(Object_Find(newTop)->m_allInstances), (std::vector<CInstance*>{ofMiddle, ofLeaf}));
    EXPECT_EQ(Object_Find(oldTop)->m_children.Count(), 0);
    EXPECT_EQ(Object_Find(newTop)->m_children.Count(), 1);
    EXPECT_EQ(Find(leaf, EVENT_DRAW, 0), nullptr) << "the old ancestor's events go";
    EXPECT_EQ(Find(leaf, EVENT_STEP, 0), newStep);
    EXPECT_EQ(Find(oldTop, EVENT_DRAW, 0), oldDraw);
    EXPECT_TRUE(Instance_IsOfObject(ofLeaf, newTop));
    EXPECT_FALSE(Instance_IsOfObject(ofLeaf, oldTop));

    ASSERT_TRUE(Object_SetParent(Object_Find(middle), -1));
    EXPECT_TRUE(Listed(Object_Find(newTop)->m_allInstances).empty());
    EXPECT_EQ(Object_Find(middle)->m_parent, nullptr);
}

} // namespace

namespace {

// A long chain of objects, each the parent of the next, as a package may hold: preparation walks
// it without recursion (the sanitizer build has a small stack to spare) and visits each object a
// bounded number of times.
TEST(ObjectPreparation, ALongChainOfParentsIsPreparedWithoutRecursion) {
    ConsoleCapture consoles;
    InstanceFixture world;
    constexpr int32_t kDepth = 20000;
    const int32_t hitter = world.AddObject("obj_hitter");
    const int32_t root = world.AddObject("obj_root");
    // Starts at 1 because root is the first link. New objects are appended, so index - 1 is the
    // one made just before; with hitter at 0 and root at 1, the deepest is 20000.
    for (int32_t i = 1; i < kDepth; ++i) {
        const int32_t index = Object_Add();
        Object_Find(index)->m_parentIndex = index - 1;
    }
    CEvent* rootStep = Define(root, EVENT_STEP, 0);
    CEvent* hit = Define(hitter, EVENT_COLLISION, root);
    ASSERT_TRUE(Object_LinkAndInherit());
    const int32_t deepest = root + kDepth - 1;
    EXPECT_EQ(Find(deepest, EVENT_STEP, 0), rootStep);
    EXPECT_EQ(Find(hitter, EVENT_COLLISION, deepest), hit);
    EXPECT_TRUE(Object_Find(deepest)->HasAncestor(root));

    // Closing the chain into a loop is refused at once.
    EXPECT_FALSE(Object_SetParent(Object_Find(root), deepest));
}

TEST(ObjectPreparation, AParentCycleIsReportedAndLeavesEveryObjectUnlinked) {
    ConsoleCapture consoles;
    InstanceFixture world;
    const int32_t a = world.AddObject("obj_a");
    const int32_t b = world.AddObject("obj_b", a);
    const int32_t c = world.AddObject("obj_c", b);
    // a takes c as its parent while c leads to b and b to a. The two pointers are cleared so that
    // a link found afterwards must come from Object_LinkAndInherit.
    Object_Find(a)->m_parentIndex = c;
    Object_Find(b)->m_parent = nullptr;
    Object_Find(c)->m_parent = nullptr;
    EXPECT_FALSE(Object_LinkAndInherit());
    EXPECT_NE(consoles.Error().find("makes a cycle in the parent relation"), std::string::npos);
    // A refusal must not leave part of the links in place, so none of the three may have a parent
    // pointer or a child.
    for (int32_t object : {a, b, c}) {
        EXPECT_EQ(Object_Find(object)->m_parent, nullptr);
        EXPECT_EQ(Object_Find(object)->m_children.Count(), 0);
    }
}

} // namespace
