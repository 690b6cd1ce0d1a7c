#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/run/run_state.h"
#include "game/frame/room_change.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_commands.h"
#include "objects/instances/pending_instances.h"
#include "objects/object_preparation.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "support/instance_fixture.h"
#include "support/instance_lists.h"
#include "support/started_game.h"
#include "support/vm_fixture.h"

namespace {

// The objects' instance lists as plain arrays, changed by the rules the engine's lists follow: an
// instance joining an object is appended to the object's own list and to the list of every object
// up its parent chain; leaving takes it out of the same lists where it is found (the first time it
// is listed). `Differences` compares the engine's lists with it: order, count, and that finding an
// instance in a list answers the first node that holds it (the lists find their nodes without
// walking; here the walk checks them).
class ListModel {
public:
    void Join(CInstance* instance, const CObject* object) {
        if (object == nullptr) return;
        m_own[object->m_objectIndex].push_back(instance);
        for (const CObject* record = object; record != nullptr; record = record->m_parent)
            m_all[record->m_objectIndex].push_back(instance);
    }
    void Leave(CInstance* instance, const CObject* object) {
        if (object == nullptr) return;
        EraseFirst(m_own[object->m_objectIndex], instance);
        for (const CObject* record = object; record != nullptr; record = record->m_parent)
            EraseFirst(m_all[record->m_objectIndex], instance);
    }
    // Out of one object's list of its descendants' instances only (a change of parent, a deletion).
    void LeaveAllList(int32_t objectIndex, CInstance* instance) { EraseFirst(m_all[objectIndex], instance); }
    std::vector<CInstance*>& Own(int32_t objectIndex) { return m_own[objectIndex]; }
    std::vector<CInstance*>& All(int32_t objectIndex) { return m_all[objectIndex]; }

    std::string Differences(const std::vector<int32_t>& objects) {
        std::string out;
        for (int32_t index : objects) {
            const CObject* object = Object_Find(index);
            if (object == nullptr) continue;
            Compare(object->m_ownInstances, m_own[index], "own list of " + std::to_string(index), &out);
            Compare(object->m_allInstances, m_all[index], "all list of " + std::to_string(index), &out);
        }
        return out;
    }

private:
    static void EraseFirst(std::vector<CInstance*>& list, CInstance* instance) {
        auto at = std::find(list.begin(), list.end(), instance);
        if (at != list.end()) list.erase(at);
    }
    static void Compare(const InstanceList& list, const std::vector<CInstance*>& expected, const std::string& name,
                        std::string* out) {
        if (ListedInstances(list) != expected) *out += name + ": order or members differ\n";
        if (list.Count() != static_cast<int32_t>(expected.size())) *out += name + ": count differs\n";
        for (auto* node = list.First(); node != nullptr; node = node->next) {
            auto* first = list.First();
            while (first->item != node->item) first = first->next;
            if (list.Find(node->item) != first) *out += name + ": an instance's node is not its first\n";
        }
    }

    std::map<int32_t, std::vector<CInstance*>> m_own;
    std::map<int32_t, std::vector<CInstance*>> m_all;
};

// A family (base <- middle <- leaf, and other, a second child of base) and a lone object, with
// instances made in an interleaved order so that every ancestor's list mixes its descendants'.
struct Family {
    InstanceFixture world;
    ListModel model;
    int32_t base = world.AddObject("obj_base");
    int32_t middle = AddChild("obj_middle", base);
    int32_t leaf = AddChild("obj_leaf", middle);
    int32_t other = AddChild("obj_other", base);
    int32_t lone = world.AddObject("obj_lone");
    std::vector<CInstance*> made;

