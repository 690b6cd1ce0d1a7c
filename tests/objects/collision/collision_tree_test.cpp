#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/ds/containers/ds_list.h"
#include "objects/collision/bounding_box.h"
#include "objects/collision/collision_queries.h"
#include "objects/collision/collision_state.h"
#include "objects/collision/collision_tree.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "script/errors/runtime_error.h"
#include "script/script_fixture.h"
#include "support/collision_world.h"
#include "support/legacy_collision_rules.h"

namespace {

bool Collect(CInstance* instance, void* context) {
    static_cast<std::vector<int32_t>*>(context)->push_back(instance->i_id);
    return true;
}

// The ids the tree holds under a rectangle.
std::vector<int32_t> InTree(float left, float top, float right, float bottom) {
    std::vector<int32_t> ids;
    const InstanceTree* tree = Collision_State().tree;
    if (tree == nullptr) return ids;
    const float min[2] = {left, top}, max[2] = {right, bottom};
    tree->Search(min, max, Collect, &ids);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<int32_t> Everything() { return InTree(-1e6f, -1e6f, 1e6f, 1e6f); }

bool Held(const CInstance* instance) { return (instance->m_instanceFlags & INSTANCE_IN_COLLISION_TREE) != 0; }

TEST(CollisionTree, MembersAreInstancesOfCollidingOrQueriedObjectsAndSolidInstances) {
    CollisionWorld world;
    const int32_t colliding = world.AddObject("obj_colliding");
    const int32_t queried = world.AddObject("obj_queried");
    const int32_t plain = world.AddObject("obj_plain");
    Object_Find(colliding)->m_flags |= OBJECT_TYPE_COLLISION_PARTICIPANT;
    Object_Find(queried)->m_flags |= OBJECT_TYPE_COLLISION_QUERIED;
    CInstance* a = world.Add(colliding, 100001, 0, 0, 0);
    CInstance* b = world.Add(queried, 100002, 0, 20, 0);
    CInstance* c = world.Add(plain, 100003, 0, 40, 0);
    CInstance* d = world.Add(plain, 100004, 0, 60, 0);
    d->m_instanceFlags |= INSTANCE_SOLID;
    for (CInstance* instance : {a, b, c, d}) CollisionTree_Insert(instance);
    EXPECT_EQ(Everything(), (std::vector<int32_t>{100001, 100002, 100004}));
    EXPECT_FALSE(Held(c));
    // Only the object with collision events enrols its instances for the pass.
    EXPECT_TRUE(Collision_State().events.Holds(a));
    EXPECT_FALSE(Collision_State().events.Holds(b));
    EXPECT_FALSE(Collision_State().events.Holds(d));
    // The entry is the box: an 8 x 8 square at the position.
    EXPECT_EQ(InTree(7.5f, 7.5f, 7.5f, 7.5f), std::vector<int32_t>{100001});
    EXPECT_EQ(InTree(8.5f, 0, 10, 5), std::vector<int32_t>{});
}

TEST(CollisionTree, MovesReachTheTreeThroughTheDirtyListAndRemovalLeavesBothLists) {
    CollisionWorld world;
    const int32_t object = world.AddObject("obj_mover");
    Object_Find(object)->m_flags |= OBJECT_TYPE_COLLISION_PARTICIPANT;
    CInstance* a = world.Add(object, 100001, 1, 0, 0);
    CollisionTree_Insert(a);
    CollisionTree_ProcessDirty();
    Collision_State().events.Clear();
    a->SetPosition(100, 100);
    EXPECT_TRUE(Collision_State().dirty.Holds(a));
    EXPECT_TRUE(Collision_State().events.Holds(a)) << "a move enrols it for the next pass";
    EXPECT_EQ(InTree(0, 0, 10, 10), std::vector<int32_t>{100001}) << "the entry waits for the dirty list";
    CollisionTree_ProcessDirty();
    EXPECT_TRUE(Collision_State().dirty.Empty());
    EXPECT_EQ(InTree(0, 0, 10, 10), std::vector<int32_t>{});
    EXPECT_EQ(InTree(110, 110, 111, 111), std::vector<int32_t>{100001});

    // A box changed behind the tree's back is still found through the whole tree's cover.
    a->i_bbox[0] += 500.0f;
    a->i_bbox[2] += 500.0f;
    a->SetPosition(101, 100);
    CollisionTree_Remove(a);
    EXPECT_EQ(Everything(), std::vector<int32_t>{});
    EXPECT_FALSE(Held(a));
    EXPECT_FALSE(Collision_State().dirty.Holds(a));
    EXPECT_FALSE(Collision_State().events.Holds(a));
    CollisionTree_Remove(a); // nothing left to remove: nothing happens
}

// Whether the instance's note names a leaf of the current tree that holds it.
bool NotesItsLeaf(CInstance* instance) {
    const auto* leaf = static_cast<const InstanceTree::Node*>(InstanceLeafSlot::Get(instance, Collision_State().treeStamp));
    if (leaf == nullptr || !leaf->IsLeaf()) return false;
    for (int32_t i = 0; i < leaf->count; ++i)
        if (leaf->branches[i].data == instance) return true;
    return false;
}

// Every entry of a crowded room notes the leaf that holds it through moves, removals and
// re-entries, and leaves the tree from there; a tree made anew takes no note of the last one, so
// that an instance still marked as held by it is taken out of nothing and comes in again whole.
TEST(CollisionTree, EveryEntryNotesItsLeafAndANewTreeTakesNoOldNote) {
    CollisionWorld world;
    const int32_t object = world.AddObject("obj_mover");
    Object_Find(object)->m_flags |= OBJECT_TYPE_COLLISION_PARTICIPANT;
    std::vector<CInstance*> made;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> place(0.0f, 300.0f);
    for (int32_t i = 0; i < 150; ++i) {
        made.push_back(world.Add(object, 100001 + i, 1, place(random), place(random)));
        CollisionTree_Insert(made.back());
    }
    for (int32_t round = 0; round < 20; ++round) {
        for (CInstance* instance : made) {
            if (round % 5 == 4 && instance->i_id % 7 == 0) {
                CollisionTree_Remove(instance);
                EXPECT_EQ(InstanceLeafSlot::Get(instance, Collision_State().treeStamp), nullptr);
            } else {
                instance->SetPosition(place(random), place(random));
            }
        }
        CollisionTree_ProcessDirty();
        for (CInstance* instance : made) {
            if (!Held(instance)) {
                instance->SetPosition(place(random), place(random));
                Compute_BoundingBox(instance, true);
            }
            ASSERT_TRUE(Held(instance) && NotesItsLeaf(instance)) << instance->i_id << " in round " << round;
        }
        ASSERT_EQ(Everything().size(), made.size());
    }
    ASSERT_GE(Collision_State().tree->Root()->level, 2);
    CollisionTree_Reset();
    for (CInstance* instance : made) {
        ASSERT_TRUE(Held(instance)) << "the reset leaves the marks";
        ASSERT_FALSE(NotesItsLeaf(instance));
        CollisionTree_Remove(instance);
    }
    EXPECT_EQ(Everything(), std::vector<int32_t>{});
    for (CInstance* instance : made) CollisionTree_Insert(instance);
    EXPECT_EQ(Everything().size(), made.size());
    for (CInstance* instance : made) EXPECT_TRUE(NotesItsLeaf(instance)) << instance->i_id;
}

TEST(CollisionTree, SolidityAndActivationChangeMembership) {
    CollisionWorld world;
    const int32_t wall = world.AddObject("obj_wall");
    CInstance* a = world.Add(wall, 100001, 0, 0, 0);
    a->m_instanceFlags |= INSTANCE_SOLID;
    CollisionTree_Insert(a);
    EXPECT_TRUE(Held(a));
    // Made an instance of an object that is not solid: it leaves the tree (the setter's rule).
    const int32_t floor = world.AddObject("obj_floor");
    a->SetObjectIndex(floor, true);
    EXPECT_FALSE(Held(a));
    EXPECT_EQ(Everything(), std::vector<int32_t>{});
    // A deactivated member keeps its entry, is not found by queries, and is not refreshed.
    Object_Find(floor)->m_flags |= OBJECT_TYPE_COLLISION_QUERIED;
    a->SetSpriteIndex(0); // the new object gave it none
    CollisionTree_Insert(a);
    EXPECT_TRUE(Held(a));
    a->Deactivate();
    a->SetPosition(50, 50);
    CollisionTree_ProcessDirty();
    EXPECT_EQ(InTree(0, 0, 1, 1), std::vector<int32_t>{100001});
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 0, 0, 100, 100, floor, false, false, nullptr), nullptr);
    a->Activate();
    CollisionTree_ProcessDirty();
    EXPECT_EQ(InTree(50, 50, 51, 51), std::vector<int32_t>{100001});
}

