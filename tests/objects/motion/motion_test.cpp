/*
 * Tests how an instance moves: the link between horizontal and vertical speed on one side and
 * direction and speed on the other, friction and gravity, and travel along a path. The fixture's
 * tests call one method at a time on instances made in its world. The last test has its own room
 * and package and runs the whole movement phase, so that a script event can report the end of a
 * path. Paths sit in a shared table, which the fixture empties around its tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "objects/events/event_dispatch.h"
#include "objects/events/object_event_lists.h"
#include "objects/instances/instance.h"
#include "objects/motion/motion.h"
#include "objects/motion/path.h"
#include "objects/motion/path_table.h"
#include "objects/object_preparation.h"
#include "rooms/room.h"
#include "script/builtins/builtin_routine.h"
#include "script/gc/collector.h"
#include "support/instance_fixture.h"
#include "support/vm_fixture.h"

namespace {

// Gives the raw pattern of a float, so a comparison has no tolerance and tells 0.0 from -0.0,
// which == does not. memcpy reads the bytes without breaking the aliasing rules.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class Motion : public ::testing::Test {
protected:
    void SetUp() override { Path_FreeAll(); }
    void TearDown() override { Path_FreeAll(); }
    CInstance* Make() { return m_world.AddInstance(m_world.AddObject("obj_mover"), m_nextId++, 0.0f, false); }

    InstanceFixture m_world;
    int32_t m_nextId = 100001;
};

TEST_F(Motion, DirectionAndSpeedFollowHSpeedAndVSpeed) {
    struct Case {
        float h, v, direction, speed;
    };
    // The y axis points down, so a vspeed of -3 is direction 90 and 2 is 270.
    for (const Case& c : {Case{0, -3, 90, 3}, Case{-1, 0, 180, 1}, Case{1, 1, 315, 1.4142135f}, Case{0, 0, 0, 0},
                          Case{0, 2, 270, 2}}) {
        CInstance* a = Make();
        a->i_hspeed = c.h;
        a->i_vspeed = c.v;
        // Cleared first, so that the check below can pass only if SetSpeedFromHV sets the flag
        // itself.
        a->m_instanceFlags &= ~INSTANCE_BBOX_DIRTY;
        a->SetSpeedFromHV();
        EXPECT_EQ(a->i_direction, c.direction) << c.h << ", " << c.v;
        EXPECT_EQ(Bits(a->i_speed), Bits(c.speed)) << c.h << ", " << c.v;
        EXPECT_NE(a->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
    }
    CInstance* b = Make();
    b->SetHSpeed(3);
    b->SetVSpeed(-3);
    EXPECT_EQ(b->i_direction, 45.0f);
    EXPECT_EQ(Bits(b->i_speed), Bits(4.2426405f)) << "single precision, bit for bit";
}

TEST_F(Motion, SettersSnapNearlyWholeValuesAndWrapDirections) {
    EXPECT_EQ(Motion_Snap(45.00004f), 45.0f);
    EXPECT_EQ(Motion_Snap(44.9998f), 44.9998f) << "0.0002 away is not snapped";
    EXPECT_EQ(Motion_Snap(-2.00001f), -2.0f);
    CInstance* a = Make();
    a->SetSpeed(2);
    // -90 is wrapped to 270. The speed of 2 is kept and both components are worked out afresh:
    // straight down, (0, 2).
    a->SetDirection(-90);
    EXPECT_EQ(a->i_direction, 270.0f);
    EXPECT_EQ(a->i_hspeed, 0.0f) << "cos of 270 degrees snapped to 0";
    EXPECT_EQ(a->i_vspeed, 2.0f);
    a->SetDirection(720);
    EXPECT_EQ(a->i_direction, 0.0f);
    EXPECT_EQ(a->i_hspeed, 2.0f);
    EXPECT_EQ(a->i_vspeed, 0.0f);
    // Adds a vector to the current one: (2, 0) plus 2 at 90 degrees, which is (0, -2), gives (2,
    // -2).
    a->AddMotion(90, 2);
    EXPECT_EQ(a->i_direction, 45.0f) << "snapped from 45.0000014";
    EXPECT_FLOAT_EQ(a->i_hspeed, 2.0f) << "hspeed and vspeed themselves are not snapped here";
    EXPECT_EQ(a->i_vspeed, -2.0f);
}

TEST_F(Motion, FrictionStopsAtZeroAndGravityAddsItsPull) {
    CInstance* a = Make();
    // Friction is greater than the speed here: 0.3 - 0.5 would give -0.2 and turn the instance
    // round, so the result has to stop at 0.
    a->SetSpeed(0.3f);
    a->i_friction = 0.5f;
    a->ApplyFrictionGravity();
    EXPECT_EQ(std::vector<float>({a->i_speed, a->i_hspeed, a->i_vspeed}), std::vector<float>({0, 0, 0}));
    // For a negative speed friction works upwards, towards 0: -2 + 0.5 = -1.5.
    a->SetSpeed(-2);
    a->ApplyFrictionGravity();
    EXPECT_EQ(a->i_speed, -1.5f);
    CInstance* b = Make();
    b->i_gravity = 0.5f;
    b->i_gravitydir = 270;
    b->ApplyFrictionGravity();
    b->ApplyFrictionGravity();
    EXPECT_EQ(b->i_vspeed, 1.0f);
    EXPECT_EQ(b->i_direction, 270.0f);
    EXPECT_EQ(b->i_speed, 1.0f);
}

// A straight open path from (0, 0) to (100, 0) to (100, 100): length 200.
int32_t LShapedPath() {
    // The legs are 100 long each, so position 0.5 is the corner (100, 0), and 50 pixels of travel
    // are a quarter of the path.
    const int32_t index = Path_Add();
    Path_Find(index)->Set(PATH_STRAIGHT, 0, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}});
    return index;
}

TEST_F(Motion, StartingAPathPlacesTheInstance) {
    const int32_t path = LShapedPath();
    CInstance* a = Make();
    a->SetPosition(10, 20);
    // With the fifth argument false the path's own coordinates count, so (10, 20) is dropped. A
    // negative speed starts at position 1 and runs back.
    a->StartPath(path, -4, 1.0f, 0.0f, false, 0);
    EXPECT_EQ(std::vector<float>({a->i_x, a->i_y}), std::vector<float>({100, 100})) << "absolute, backwards: the end";
    EXPECT_EQ(a->m_path->pathPosition, 1.0f);
    CInstance* b = Make();
    b->SetPosition(10, 20);
    // With true the path is shifted so that its start, (0, 0), lies on the instance; the offset is
    // therefore (10, 20).
    b->StartPath(path, 4, 1.0f, 0.0f, true, 0);
    EXPECT_EQ(std::vector<float>({b->i_x, b->i_y, b->m_path->pathXOffset, b->m_path->pathYOffset}),
              std::vector<float>({10, 20, 10, 20}));
    // b is on a path at this point, so a refused start also ends the path that was running.
    b->StartPath(path, 4, -1.0f, 0.0f, true, 0);
    EXPECT_EQ(b->m_path->pathIndex, -1) << "a negative scale runs no path";
    b->StartPath(path + 1, 4, 1.0f, 0.0f, true, 0);
    EXPECT_EQ(b->m_path->pathIndex, -1) << "no such path";
    const int32_t empty = Path_Add();
    b->StartPath(empty, 4, 1.0f, 0.0f, true, 0);
    EXPECT_EQ(b->m_path->pathIndex, -1) << "a path of no length";
}

TEST_F(Motion, EndActionsAtTheEndOfThePath) {
    const int32_t path = LShapedPath();
    struct Case {
        int32_t action;
        float speed;
        bool ended;
        // Not an index: 0 means still on the path under test, -1 means on none.
        int32_t pathAfter;
        float position;
        std::vector<float> place;
    };
    const Case cases[] = {
        {0, 50, true, -1, 1.0f, {100, 100}},   // stop at the end
        {1, 50, true, 0, 0.0f, {0, 0}},        // restart: from the start in the same step
        {2, 50, true, 0, 0.0f, {100, 100}},    // continue: the start moved to the end
        {3, 50, true, 0, 1.0f, {100, 100}},    // reverse: speed turns round
        {9, 50, true, -1, 1.0f, {100, 100}},   // anything else stops
    };
    for (const Case& c : cases) {
        CInstance* a = Make();
        a->StartPath(path, c.speed, 1.0f, 0.0f, false, c.action);
        // From 0.5 the first step of 50 / 200 leads to 0.75 and the second to 1, where the end
        // action runs.
        a->SetPathPosition(0.5f);
        EXPECT_FALSE(a->AdvancePath()) << "from half way to three quarters";
        EXPECT_EQ(a->AdvancePath(), c.ended) << "action " << c.action;
        EXPECT_EQ(a->m_path->pathIndex, c.pathAfter == 0 ? path : -1) << "action " << c.action;
        EXPECT_EQ(a->m_path->pathPosition, c.position) << "action " << c.action;
        EXPECT_EQ(std::vector<float>({a->i_x, a->i_y}), c.place) << "action " << c.action;
        EXPECT_EQ(std::vector<float>({a->i_hspeed, a->i_vspeed, a->i_speed}), std::vector<float>({0, 0, 0}))
            << "the path leaves no speed for the step's move";
        if (c.action == 3) {
            EXPECT_EQ(a->m_path->pathSpeed, -50.0f);
        }
    }
    CInstance* still = Make();
    // Standing at position 1 is not enough to end a path, even with a restart as the end action:
    // the end has to be reached by moving.
    still->StartPath(path, 0, 1.0f, 0.0f, false, 1);
    still->SetPathPosition(1.0f);
    EXPECT_FALSE(still->AdvancePath()) << "a speed of 0 at the end raises no end of path";
}

TEST_F(Motion, AnInstanceFollowsThePathBySpeedAndScale) {
    const int32_t path = LShapedPath();
    CInstance* a = Make();
    a->SetPosition(10, 10);
    // The scale of 2 makes the length 400, so a speed of 4 is 4 / 400 = 0.01. That is 2 pixels
    // along the unscaled first leg, which the scale turns into 4.
    a->StartPath(path, 4, 2.0f, 90.0f, true, 0);
    EXPECT_FALSE(a->AdvancePath());
    EXPECT_EQ(a->m_path->pathPosition, 0.01f) << "4 pixels of 2 x 200";
    // Four pixels along the path's first leg, turned 90 degrees: straight up the screen.
    EXPECT_NEAR(a->i_x, 10.0f, 1e-4f);
    EXPECT_NEAR(a->i_y, 6.0f, 1e-4f);
    EXPECT_NEAR(a->i_direction, 90.0f, 1e-4f) << "the heading of the last move";
}

// The motion phase over a room, with the end-of-path event's code recording its instance.
std::vector<int32_t> g_pathEnds;

// self is the instance whose event is running, so the list tells for whom the event was raised,
// and how often.
BUILTIN(TestPathEnd, 0) { g_pathEnds.push_back(static_cast<CInstance*>(self)->i_id); }

TEST(MotionPhase, MovesEveryActiveInstanceAndRunsEndOfPath) {
    int32_t index;
    // The function table may hold the name already, for instance when the test is repeated in one
    // process, so it is looked up before it is added.
    if (!Function_Find("test_path_end", &index)) Function_Add("test_path_end", TestPathEnd, 0);
    LoadedPackage package(WithTestVariables("code ended {\n call test_path_end 0\n popz.v\n exit\n}\n"
                                            "object obj_walker {\n event 7 8 ended\n}\n"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    ASSERT_TRUE(Object_Prepare());
    Object_BuildEventLists();
    g_pathEnds.clear();
    CRoom* room = new CRoom();
    Room_SetCurrent(room);
    const int32_t path = LShapedPath();
    auto* onPath = new CInstance(0, 0, 100001, 0, true);
    auto* moving = new CInstance(5, 5, 100002, 0, true);
    room->AddInstance(onPath);
    room->AddInstance(moving);
    onPath->StartPath(path, 100, 1.0f, 0.0f, false, 1);
    moving->SetHSpeed(3);
    moving->SetVSpeed(-1);
    HandleInstanceMovement(Instance_AdvanceEventPass());
    EXPECT_EQ(std::vector<float>({moving->i_x, moving->i_y}), std::vector<float>({8, 4}));
    EXPECT_EQ(std::vector<float>({onPath->i_x, onPath->i_y}), std::vector<float>({100, 0}));
    EXPECT_TRUE(g_pathEnds.empty());
    HandleInstanceMovement(Instance_AdvanceEventPass());
    EXPECT_EQ(g_pathEnds, std::vector<int32_t>{100001}) << "restarted, with its event";
    EXPECT_EQ(std::vector<float>({onPath->i_x, onPath->i_y}), std::vector<float>({0, 0}));
    // An instance newer than the phase's stamp moves but gets no event.
    g_pathEnds.clear();
    const int64_t stamp = Instance_AdvanceEventPass();
    onPath->m_creationStamp = stamp + 1;
    // Half a path on from 0.99 is past the end, so the empty list below is owed to the stamp and
    // not to a short move.
    onPath->SetPathPosition(0.99f);
    HandleInstanceMovement(stamp);
    EXPECT_TRUE(g_pathEnds.empty());
    for (CInstance* instance : {onPath, moving}) {
        room->RemoveInstance(instance, true);
        GC_FreeObject(instance, false);
    }
    delete room;
    Room_SetCurrent(nullptr);
    Object_FreeEventLists();
}

} // namespace
