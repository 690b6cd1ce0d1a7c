#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/run/run_state.h"
#include "objects/collision/collision_pass.h"
#include "objects/collision/collision_state.h"
#include "objects/collision/collision_tree.h"
#include "objects/events/object_event_lists.h"
#include "objects/instances/instance.h"
#include "objects/instances/pending_instances.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtin_routine.h"
#include "script/gc/collector.h"
#include "support/collision_world.h"
#include "support/instance_fixture.h"
#include "support/vm_fixture.h"

namespace {

// (self, other) of every collision event that ran, in order.
std::vector<std::pair<int32_t, int32_t>> g_hits;

// test_collided(bounce): records the event; with bounce 1 the running instance turns round.
BUILTIN(TestCollided, 1) {
    auto* instance = static_cast<CInstance*>(self);
    g_hits.emplace_back(instance->i_id, static_cast<CInstance*>(other)->i_id);
    if (args[0].kind == KIND_NUMBER && args[0].real == 1.0) {
        instance->i_hspeed = -instance->i_hspeed;
        instance->i_vspeed = -instance->i_vspeed;
    }
}

void RegisterPassBuiltins() {
    RegisterTestBuiltins();
    int32_t index;
    if (!Function_Find("test_collided", &index)) Function_Add("test_collided", TestCollided, 1);
}

std::string Collided(const std::string& name, int bounce) {
    return "code " + name + " {\n push.i.e " + std::to_string(bounce) +
           "\n conv.i.v\n call test_collided 1\n popz.v\n exit\n}\n";
}

// obj_mover (0) has a collision event with obj_target (1), which has one back only when asked;
// obj_wall (2) is solid and obj_mover bounces off it; obj_ghost (3) has an event with obj_mover.
std::string PassSource(bool bothWays) {
    return Collided("mover_target", 0) + Collided("target_mover", 0) + Collided("mover_wall", 1) +
           Collided("ghost_mover", 0) + "object obj_mover {\n event 4 1 mover_target\n event 4 2 mover_wall\n}\n" +
           (bothWays ? "object obj_target {\n event 4 0 target_mover\n}\n" : "object obj_target {\n}\n") +
           "object obj_wall {\n solid 1\n}\n" + "object obj_ghost {\n event 4 0 ghost_mover\n}\n";
}

class PassWorld {
public:
    explicit PassWorld(bool bothWays) : m_package((RegisterPassBuiltins(), WithTestVariables(PassSource(bothWays)))) {
        g_hits.clear();
        Room_SetCurrent(m_room);
        Object_BuildEventLists();
    }
    ~PassWorld() {
        Run_PendingActivations().Clear();
        g_Run.PendingRoom = ROOM_NONE;
        for (CInstance* instance : m_instances) {
            m_room->RemoveInstance(instance, true);
            GC_FreeObject(instance, false);
        }
        delete m_room;
        Room_SetCurrent(nullptr);
    }
    // An instance with a 16 x 16 box (sprite 1) at (x, y), its previous position the same.
    CInstance* Add(int32_t object, int32_t id, float x, float y, int32_t sprite = 1) {
        auto* instance = new CInstance(x, y, id, object, true);
        instance->SetSpriteIndex(sprite);
        m_room->AddInstance(instance);
        CollisionTree_Insert(instance);
        m_instances.push_back(instance);
        return instance;
    }
    // One step of motion as the motion phase makes it: the previous position kept, then the move.
    static void Move(CInstance* instance, float dx, float dy) {
        instance->XPrevious() = instance->i_x;
        instance->YPrevious() = instance->i_y;
        instance->i_hspeed = dx;
        instance->i_vspeed = dy;
        instance->SetPosition(instance->i_x + dx, instance->i_y + dy);
    }
    bool Loaded() const { return m_package.Loaded(); }
    const std::string& Errors() { return m_package.Errors(); }