TEST(CollisionTree, RebuildRefillsFromTheRoomAndForgetsQueryMarksWhenAsked) {
    CollisionWorld world;
    const int32_t queried = world.AddObject("obj_queried");
    const int32_t other = world.AddObject("obj_other");
    Object_Find(queried)->m_flags |= OBJECT_TYPE_COLLISION_QUERIED;
    CInstance* a = world.Add(queried, 100001, 0, 0, 0);
    CInstance* b = world.Add(other, 100002, 0, 30, 0);
    CInstance* inactive = world.Add(queried, 100003, 0, 60, 0);
    b->m_instanceFlags |= INSTANCE_SOLID;
    inactive->m_instanceFlags |= INSTANCE_IN_COLLISION_TREE; // stale mark of a sleeping instance
    world.Room().UnlinkActive(inactive);
    world.Room().m_inactive.first = world.Room().m_inactive.last = inactive;
    inactive->m_instanceFlags |= INSTANCE_IN_INACTIVE_LIST | INSTANCE_DEACTIVATED;
    CollisionTree_Rebuild(false);
    EXPECT_EQ(Everything(), (std::vector<int32_t>{100001, 100002}));
    EXPECT_FALSE(Held(inactive));
    CollisionTree_Rebuild(true);
    EXPECT_EQ(Object_Find(queried)->m_flags & OBJECT_TYPE_COLLISION_QUERIED, 0u);
    EXPECT_EQ(Everything(), std::vector<int32_t>{100002}) << "only the solid one is a member now";
    EXPECT_FALSE(Held(a));
    // Back in the active list for the world to let go.
    world.Room().m_inactive.first = world.Room().m_inactive.last = nullptr;
    inactive->m_instanceFlags &= ~(INSTANCE_IN_INACTIVE_LIST | INSTANCE_DEACTIVATED);
    world.Room().InsertActiveByDepth(inactive);
}

