#include <gtest/gtest.h>

#include <vector>

#include "objects/instances/instance.h"
#include "rooms/active_walk.h"
#include "rooms/room.h"
#include "support/instance_fixture.h"

namespace {

// A walk within another's visit, whose own visit takes the next instance of both out of the room:
// both go on at the instance after it, and each walk's place leaves the list when it ends.
TEST(RoomActiveWalk, NestedWalksBothGoOnPastAnInstanceTakenOutOfTheRoom) {
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_walked");
    std::vector<CInstance*> instances;
    for (int32_t id = 100001; id <= 100006; ++id) instances.push_back(world.AddInstance(object, id));
    CRoom* room = &world.Room();
    std::vector<int32_t> outer, inner;
    Room_WalkActive(room, [&](CInstance* instance) {
        outer.push_back(instance->i_id);
        if (instance->i_id != 100003) return;
        Room_WalkActive(room, [&](CInstance* met) {
            inner.push_back(met->i_id);
            if (met->i_id == 100003) room->RemoveInstance(instances[3], true);
        });
    });
    EXPECT_EQ(outer, (std::vector<int32_t>{100001, 100002, 100003, 100005, 100006}));
    EXPECT_EQ(inner, (std::vector<int32_t>{100001, 100002, 100003, 100005, 100006}));
    EXPECT_EQ(room->m_active.places, nullptr);
}

// Deactivation applied at once takes the instance out of the active list: the walk goes on along
// the active list, not along the inactive one it joined.
TEST(RoomActiveWalk, AnInstanceDeactivatedAheadIsPassedOver) {
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_walked");
    std::vector<CInstance*> instances;
    for (int32_t id = 100001; id <= 100004; ++id) instances.push_back(world.AddInstance(object, id));
    CRoom* room = &world.Room();
    std::vector<int32_t> met;
    Room_WalkActive(room, [&](CInstance* instance) {
        met.push_back(instance->i_id);
        if (instance->i_id != 100001) return;
        instances[1]->m_instanceFlags |= INSTANCE_DEACTIVATED;
        room->ApplyActivation(instances[1]);
    });
    EXPECT_EQ(met, (std::vector<int32_t>{100001, 100003, 100004}));
    instances[1]->m_instanceFlags &= ~INSTANCE_DEACTIVATED;
    room->ApplyActivation(instances[1]);
    EXPECT_TRUE(room->Holds(instances[1]));
}

} // namespace