    explicit Family(int32_t rounds) {
        const int32_t order[] = {leaf, other, middle, lone, leaf, base};
        for (int32_t round = 0; round < rounds; ++round)
            for (int32_t objectIndex : order) Make(objectIndex);
    }
    // Parents are set as a game sets them, so that the parent knows its children.
    int32_t AddChild(const char* name, int32_t parent) {
        const int32_t index = world.AddObject(name);
        EXPECT_TRUE(Object_SetParent(Object_Find(index), parent));
        return index;
    }
    CInstance* Make(int32_t objectIndex) {
        CInstance* instance = world.AddInstance(objectIndex, 100001 + static_cast<int32_t>(made.size()));
        model.Join(instance, Object_Find(objectIndex));
        made.push_back(instance);
        return instance;
    }
    // Leaves the room (and its object's lists) as the frame's clean-up of a destroyed one does.
    void Remove(CInstance* instance) {
        model.Leave(instance, instance->m_objectRecord);
        world.Room().RemoveInstance(instance, true);
    }
    std::string Differences() { return model.Differences({base, middle, leaf, other, lone}); }
};

TEST(ObjectInstanceLists, RemovalsFromTheFrontMiddleAndBackKeepEveryListsOrder) {
    // Which of an object's own instances goes at each step: its list's first, last or middle one.
    struct Case {
        const char* name;
        std::vector<char> picks; // 'f' first, 'l' last, 'm' middle
    };
    const std::vector<Case> cases = {
        {"front first", {'f', 'f', 'f', 'f'}},
        {"back first", {'l', 'l', 'l', 'l'}},
        {"middle out", {'m', 'm', 'm', 'm'}},
        {"alternating", {'f', 'l', 'm', 'l', 'f', 'm'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Family family(6);
        ASSERT_EQ(family.Differences(), "");
        for (size_t step = 0; step < c.picks.size(); ++step) {
            // Each step takes one instance of every object but base, so each ancestor loses some.
            for (int32_t objectIndex : {family.leaf, family.other, family.middle, family.lone}) {
                const std::vector<CInstance*> own = family.model.Own(objectIndex);
                ASSERT_FALSE(own.empty());
                const size_t at = c.picks[step] == 'f' ? 0 : c.picks[step] == 'l' ? own.size() - 1 : own.size() / 2;
                family.Remove(own[at]);
                ASSERT_EQ(family.Differences(), "") << "step " << step << ", object " << objectIndex;
            }
        }
        // What a game walks (with, instance_find, instance_number) is the ancestor's list.
        const std::vector<CInstance*>& all = family.model.All(family.base);
        EXPECT_EQ(IteratedInstances(family.base), std::vector<CVObjectBase*>(all.begin(), all.end()));
        // Made again after the removals: they join at the end of every list.
        family.Make(family.leaf);
        family.Make(family.base);
        EXPECT_EQ(family.Differences(), "");
    }
}

TEST(ObjectInstanceLists, ChangesOfObjectMoveAnInstanceToTheEndOfItsNewObjectsLists) {
    Family family(4);
    // leaf -> other (base stays a common ancestor), other -> lone (leaves the family), lone -> leaf.
    struct Change {
        int32_t from;
        int32_t to;
        size_t at; // which of the from object's own instances
    };
    const std::vector<Change> changes = {
        {family.leaf, family.other, 0}, {family.other, family.lone, 2}, {family.lone, family.leaf, 3}, {family.middle, family.leaf, 1}};
    for (const Change& change : changes) {
        CInstance* instance = family.model.Own(change.from)[change.at];
        instance->ChangeObject(change.to);
        // Until the phase ends the instance stays on its first object's lists.
        ASSERT_EQ(family.Differences(), "");
        Run_ApplyPendingObjectChanges();
        family.model.Leave(instance, Object_Find(change.from));
        family.model.Join(instance, Object_Find(change.to));
        ASSERT_EQ(family.Differences(), "") << "into " << change.to;
    }
    // Destroyed while a change waits: it leaves the lists of the object it is still on.
    CInstance* waiting = family.model.Own(family.leaf)[1];
    waiting->ChangeObject(family.other);
    family.model.Leave(waiting, Object_Find(family.leaf));
    family.world.Room().RemoveInstance(waiting, true);
    EXPECT_EQ(family.Differences(), "");
    Run_ApplyPendingObjectChanges();
    EXPECT_EQ(family.Differences(), "") << "a change of an instance gone joins nothing";
    // Then the rest of every object, from the back, leave cleanly.
    for (int32_t objectIndex : {family.leaf, family.other, family.lone}) {
        while (!family.model.Own(objectIndex).empty()) {
            family.Remove(family.model.Own(objectIndex).back());
            ASSERT_EQ(family.Differences(), "");
        }
    }
}

TEST(ObjectInstanceLists, DeactivationTakesAnInstanceOutAndReactivationAppendsIt) {
    Family family(4);
    CRoom& room = family.world.Room();
    std::vector<CInstance*> asleep;
    for (size_t at : {size_t{0}, size_t{3}, size_t{1}}) {
        CInstance* instance = family.model.All(family.base)[at];
        instance->m_instanceFlags |= INSTANCE_DEACTIVATED;
        room.ApplyActivation(instance);
        family.model.Leave(instance, instance->m_objectRecord);
        asleep.push_back(instance);
        ASSERT_EQ(family.Differences(), "");
    }
    // An instance asleep is in no object's list: letting it go touches none.
    CInstance* gone = asleep.back();
    asleep.pop_back();
    room.RemoveInstance(gone, true);
    EXPECT_EQ(family.Differences(), "");
    for (CInstance* instance : asleep) {
        instance->m_instanceFlags &= ~INSTANCE_DEACTIVATED;
        room.ApplyActivation(instance);
        family.model.Join(instance, instance->m_objectRecord);
        ASSERT_EQ(family.Differences(), "");
    }
    // The woken ones leave again from the back of their lists.
    for (CInstance* instance : asleep) family.Remove(instance);
    EXPECT_EQ(family.Differences(), "");
}

TEST(ObjectInstanceLists, AParentChangeMovesTheInstancesToTheNewAncestorsLists) {
    Family family(3);
    // middle (with leaf below it) moves from base to other.
    CObject* middle = Object_Find(family.middle);
    const std::vector<CInstance*> moving = family.model.All(family.middle);
    for (CInstance* instance : moving)
        for (const CObject* old = middle->m_parent; old != nullptr; old = old->m_parent)
            family.model.LeaveAllList(old->m_objectIndex, instance);
    ASSERT_TRUE(Object_SetParent(middle, family.other));
    for (CInstance* instance : moving)
        for (const CObject* now = middle->m_parent; now != nullptr; now = now->m_parent)
            family.model.All(now->m_objectIndex).push_back(instance);
    ASSERT_EQ(family.Differences(), "");
    // Removals through the new chain find every node.
    for (size_t at : {size_t{0}, size_t{2}}) family.Remove(family.model.Own(family.leaf)[at]);
    family.Remove(family.model.Own(family.other)[1]);
    family.Remove(family.model.Own(family.middle).back());
    EXPECT_EQ(family.Differences(), "");
    family.Make(family.leaf);
    EXPECT_EQ(family.Differences(), "");
}

TEST(ObjectInstanceLists, ADeletedObjectsInstancesLeaveItsAncestorsAndItsChildrenStandAlone) {
    Family family(3);
    const std::vector<CInstance*> held = family.model.All(family.middle);
    for (CInstance* instance : held) family.model.LeaveAllList(family.base, instance);
    const std::vector<CInstance*> ofMiddle = family.model.Own(family.middle);
    ASSERT_TRUE(Object_Delete(family.middle));
    // leaf has no parent now: its instances are in its own lists only.
    family.model.All(family.leaf) = family.model.Own(family.leaf);
    EXPECT_EQ(family.Differences(), "");
    EXPECT_EQ(Object_Find(family.leaf)->m_parent, nullptr);
    // The leaf's instances leave from the front and the back; the deleted object's instances, which
    // are on no list now, leave none.
    family.Remove(family.model.Own(family.leaf).front());
    family.Remove(family.model.Own(family.leaf).back());
    for (CInstance* instance : ofMiddle) family.world.Room().RemoveInstance(instance, true);
    family.Remove(family.model.Own(family.other)[1]);
    EXPECT_EQ(family.Differences(), "");
}

// Rooms: a room's instances join the lists as they are made and leave when it ends; a persistent
// instance stays on them through the change; a persistent room's instances leave while it sleeps
// and join again, in its order, when it wakes.
TEST(ObjectInstanceLists, RoomChangesAndPersistentInstancesKeepTheListsOrder) {
    // obj_base (0), obj_leaf (1) and obj_keeper (2, persistent) below it. rm_a holds leaves around
    // the keeper and a base; rm_b (persistent) leaves and a base; rm_c one leaf.
    LoadedPackage package(WithTestVariables("gen8 {\n rooms 0 1 2\n}\n"
                                            "object obj_base {\n}\n"
                                            "object obj_leaf {\n parent obj_base\n}\n"
                                            "object obj_keeper {\n parent obj_base\n persistent 1\n}\n"
                                            "room \"rm_a\" {\n instance 0 0 1 100001\n instance 0 0 2 100002\n"
                                            " instance 0 0 1 100003\n instance 0 0 0 100004\n}\n"
                                            "room \"rm_b\" {\n persistent 1\n instance 0 0 1 100005\n"
                                            " instance 0 0 0 100006\n instance 0 0 1 100007\n instance 0 0 1 100008\n}\n"
                                            "room \"rm_c\" {\n instance 0 0 1 100009\n}\n"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.Prepare();
    StartedGame game;
    ListModel model;
    auto join = [&model](std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) {
            CInstance* instance = Instance_FindById(id);
            ASSERT_NE(instance, nullptr) << id;
            model.Join(instance, instance->m_objectRecord);
        }
    };
    auto leave = [&model](std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) {
            CInstance* instance = Instance_FindById(id);
            ASSERT_NE(instance, nullptr) << id;
            model.Leave(instance, instance->m_objectRecord);
        }
    };
    auto go = [](int32_t room) {
        g_Run.PendingRoom = room;
        Run_HandleRoomChange();
    };
    auto destroy = [&model](int32_t id) {
        CInstance* instance = Instance_FindById(id);
        ASSERT_NE(instance, nullptr) << id;
        model.Leave(instance, instance->m_objectRecord);
        Command_InstanceDestroy(instance);
        Room_Current()->RemoveDestroyedInstances(false);
    };
    const std::vector<int32_t> objects = {0, 1, 2};
    join({100001, 100002, 100003, 100004});
    ASSERT_EQ(model.Differences(objects), "");

    // A change: the room's instances leave as it ends, the keeper with them (it is carried); the
    // next room's join as they are made or woken, then the keeper.
    leave({100001, 100002, 100003, 100004});
    go(1);
    join({100005, 100006, 100007, 100008, 100002});
    ASSERT_EQ(model.Differences(objects), "") << "in rm_b";
    destroy(100005); // the leaf's first
    destroy(100007); // and its middle one
    ASSERT_EQ(model.Differences(objects), "");

    leave({100006, 100008, 100002}); // rm_b sleeps
    go(2);
    join({100009, 100002});
    ASSERT_EQ(model.Differences(objects), "") << "in rm_c";

    leave({100009, 100002});
    go(1);
    join({100006, 100008, 100002}); // rm_b wakes, in its order
    ASSERT_EQ(model.Differences(objects), "") << "back in rm_b";
    destroy(100008); // the middle of the base's list of its descendants'
    destroy(100002); // the keeper, its last
    EXPECT_EQ(model.Differences(objects), "");
    EXPECT_EQ(Object_Find(0)->m_allInstances.Count(), 1) << "only rm_b's base is left";
}

} // namespace