// What a rebuild leaves, read out line by line: each instance of the room (active, then
// inactive) with its marks and the bits of its box, the dirty and event lists in order, the
// tree's height and its entries in search order; then, once the dirty list is processed, what a
// listed rectangle query and a placing find, in the order found.
std::vector<std::string> RebuildOutcome(CollisionWorld& world, int32_t target, CInstance* placed) {
    std::vector<std::string> lines;
    auto describe = [](const CInstance* instance) {
        std::string line = std::to_string(instance->i_id) + " flags " + std::to_string(instance->m_instanceFlags);
        for (float side : instance->i_bbox) line += " " + std::to_string(std::bit_cast<uint32_t>(side));
        return line;
    };
    for (const RoomInstanceList* list : {&world.Room().m_active, &world.Room().m_inactive})
        for (const CInstance* instance = list->first; instance != nullptr; instance = instance->m_roomNext)
            lines.push_back(describe(instance));
    for (const InstanceLinkList* list : {&Collision_State().dirty, &Collision_State().events}) {
        std::string line = "list";
        for (const CInstance* instance = list->head; instance != nullptr; instance = (instance->*list->link).next)
            line += " " + std::to_string(instance->i_id);
        lines.push_back(line);
    }
    std::vector<int32_t> order;
    const InstanceTree* tree = Collision_State().tree;
    if (tree == nullptr) {
        lines.push_back("no tree");
        return lines;
    }
    const float min[2] = {-1e6f, -1e6f}, max[2] = {1e6f, 1e6f};
    tree->Search(min, max, Collect, &order);
    std::string line = "tree level " + std::to_string(tree->Root()->level) + ":";
    for (int32_t id : order) line += " " + std::to_string(id);
    lines.push_back(line);
    CollisionTree_ProcessDirty();
    CDS_List found;
    Command_CollisionRectangle(nullptr, 0, 0, 120, 120, target, false, false, &found);
    line = "found";
    for (int32_t i = 0; i < found.Size(); ++i) line += " " + std::to_string(static_cast<const CInstance*>(found.Get(i)->ptr)->i_id);
    lines.push_back(line);
    const CInstance* first = Command_InstancePlace(placed, 40, 40, target, nullptr);
    lines.push_back("placed " + std::to_string(first != nullptr ? first->i_id : -4));
    return lines;
}