    LoadedPackage m_package;
    CollisionSprites m_sprites; // after the package, whose load empties the sprite table
    CRoom* m_room = new CRoom();
    std::vector<CInstance*> m_instances;
};

using Hits = std::vector<std::pair<int32_t, int32_t>>;

TEST(HandleCollision, AMoverMeetsItsTargetOnContactAndAgainEveryStepAfter) {
    PassWorld world(false);
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    CInstance* mover = world.Add(0, 100001, 0, 0);
    world.Add(1, 100002, 40, 0);
    HandleCollision();
    EXPECT_EQ(g_hits, Hits{});
    PassWorld::Move(mover, 24, 0);
    HandleCollision();
    EXPECT_EQ(g_hits, Hits{}) << "the boxes only share an edge at x = 40";
    PassWorld::Move(mover, 6, 0);
    HandleCollision();
    // The target has no event for the mover: its half of the pair runs nothing.
    EXPECT_EQ(g_hits, (Hits{{100001, 100002}}));
    g_hits.clear();
    // Both stand still: the pair's handling enrolled the other instance for the next pass.
    for (int step = 0; step < 3; ++step) HandleCollision();
    EXPECT_EQ(g_hits, (Hits{{100001, 100002}, {100001, 100002}, {100001, 100002}}));
}

TEST(HandleCollision, EventsRunBothWaysOncePerPair) {
    PassWorld world(true);
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    CInstance* mover = world.Add(0, 100001, 0, 0);
    CInstance* target = world.Add(1, 100002, 10, 0);
    HandleCollision();
    ASSERT_EQ(g_hits.size(), 2u) << "one pair, its two events";
    const int32_t first = g_hits[0].first;
    EXPECT_EQ(g_hits[0], (std::pair<int32_t, int32_t>{first, first == 100001 ? 100002 : 100001}));
    EXPECT_EQ(g_hits[1], (std::pair<int32_t, int32_t>{g_hits[0].second, first}));
    // Apart again: nothing, though both are enrolled.
    PassWorld::Move(target, 100, 0);
    g_hits.clear();
    HandleCollision();
    EXPECT_EQ(g_hits, Hits{});
    EXPECT_TRUE(Collision_State().events.Empty());
    (void)mover;
}

TEST(HandleCollision, ASolidMeetingMovesBothBackAndTriesTheEventsNewSpeedOnce) {
    PassWorld world(false);
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    CInstance* mover = world.Add(0, 100001, 0, 0);
    CInstance* wall = world.Add(2, 100002, 30, 0);
    HandleCollision();
    // Into the wall by 4 pixels: the event turns the mover round, so the retried move (from the
    // previous position, by the new speed) is free and stands.
    PassWorld::Move(mover, 18, 0);
    HandleCollision();
    EXPECT_EQ(g_hits, (Hits{{100001, 100002}}));
    EXPECT_EQ(mover->i_x, 0.0f - 18.0f);
    EXPECT_EQ(wall->i_x, 30.0f);

    // Without a change of speed the retried move collides again and both end where they were.
    g_hits.clear();
    CInstance* still = world.Add(1, 100003, 100, 0);
    still->m_instanceFlags |= INSTANCE_SOLID;
    CollisionTree_MarkDirty(still);
    PassWorld::Move(still, 0, 0);
    PassWorld::Move(mover, 0, 0);
    mover->SetPosition(90, 0);
    mover->XPrevious() = 80;
    mover->i_hspeed = 10;
    HandleCollision();
    EXPECT_EQ(g_hits, (Hits{{100001, 100003}}));
    EXPECT_EQ(mover->i_x, 80.0f);
    EXPECT_EQ(still->i_x, 100.0f);
}

TEST(HandleCollision, DeactivatedAndDestroyedInstancesTakeNoPart) {
    PassWorld world(true);
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    CInstance* mover = world.Add(0, 100001, 0, 0);
    CInstance* target = world.Add(1, 100002, 10, 0);
    target->Deactivate();
    HandleCollision();
    EXPECT_EQ(g_hits, Hits{}) << "found in the tree, but deactivated";
    target->Activate();
    Run_PendingActivations().Clear();

    // Destroyed while enrolled: unlinked at the next pass without being searched.
    CInstance* ghost = world.Add(3, 100003, 5, 0);
    ASSERT_TRUE(Collision_State().events.Holds(ghost));
    ghost->m_instanceFlags |= INSTANCE_DESTROYED;
    g_hits.clear();
    HandleCollision();
    EXPECT_FALSE(Collision_State().events.Holds(ghost));
    for (const auto& hit : g_hits) EXPECT_NE(hit.first, 100003);
    EXPECT_EQ(g_hits.size(), 2u) << "the mover and the target still meet";
    (void)mover;
}

TEST(HandleCollision, PreciseAnimatedInstancesStayEnrolledAndTheTreeIsRefilledAtRoomStart) {
    PassWorld world(false);
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    CInstance* animated = world.Add(0, 100001, 0, 0, CollisionSprites::kPreciseSprite);
    CInstance* plain = world.Add(0, 100002, 100, 0);
    HandleCollision();
    EXPECT_TRUE(Collision_State().events.Holds(animated)) << "its shape may change without a move";
    EXPECT_FALSE(Collision_State().events.Holds(plain));
    // A rebuild makes a new tree from the room: every member is there and enrolled again.
    CollisionTree_Rebuild(true);
    EXPECT_TRUE(Collision_State().events.Holds(plain));
    EXPECT_NE(plain->m_instanceFlags & INSTANCE_IN_COLLISION_TREE, 0u);
}

} // namespace