// The clean-up's rebuild leaves exactly what the whole rebuild leaves. The room: instances with
// sprites and without, some moved since their boxes were made, two with shapes whose boxes were
// changed behind their setters (as a sprite's change that marks nothing does; one of them to the
// point where it stands), one without a shape whose box is the point where it stands but for the
// sign of a zero, one with a point box off its point, one dropped from the live ones but still in
// the active list, and one deactivated with a stale tree mark; then, case by case, something that
// the tree or its lists take in. An outcome that differs from the rebuild's names its case: a
// clean-up that kept the boxes of shapes, did not ask whether a point box has a shape, compared
// the point boxes by value or on two sides only, left the stale mark or a dropped one's box as it
// was, or took no note of solidity, of colliding objects or of the all-instances mode, fails here.
TEST(CollisionTree, TheCleanUpsRebuildLeavesWhatTheWholeRebuildLeaves) {
    enum class Extra { Nothing, Solid, CollidingWithoutShape, AllInstances, HeldEntries };
    const std::pair<Extra, const char*> cases[] = {{Extra::Nothing, "nothing enters the tree"},
                                                   {Extra::Solid, "one made solid waits on the dirty list"},
                                                   {Extra::CollidingWithoutShape, "a colliding object's instance without a shape"},
                                                   {Extra::AllInstances, "every instance is wanted"},
                                                   {Extra::HeldEntries, "a queried object's instances are in the tree"}};
    for (const auto& [extra, name] : cases) {
        std::vector<std::string> outcomes[2];
        for (int32_t way = 0; way < 2; ++way) {
            CollisionWorld world;
            const int32_t plain = world.AddObject("obj_plain");
            const int32_t bare = world.AddObject("obj_bare");
            std::vector<CInstance*> made;
            for (int32_t i = 0; i < 24; ++i)
                made.push_back(world.Add(i % 3 == 2 ? bare : plain, 100001 + i, i % 3 == 2 ? -1 : i % 4,
                                         static_cast<float>(i * 7 % 100), static_cast<float>(i * 13 % 100)));
            made[4]->SetPosition(60, 61);
            made[5]->SetPosition(-0.0f, 30);
            made[5]->i_bbox[0] = made[5]->i_bbox[2] = 0.0f; // the point, but not its bits
            made[5]->i_bbox[1] = made[5]->i_bbox[3] = 30.0f;
            made[5]->m_instanceFlags &= ~INSTANCE_BBOX_DIRTY;
            made[7]->i_bbox[0] += 3.0f;
            made[9]->SetPosition(2, 3);
            // A shape whose box is the point where it stands (its sprite came after its box).
            made[10]->i_bbox[0] = made[10]->i_bbox[2] = made[10]->i_x;
            made[10]->i_bbox[1] = made[10]->i_bbox[3] = made[10]->i_y;
            made[11]->i_bbox[2] = 0.0f; // a point box off the point, not marked
            made[13]->m_instanceFlags |= INSTANCE_DEACTIVATED;
            made[16]->Deactivate();
            world.Room().ApplyActivation(made[16]);
            made[16]->m_instanceFlags |= INSTANCE_IN_COLLISION_TREE;
            switch (extra) {
            case Extra::Nothing: break;
            case Extra::Solid: made[21]->SetSolid(true); break;
            case Extra::CollidingWithoutShape: Object_Find(bare)->m_flags |= OBJECT_TYPE_COLLISION_PARTICIPANT; break;
            // Every instance wanted, the tree's entries gone with the instances let go.
            case Extra::AllInstances: Collision_State().allInstances = true; break;
            case Extra::HeldEntries: CollisionTree_PrepareQuery(plain, nullptr); break;
            }
            const bool held = CollisionTree_Delete();
            if (way == 0)
                CollisionTree_Rebuild(false);
            else
                CollisionTree_RebuildAfterRemovals(held, false);
            outcomes[way] = RebuildOutcome(world, plain, made[0]);
            made[13]->m_instanceFlags &= ~INSTANCE_DEACTIVATED;
            made[16]->Activate();
            world.Room().ApplyActivation(made[16]);
        }
        EXPECT_EQ(outcomes[1], outcomes[0]) << name;
        EXPECT_GE(outcomes[0].size(), 24u) << name;
    }
}

// The room's answers to the clean-up, instance by instance: in a room of instances without
// shapes whose boxes stand, each passes and the rebuild is left out altogether, with the outcome
// of the whole rebuild; one instance changed in any way the rebuild would undo or take in makes
// the room fail, and the clean-up then leaves the whole rebuild's outcome too. A glance that
// missed any of these changes fails its case.
TEST(CollisionTree, TheRoomPassesTheCleanUpOnlyWhenTheRebuildWouldChangeNothing) {
    const std::pair<std::function<void(CInstance*, CollisionWorld&)>, const char*> cases[] = {
        {[](CInstance*, CollisionWorld&) {}, "nothing changed"},
        {[](CInstance* i, CollisionWorld&) { i->SetPosition(3, 4); }, "moved: its box is out of date"},
        {[](CInstance* i, CollisionWorld&) { i->i_bbox[1] += 1.0f; }, "its point box off its point"},
        {[](CInstance* i, CollisionWorld&) { i->i_bbox[3] += 1.0f; }, "its point box off its point below"},
        {[](CInstance* i, CollisionWorld&) { i->i_x = -0.0f, i->i_bbox[0] = i->i_bbox[2] = 0.0f; },
         "its point box off its point by the sign of a zero"},
        {[](CInstance* i, CollisionWorld&) { i->i_spriteindex = 0; }, "a sprite come after its box"},
        {[](CInstance* i, CollisionWorld&) { i->i_maskindex = 0; }, "a mask come after its box"},
        {[](CInstance* i, CollisionWorld&) { i->m_instanceFlags |= INSTANCE_BBOX_DIRTY; }, "marked out of date where it stands"},
        {[](CInstance* i, CollisionWorld&) { i->m_instanceFlags |= INSTANCE_PRECISE_COLLISION; }, "marked precise"},
        {[](CInstance* i, CollisionWorld&) { i->m_instanceFlags |= INSTANCE_DEACTIVATED; }, "not live"},
        {[](CInstance* i, CollisionWorld&) { i->m_instanceFlags |= INSTANCE_SOLID; }, "solid"},
        {[](CInstance* i, CollisionWorld&) { i->m_instanceFlags |= INSTANCE_IN_COLLISION_TREE; }, "a stale tree mark"},
        {[](CInstance* i, CollisionWorld&) { Object_Find(i->i_objindex)->m_flags |= OBJECT_TYPE_COLLISION_PARTICIPANT; },
         "of a colliding object"},
        {[](CInstance* i, CollisionWorld& world) {
             i->Deactivate();
             world.Room().ApplyActivation(i);
             i->m_instanceFlags |= INSTANCE_IN_COLLISION_TREE;
         },
         "deactivated with a stale tree mark"},
    };
    for (const auto& [change, name] : cases) {
        std::vector<std::string> outcomes[2];
        for (int32_t way = 0; way < 2; ++way) {
            CollisionWorld world;
            const int32_t bare = world.AddObject("obj_bare");
            const int32_t other = world.AddObject("obj_other");
            std::vector<CInstance*> made;
            for (int32_t i = 0; i < 12; ++i) {
                made.push_back(world.Add(i % 2 == 0 ? bare : other, 100001 + i, -1, static_cast<float>(i * 9),
                                         static_cast<float>(i * 5)));
                Instance_UpdateBoundingBox(made.back());
            }
            change(made[6], world);
            bool passes = true;
            for (const RoomInstanceList* list : {&world.Room().m_active, &world.Room().m_inactive})
                for (const CInstance* instance = list->first; instance != nullptr; instance = instance->m_roomNext)
                    passes = passes && CollisionTree_RebuildPasses(instance);
            EXPECT_EQ(passes, std::string(name) == "nothing changed") << name;
            const bool held = CollisionTree_Delete();
            if (way == 0)
                CollisionTree_Rebuild(false);
            else
                CollisionTree_RebuildAfterRemovals(held, passes);
            outcomes[way] = RebuildOutcome(world, bare, made[0]);
            made[6]->m_instanceFlags &= ~INSTANCE_DEACTIVATED;
            if ((made[6]->m_instanceFlags & INSTANCE_IN_INACTIVE_LIST) != 0) world.Room().ApplyActivation(made[6]);
        }
        EXPECT_EQ(outcomes[1], outcomes[0]) << name;
    }
}

TEST(CollisionTree, PreparingAQueryChoosesTreeWalkOrNothingAndEnrolsTheTarget) {
    CollisionWorld world;
    const int32_t parent = world.AddObject("obj_parent");
    const int32_t child = world.AddObject("obj_child", parent);
    Object_Find(parent)->m_children.Insert(child, Object_Find(child));
    const int32_t empty = world.AddObject("obj_empty");
    const int32_t loner = world.AddObject("obj_loner");
    CInstance* a = world.Add(child, 100001, 0, 0, 0);
    CInstance* b = world.Add(loner, 100002, 0, 40, 0);
    CInstance* nowhere = world.Add(loner, 100003, -1, 80, 0); // no sprite: not added by the all-query
    CObject* found = nullptr;
    EXPECT_EQ(CollisionTree_PrepareQuery(100001, &found), 2) << "an instance id is walked";
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(CollisionTree_PrepareQuery(empty, &found), -1);
    EXPECT_EQ(found, Object_Find(empty));
    EXPECT_EQ(CollisionTree_PrepareQuery(57, nullptr), -1) << "no such object";
    EXPECT_EQ(CollisionTree_PrepareQuery(-4, nullptr), -1);

    EXPECT_EQ(CollisionTree_PrepareQuery(parent, nullptr), 1);
    EXPECT_NE(Object_Find(parent)->m_flags & OBJECT_TYPE_COLLISION_QUERIED, 0u);
    EXPECT_NE(Object_Find(child)->m_flags & OBJECT_TYPE_COLLISION_QUERIED, 0u) << "descendants are marked too";
    EXPECT_EQ(Everything(), std::vector<int32_t>{100001});
    EXPECT_FALSE(CollisionTree_AllInstancesMode());

    EXPECT_EQ(CollisionTree_PrepareQuery(-3, nullptr), 1);
    EXPECT_TRUE(CollisionTree_AllInstancesMode());
    EXPECT_EQ(Everything(), (std::vector<int32_t>{100001, 100002}));
    EXPECT_FALSE(Held(nowhere));
    // From now on every new instance enters the tree until the room's tree is reset.
    const int32_t late = world.AddObject("obj_late");
    CInstance* c = world.Add(late, 100004, 0, 120, 0);
    CollisionTree_Insert(c);
    EXPECT_TRUE(Held(c));
    CollisionTree_Reset();
    EXPECT_FALSE(CollisionTree_AllInstancesMode());
    EXPECT_EQ(Everything(), std::vector<int32_t>{});
    (void)a;
    (void)b;
}

// A scene of instances of three objects (the third a child of the first) scattered over a room,
// some deactivated and some destroyed; every query over all instances or an object by the tree
// finds what the same query finds by walking each instance id in turn.
class QueryScene {
public:
    explicit QueryScene(uint32_t seed) : random(seed) {
        objects = {world.AddObject("obj_a"), world.AddObject("obj_b"), 0};
        objects[2] = world.AddObject("obj_c", objects[0]);
        Object_Find(objects[0])->m_children.Insert(objects[2], Object_Find(objects[2]));
        Object_Find(objects[1])->m_flags |= OBJECT_TYPE_COLLISION_PARTICIPANT;
        std::uniform_real_distribution<float> place(0.0f, 200.0f);
        std::uniform_int_distribution<int32_t> pick(0, 9);
        for (int32_t i = 0; i < 60; ++i) {
            const int32_t roll = pick(random);
            CInstance* instance = world.Add(objects[i % 3], 100001 + i, roll % 4, place(random), place(random));
            if (roll == 9) instance->m_instanceFlags |= INSTANCE_SOLID;
            if (roll == 8) instance->SetSpriteIndex(-1);
            instances.push_back(instance);
        }
        CollisionTree_Rebuild(true);
        instances[3]->Deactivate();
        instances[7]->m_instanceFlags |= INSTANCE_DESTROYED;
    }
    ~QueryScene() { instances[3]->Activate(); }

    // The union, over every instance id, of what the walk finds for that id alone.
    template <typename Query>
    std::vector<int32_t> ByWalk(int32_t target, Query query) {
        std::set<int32_t> ids;
        for (CInstance* instance : instances) {
            if (target != -3 && !Instance_IsOfObject(instance, target)) continue;
            if (CInstance* found = query(instance->i_id)) ids.insert(found->i_id);
        }
        return std::vector<int32_t>(ids.begin(), ids.end());
    }

    CollisionWorld world;
    std::mt19937 random;
    std::vector<int32_t> objects;
    std::vector<CInstance*> instances;
};

TEST(CollisionQueries, RectangleLineAndPlaceQueriesFindTheSameByTreeAndByWalk) {
    QueryScene scene(5);
    std::uniform_real_distribution<float> place(-10.0f, 210.0f);
    int32_t nonEmpty = 0;
    for (int32_t round = 0; round < 60; ++round) {
        const float x1 = place(scene.random), y1 = place(scene.random);
        const float x2 = place(scene.random), y2 = place(scene.random);
        for (int32_t target : {-3, scene.objects[0], scene.objects[1]}) {
            CDS_List collected;
            EXPECT_EQ(Command_CollisionRectangle(nullptr, x1, y1, x1 + 30, y1 + 20, target, true, false, &collected),
                      nullptr);
            const std::vector<int32_t> byTree = CollectedIds(collected);
            EXPECT_EQ(byTree, scene.ByWalk(target, [&](int32_t id) {
                return Command_CollisionRectangle(nullptr, x1, y1, x1 + 30, y1 + 20, id, true, false, nullptr);
            })) << "rectangle round " << round;
            nonEmpty += byTree.empty() ? 0 : 1;

            CDS_List line;
            Command_CollisionLine(nullptr, x1, y1, x2, y2, target, false, false, &line);
            EXPECT_EQ(CollectedIds(line), scene.ByWalk(target, [&](int32_t id) {
                return Command_CollisionLine(nullptr, x1, y1, x2, y2, id, false, false, nullptr);
            })) << "line round " << round;

            CInstance* mover = scene.instances[round % scene.instances.size()];
            if ((mover->m_instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) != 0) continue;
            const float oldBox[4] = {mover->i_bbox[0], mover->i_bbox[1], mover->i_bbox[2], mover->i_bbox[3]};
            const float oldX = mover->i_x, oldY = mover->i_y;
            CDS_List placed;
            Command_InstancePlace(mover, x1, y1, target, &placed);
            EXPECT_EQ(CollectedIds(placed), scene.ByWalk(target, [&](int32_t id) {
                return Command_InstancePlace(mover, x1, y1, id, nullptr);
            })) << "place round " << round;
            EXPECT_EQ(mover->i_x, oldX) << "put back";
            EXPECT_EQ(mover->i_y, oldY);
            CollisionTree_ProcessDirty();
            EXPECT_TRUE(std::equal(oldBox, oldBox + 4, mover->i_bbox));
        }
    }
    EXPECT_GT(nonEmpty, 20) << "the scene is crowded enough to find something";
}

TEST(CollisionQueries, PlaceTestsPutTheCallerBackWithoutRewritingItsEntry) {
    CollisionWorld world;
    const int32_t object = world.AddObject("obj_a");
    Object_Find(object)->m_flags |= OBJECT_TYPE_COLLISION_QUERIED;
    CInstance* self = world.Add(object, 100001, 0, 0, 0);
    CInstance* wall = world.Add(object, 100002, 0, 50, 0);
    wall->m_instanceFlags |= INSTANCE_SOLID;
    CollisionTree_Rebuild(false);
    CollisionTree_ProcessDirty();
    Collision_State().events.Clear();
    const InstanceTree::Node* root = Collision_State().tree->Root();
    const InstanceTree::Branch first = root->branches[0];

    EXPECT_TRUE(Command_PlaceMeeting(self, object, 45, 0));
    EXPECT_FALSE(Command_PlaceMeeting(self, object, 30, 0));
    EXPECT_FALSE(Command_PlaceMeeting(self, object, 0, 0)) << "never the caller itself";
    EXPECT_FALSE(Command_PlaceFree(self, 45, 0));
    EXPECT_TRUE(Command_PlaceFree(self, 100, 0));
    EXPECT_FALSE(Command_PlaceEmpty(self, 45, 0, -3));
    EXPECT_EQ(Command_InstancePlace(self, 45, 0, -3, nullptr), wall);

    EXPECT_EQ(self->i_x, 0.0f);
    EXPECT_EQ(self->i_y, 0.0f);
    EXPECT_EQ(self->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u) << "the box is put back exactly";
    EXPECT_TRUE(Collision_State().dirty.Empty()) << "nothing waits to be re-filed";
    EXPECT_FALSE(Collision_State().events.Holds(self));
    EXPECT_EQ(Collision_State().tree->Root(), root);
    EXPECT_EQ(root->branches[0].data, first.data);
    EXPECT_EQ(InTree(0, 0, 1, 1), std::vector<int32_t>{100001});

    // An instance id is walked: the caller moves there and back, and its box waits to be redone.
    EXPECT_FALSE(Command_PlaceEmpty(self, 45, 4, wall->i_id));
    EXPECT_TRUE(Command_PlaceEmpty(self, 45, 4, wall->i_id + 1)) << "an id that names nobody";
    EXPECT_EQ(self->i_x, 0.0f);
    CollisionTree_ProcessDirty();
    EXPECT_EQ(InTree(0, 0, 1, 1), std::vector<int32_t>{100001});

    // A self that is not an instance.
    EXPECT_EQ(RaisedMessage([&] { Command_PlaceMeeting(nullptr, object, 0, 0); }), "current self is not an instance");
}

TEST(CollisionQueries, NotMeTargetsAndTheWalkingQueries) {
    CollisionWorld world;
    const int32_t parent = world.AddObject("obj_parent");
    const int32_t child = world.AddObject("obj_child", parent);
    Object_Find(parent)->m_children.Insert(child, Object_Find(child));
    const int32_t empty = world.AddObject("obj_empty");
    CInstance* a = world.Add(parent, 100001, 1, 0, 0);  // 16 x 16 at the origin
    CInstance* b = world.Add(child, 100002, 1, 10, 10); // overlapping a
    CInstance* far = world.Add(child, 100003, 0, 100, 100);

    EXPECT_EQ(Command_CollisionRectangle(a, 0, 0, 20, 20, a->i_id, false, true, nullptr), nullptr)
        << "not-me with the caller's own id";
    EXPECT_EQ(Command_CollisionRectangle(a, 0, 0, 20, 20, a->i_id, false, false, nullptr), a);
    EXPECT_EQ(Command_CollisionLine(nullptr, 0, 0, 300, 300, empty, false, false, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionPoint(a, 12, 12, parent, false, true, nullptr), b) << "children count for parents";
    EXPECT_EQ(Command_CollisionPoint(nullptr, 5, 5, -1, false, false, nullptr), nullptr) << "self is not resolved here";
    EXPECT_EQ(Command_CollisionEllipse(nullptr, 95, 95, 120, 120, -3, false, false, nullptr), far);
    EXPECT_TRUE(Command_InstanceAtPosition(101, 101, child));
    EXPECT_FALSE(Command_InstanceAtPosition(50, 50, -3));
    CDS_List placed;
    Command_InstancePlace(a, 0, 0, -3, &placed);
    EXPECT_EQ(CollectedIds(placed), std::vector<int32_t>{100002}) << "the caller itself is never found";

    // Nearest and furthest by position; the first in walking order wins a tie.
    CInstance* twin = world.Add(child, 100004, 0, 10, 10);
    EXPECT_EQ(Command_InstanceNearest(1, 1, -3), a);
    EXPECT_EQ(Command_InstanceNearest(9, 9, child), b);
    EXPECT_EQ(Command_InstanceFurthest(0, 0, -3), far);
    EXPECT_EQ(Command_InstanceNearest(0, 0, b->i_id), nullptr) << "not for an instance id";
    EXPECT_EQ(Command_InstanceNumber(-3), 4u);
    EXPECT_EQ(Command_InstanceNumber(parent), 4u);
    EXPECT_EQ(Command_InstanceNumber(child), 3u);
    EXPECT_EQ(Command_InstanceNumber(twin->i_id), 1u);
    EXPECT_EQ(Command_InstanceNumber(empty), 0u);
    twin->Deactivate();
    EXPECT_EQ(Command_InstanceNumber(child), 2u);
    EXPECT_EQ(Command_InstanceNearest(10, 10, child), b);
    twin->Activate();

    // The _list results: in the order found, or by distance.
    CDS_List collector, ordered, unordered;
    Command_CollisionRectangle(nullptr, -5, -5, 200, 200, -3, false, false, &collector);
    InstanceListResult(&collector, &ordered, 100, 100, true);
    ASSERT_EQ(ordered.Size(), 4);
    EXPECT_EQ(ordered.Get(0)->real, 100003.0);
    EXPECT_EQ(ordered.Get(3)->real, 100001.0);
    InstanceListResult(&collector, &unordered, 0, 0, false);
    EXPECT_EQ(unordered.Size(), 4);
    EXPECT_EQ(unordered.Get(0)->real, static_cast<const CInstance*>(collector.Get(0)->ptr)->i_id);

    // Box distances: the gaps between the nearer edges.
    EXPECT_FLOAT_EQ(InstanceDistanceBBox(a, b), 0.0f);
    EXPECT_FLOAT_EQ(InstanceDistanceBBox(a, far), std::sqrt(84.0f * 84.0f * 2.0f));
    EXPECT_FLOAT_EQ(InstanceDistanceBBox(a, a), 1000000.0f);
    EXPECT_FLOAT_EQ(InstanceDistanceBBox(nullptr, a), 1000000.0f);
}

} // namespace

namespace {

// Nothing a search calls runs a query of its own, so the query that is searching is stood in for
// by its state: a second query reports, answers nothing and leaves the first one's state alone.
TEST(CollisionQueries, AQueryStartedInsideAnotherIsAnInternalErrorAndLeavesTheStateClean) {
    CollisionWorld world;
    const int32_t object = world.AddObject("obj_precise");
    CInstance* precise = world.Add(object, 100001, CollisionSprites::kPreciseSprite, 0, 0);
    CollisionQueryState& searching = Collision_State().query;
    searching.busy = true;
    searching.target = object;
    searching.self = precise;
    EXPECT_EQ(RaisedMessage([] { Command_CollisionRectangle(nullptr, 0, 0, 20, 20, -3, true, false, nullptr); }),
              "Internal error: a collision query started inside another collision query");
    EXPECT_TRUE(searching.busy);
    EXPECT_EQ(searching.target, object);
    EXPECT_EQ(searching.self, precise);
    searching = CollisionQueryState{};
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 0, 0, 20, 20, -3, true, false, nullptr), precise);
    EXPECT_FALSE(Collision_State().query.busy) << "a query that ends leaves the state clean";
}

} // namespace

namespace {

TEST(CollisionQueries, WithTheLegacyEdgeRulesTheTreeReachesAsFarAsTheTests) {
    const LegacyRules legacy(true);
    CollisionWorld world;
    const int32_t object = world.AddObject("obj_box");
    CInstance* a = world.Add(object, 100001, 0, 0, 0); // whole pixels 0 to 7
    CollisionTree_Rebuild(true);
    // The rectangle starts half a pixel past the box's last column, which the legacy rules count.
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 7.5f, 0, 20, 5, a->i_id, false, false, nullptr), a) << "by walk";
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 7.5f, 0, 20, 5, object, false, false, nullptr), a) << "by tree";
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 8.0f, 0, 20, 5, object, false, false, nullptr), nullptr);
}

} // namespace
