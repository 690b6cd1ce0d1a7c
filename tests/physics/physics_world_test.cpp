#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "objects/instances/instance.h"
#include "objects/motion/path.h"
#include "objects/motion/path_table.h"
#include "physics/builtins/builtins_physics_world.h"
#include "physics/physics_object.h"
#include "physics/physics_room_world.h"
#include "physics/physics_test_bodies.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "support/instance_fixture.h"

namespace {

uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

RValue WorldNumber(double value) {
    RValue v{};
    RValue_SetReal(&v, value);
    return v;
}

// The runtime error a built-in raises, or "" when none.
std::string WorldRaised(BuiltinRoutine* routine, std::vector<RValue> args) {
    RValue result{};
    RValue_InitUndefined(&result);
    CurrentBuiltinScope scope("physics");
    try {
        routine(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    } catch (const CVVTLException& e) {
        return e.Message();
    }
    return "";
}

// Where a body stands, bit for bit.
std::vector<uint32_t> Placement(const b2Body* body) {
    return {Bits(body->GetPosition().x), Bits(body->GetPosition().y), Bits(body->GetAngle()),
            Bits(body->GetLinearVelocity().x), Bits(body->GetLinearVelocity().y), Bits(body->GetAngularVelocity())};
}

// A room with instances; the worlds a test makes go before the instances do.
class PhysicsWorldTest : public ::testing::Test {
protected:
    void SetUp() override { Path_FreeAll(); }
    void TearDown() override {
        delete m_world.Room().m_physicsWorld;
        m_world.Room().m_physicsWorld = nullptr;
        m_worlds.clear();
        Path_FreeAll();
    }
    CInstance* Make(bool inRoom = true) {
        if (m_object < 0) m_object = m_world.AddObject("obj_body");
        return m_world.AddInstance(m_object, m_nextId++, 0.0f, inRoom);
    }
    CPhysicsWorld* NewWorld(float scale, int32_t updateSpeed) {
        m_worlds.push_back(std::make_unique<CPhysicsWorld>(scale, updateSpeed));
        return m_worlds.back().get();
    }

    InstanceFixture m_world;
    std::vector<std::unique_ptr<CPhysicsWorld>> m_worlds;
    int32_t m_object = -1;
    int32_t m_nextId = 100001;
};

// The sub-steps of a frame against a library world of the same bodies stepped by hand with the
// lengths the table gives: the same positions, angles and speeds, bit for bit.
TEST_F(PhysicsWorldTest, SubStepsMatchALibraryWorldSteppedByHand) {
    struct Case {
        int32_t updateSpeed;
        int32_t frameRate;
        std::vector<float> lengths;
    };
    const Case cases[] = {
        {60, 60, {1.0f / 60.0f}},
        {90, 60, {1.0f / 90.0f, 0.5f * (1.0f / 90.0f)}},
        {30, 60, {0.5f * (1.0f / 30.0f)}},
        {120, 60, {1.0f / 120.0f, 1.0f / 120.0f}},
        {0, 60, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.updateSpeed) + " at " + std::to_string(c.frameRate));
        CPhysicsWorld* world = NewWorld(0.1f, c.updateSpeed);
        b2World reference(b2Vec2(0.0f, 10.0f));
        CInstance* instance = Make();
        b2Body* ours = AddTestBody(world->m_world, b2_dynamicBody, 3.0f, 1.0f, 0.25f, instance);
        b2Body* theirs = AddTestBody(&reference, b2_dynamicBody, 3.0f, 1.0f, 0.25f);
        AddTestBody(world->m_world, b2_staticBody, 3.0f, 1.6f);
        AddTestBody(&reference, b2_staticBody, 3.0f, 1.6f);
        for (b2Body* body : {ours, theirs}) {
            body->SetLinearVelocity(b2Vec2(1.5f, -2.0f));
            body->SetAngularVelocity(0.75f);
        }
        for (int frame = 0; frame < 20; ++frame) {
            world->Step(c.frameRate, false);
            for (float length : c.lengths) reference.Step(length, 10, 10);
            reference.ClearForces();
            ASSERT_EQ(Placement(ours), Placement(theirs)) << "frame " << frame;
        }
        EXPECT_EQ(Bits(instance->i_x), Bits(ours->GetPosition().x / 0.1f));
        EXPECT_EQ(Bits(instance->i_y), Bits(ours->GetPosition().y / 0.1f));
    }
}

// At a frame rate of 0 or below the step does nothing at all, not even for path followers.
TEST_F(PhysicsWorldTest, AFrameRateOfZeroOrBelowDoesNothing) {
    const int32_t path = Path_Add();
    Path_Find(path)->Set(PATH_STRAIGHT, 0, 4, {{0, 0, 100}, {100, 0, 100}});
    for (int32_t rate : {0, -1, -60}) {
        CPhysicsWorld* world = NewWorld(0.1f, 60);
        CInstance* instance = Make();
        instance->StartPath(path, 4, 1.0f, 0.0f, false, 0);
        b2Body* body = AddTestBody(world->m_world, b2_kinematicBody, 2.0f, 2.0f, 0.0f, instance);
        CPhysicsObject* object = PhysicsObject_Of(instance);
        object->m_previousX = -7.0f;
        instance->i_x = 55.0f;
        world->Step(rate, true);
        EXPECT_EQ(object->m_previousX, -7.0f) << rate;
        EXPECT_EQ(instance->i_x, 55.0f) << rate;
        EXPECT_EQ(body->GetPosition().x, 2.0f) << rate;
    }
}

// Update speed 0 steps nothing, but the previous positions are kept, the forces cleared and the
// bodies' places copied back.
TEST_F(PhysicsWorldTest, UpdateSpeedZeroStillKeepsClearsAndCopiesBack) {
    CPhysicsWorld* world = NewWorld(0.5f, 0);
    b2World reference(b2Vec2(0.0f, 10.0f));
    CInstance* instance = Make();
    b2Body* ours = AddTestBody(world->m_world, b2_dynamicBody, 4.0f, 2.0f, 0.0f, instance);
    b2Body* theirs = AddTestBody(&reference, b2_dynamicBody, 4.0f, 2.0f);
    CPhysicsObject* object = PhysicsObject_Of(instance);
    object->m_previousX = object->m_previousY = -1.0f;
    instance->i_x = instance->i_y = 999.0f;
    ours->ApplyForceToCenter(b2Vec2(500.0f, 0.0f), true);
    world->Step(60, false);
    EXPECT_EQ(std::vector<float>({object->m_previousX, object->m_previousY}), std::vector<float>({4.0f, 2.0f}));
    EXPECT_EQ(std::vector<float>({instance->i_x, instance->i_y}), std::vector<float>({8.0f, 4.0f}));
    EXPECT_EQ(Placement(ours), Placement(theirs)) << "nothing stepped";
    // The force was cleared: the next real step matches a body that never had it.
    world->m_updateSpeed = 60;
    world->Step(60, false);
    reference.Step(1.0f / 60.0f, 10, 10);
    EXPECT_EQ(Placement(ours), Placement(theirs));
}

// The instance stands at the body's place plus its offset turned by the body's angle, with
// image_angle the angle in degrees the other way round; for every kind of body.
TEST_F(PhysicsWorldTest, CopyBackTurnsTheOffsetAndNegatesTheAngle) {
    CPhysicsWorld* world = NewWorld(0.1f, 0);
    const float angles[] = {0.0f, 0.5f, -1.25f, 3.0f};
    const b2BodyType types[] = {b2_staticBody, b2_kinematicBody, b2_dynamicBody};
    for (float a : angles) {
        for (b2BodyType type : types) {
            CInstance* instance = Make();
            b2Body* body = AddTestBody(world->m_world, type, 2.0f, 3.0f, a, instance);
            PhysicsObject_Of(instance)->m_offsetX = 8.0f;
            world->Step(60, false);
            const float x = body->GetPosition().x / 0.1f + 8.0f * std::cos(a);
            const float y = body->GetPosition().y / 0.1f + 8.0f * std::sin(a);
            EXPECT_FLOAT_EQ(instance->i_x, x) << a << " type " << type;
            EXPECT_FLOAT_EQ(instance->i_y, y) << a << " type " << type;
            EXPECT_FLOAT_EQ(instance->i_imageangle, -a * 180.0f / 3.1415927f);
            EXPECT_NE(instance->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
        }
    }
}

// Gravity (0, 0) wakes nothing; any other gravity wakes every sleeping dynamic body.
TEST_F(PhysicsWorldTest, OnlyAGravityOtherThanZeroWakesSleepingBodies) {
    CPhysicsWorld* world = NewWorld(0.1f, 60);
    EXPECT_EQ(world->m_world->GetGravity().y, 10.0f) << "a new world pulls down at 10 m/s²";
    b2Body* sleeping[] = {AddTestBody(world->m_world, b2_dynamicBody, 0, 0), AddTestBody(world->m_world, b2_dynamicBody, 5, 0)};
    b2Body* kinematic = AddTestBody(world->m_world, b2_kinematicBody, 9, 0);
    for (b2Body* body : sleeping) body->SetAwake(false);
    kinematic->SetAwake(false);
    world->SetGravity(0.0f, 0.0f);
    for (b2Body* body : sleeping) EXPECT_FALSE(body->IsAwake());
    world->SetGravity(-3.0f, 0.0f);
    for (b2Body* body : sleeping) EXPECT_TRUE(body->IsAwake());
    EXPECT_FALSE(kinematic->IsAwake()) << "only dynamic bodies";
    EXPECT_EQ(world->m_world->GetGravity().x, -3.0f);
}

// Paused, the world still moves a path follower's kinematic body to its instance; a dynamic body
// of a follower is left to the simulation, which does not run.
TEST_F(PhysicsWorldTest, APausedWorldStillMovesAPathFollowersKinematicBody) {
    const int32_t path = Path_Add();
    Path_Find(path)->Set(PATH_STRAIGHT, 0, 4, {{0, 0, 100}, {100, 0, 100}});
    CPhysicsWorld* world = NewWorld(0.1f, 60);
    world->m_paused = true;
    CInstance* follower = Make();
    CInstance* dynamicFollower = Make();
    for (CInstance* instance : {follower, dynamicFollower}) instance->StartPath(path, 10, 1.0f, 0.0f, false, 0);
    b2Body* kinematic = AddTestBody(world->m_world, b2_kinematicBody, 0.0f, 0.0f, 0.0f, follower);
    b2Body* falling = AddTestBody(world->m_world, b2_dynamicBody, 0.0f, 0.0f, 0.0f, dynamicFollower);
    world->Step(60, true);
    EXPECT_EQ(follower->i_x, 10.0f);
    EXPECT_FLOAT_EQ(kinematic->GetPosition().x, 1.0f);
    EXPECT_EQ(falling->GetPosition().x, 0.0f);
    EXPECT_EQ(falling->GetPosition().y, 0.0f) << "paused: no gravity either";
    EXPECT_EQ(dynamicFollower->i_x, 10.0f) << "the instance follows its path, not copied back";
    // Unpaused, the path is not walked while no instance is on one.
    world->m_paused = false;
    world->Step(60, false);
    EXPECT_FLOAT_EQ(follower->i_x, 10.0f);
    EXPECT_GT(falling->GetPosition().y, 0.0f);
}

// An instance destroyed since the last step loses its body, and its physics object, before the
// world steps; the other bodies step on.
TEST_F(PhysicsWorldTest, ADestroyedInstanceLosesItsBodyBeforeTheStep) {
    CPhysicsWorld* world = NewWorld(0.1f, 60);
    CInstance* gone = Make();
    CInstance* kept = Make();
    AddTestBody(world->m_world, b2_dynamicBody, 0.0f, 0.0f, 0.0f, gone);
    b2Body* body = AddTestBody(world->m_world, b2_dynamicBody, 3.0f, 0.0f, 0.0f, kept);
    gone->m_instanceFlags |= INSTANCE_DESTROYED;
    gone->i_x = 77.0f;
    world->Step(60, false);
    EXPECT_EQ(world->m_world->GetBodyCount(), 1);
    EXPECT_EQ(gone->m_physicsObject, nullptr);
    EXPECT_EQ(gone->i_x, 77.0f) << "nothing copied back";
    EXPECT_EQ(world->m_world->GetBodyList(), body);
    EXPECT_EQ(PhysicsObject_Of(kept)->m_previousX, 3.0f);
}

// A world that goes frees the physics objects of every instance with a body in it, active or
// not, whether or not its room is the current one.
TEST_F(PhysicsWorldTest, AWorldThatGoesFreesThePhysicsObjectsOfItsInstances) {
    CInstance* active = Make();
    CInstance* outside = Make(false);
    CInstance* other = Make();
    auto* world = new CPhysicsWorld(0.1f, 60);
    CPhysicsWorld* elsewhere = NewWorld(0.1f, 60);
    AddTestBody(world->m_world, b2_dynamicBody, 0.0f, 0.0f, 0.0f, active);
    AddTestBody(world->m_world, b2_staticBody, 0.0f, 5.0f, 0.0f, outside);
    AddTestBody(elsewhere->m_world, b2_dynamicBody, 0.0f, 0.0f, 0.0f, other);
    CRoom* room = Room_Current();
    Room_SetCurrent(nullptr);
    delete world;
    Room_SetCurrent(room);
    EXPECT_EQ(active->m_physicsObject, nullptr);
    EXPECT_EQ(outside->m_physicsObject, nullptr);
    ASSERT_NE(other->m_physicsObject, nullptr) << "another world's body stays";
    EXPECT_EQ(PhysicsObject_Of(other)->m_body->GetWorld(), elsewhere->m_world);
}

// A copy takes the settings and the present gravity, and none of the bodies or the pause.
TEST_F(PhysicsWorldTest, ACloneTakesTheSettingsAndNoBody) {
    CPhysicsWorld* source = NewWorld(0.25f, 45);
    source->m_iterations = 3;
    source->m_paused = true;
    source->SetGravity(1.0f, -4.0f);
    AddTestBody(source->m_world, b2_dynamicBody, 0, 0);
    std::unique_ptr<CPhysicsWorld> copy(CPhysicsWorld::Clone(source));
    EXPECT_EQ(copy->m_scale, 0.25f);
    EXPECT_EQ(copy->m_updateSpeed, 45);
    EXPECT_EQ(copy->m_iterations, 3);
    EXPECT_FALSE(copy->m_paused);
    EXPECT_EQ(copy->m_world->GetGravity().x, 1.0f);
    EXPECT_EQ(copy->m_world->GetGravity().y, -4.0f);
    EXPECT_EQ(copy->m_world->GetBodyCount(), 0);
    for (const CPhysicsWorld::CategorySlot& slot : copy->m_categories) EXPECT_EQ(slot.objectIndex, -1);
}

// physics_world_create makes a world pulling at (0, 10); a second call keeps its bodies and
// changes only the scale and the update speed. A scale of 0 or no number is refused.
TEST_F(PhysicsWorldTest, CreatingTwiceKeepsTheBodiesAndTakesScaleAndSpeed) {
    const bool newer = RunSettings_NewPackageFormat();
    const double fps = GameSpeedTimer.targetFps;
    RunSettings_SetNewPackageFormat(false);
    CRoom& room = m_world.Room();
    room.m_speed = 40;
    EXPECT_EQ(WorldRaised(F_PhysicsWorldCreate, {WorldNumber(0.1)}), "");
    ASSERT_NE(room.m_physicsWorld, nullptr);
    CPhysicsWorld* world = room.m_physicsWorld;
    EXPECT_EQ(world->m_world->GetGravity().y, 10.0f);
    EXPECT_EQ(world->m_updateSpeed, 40);
    world->SetGravity(0.0f, 3.0f);
    world->m_iterations = 6;
    AddTestBody(world->m_world, b2_dynamicBody, 0, 0);
    room.m_speed = 25;
    EXPECT_EQ(WorldRaised(F_PhysicsWorldCreate, {WorldNumber(0.5)}), "");
    EXPECT_EQ(room.m_physicsWorld, world);
    EXPECT_EQ(world->m_scale, 0.5f);
    EXPECT_EQ(world->m_updateSpeed, 25);
    EXPECT_EQ(world->m_iterations, 6);
    EXPECT_EQ(world->m_world->GetGravity().y, 3.0f);
    EXPECT_EQ(world->m_world->GetBodyCount(), 1);
    for (double scale : {0.0, std::nan(""), double(INFINITY)}) {
        EXPECT_EQ(WorldRaised(F_PhysicsWorldCreate, {WorldNumber(scale)}).rfind("physics_world_create() The scale must be", 0), 0u)
            << scale;
        EXPECT_EQ(world->m_scale, 0.5f);
    }
    // In the newer package format the update speed is the game speed, truncated.
    RunSettings_SetNewPackageFormat(true);
    FrameTimer_SetFPS(&GameSpeedTimer, 50.75);
    EXPECT_EQ(WorldRaised(F_PhysicsWorldCreate, {WorldNumber(0.5)}), "");
    EXPECT_EQ(world->m_updateSpeed, 50);
    FrameTimer_SetFPS(&GameSpeedTimer, fps);
    RunSettings_SetNewPackageFormat(newer);
}

// The world built-ins set what they name, and without a room or a world report their errors and
// change nothing.
TEST_F(PhysicsWorldTest, TheWorldBuiltInsAndTheirErrors) {
    const std::string noRoom = "No room is available to create a physics world for";
    const std::string noWorld = "The current room does not have a physics world representation";
    const std::string pause = "physics_pause_enable() The current room does not have a physics world representation";
    struct Case {
        BuiltinRoutine* routine;
        std::vector<double> args;
        std::string withoutRoom;
        std::string withoutWorld;
    };
    const Case cases[] = {
        {F_PhysicsWorldCreate, {0.1}, noRoom, ""},
        {F_PhysicsWorldGravity, {1, 2}, noRoom, noWorld},
        {F_PhysicsWorldUpdateSpeed, {30}, noRoom, noWorld},
        {F_PhysicsWorldUpdateIterations, {4}, noRoom, noWorld},
        {F_PhysicsPauseEnable, {1}, pause, pause},
    };
    auto values = [](const std::vector<double>& args) {
        std::vector<RValue> out;
        for (double a : args) out.push_back(WorldNumber(a));
        return out;
    };
    for (const Case& c : cases) {
        CRoom* room = Room_Current();
        Room_SetCurrent(nullptr);
        EXPECT_EQ(WorldRaised(c.routine, values(c.args)), c.withoutRoom);
        Room_SetCurrent(room);
        EXPECT_EQ(WorldRaised(c.routine, values(c.args)), c.withoutWorld);
        delete room->m_physicsWorld;
        room->m_physicsWorld = nullptr;
    }
    m_world.Room().m_physicsWorld = new CPhysicsWorld(0.1f, 60);
    CPhysicsWorld* world = m_world.Room().m_physicsWorld;
    EXPECT_EQ(WorldRaised(F_PhysicsWorldGravity, values({1.5, -2})), "");
    EXPECT_EQ(world->m_world->GetGravity().x, 1.5f);
    EXPECT_EQ(world->m_world->GetGravity().y, -2.0f);
    EXPECT_EQ(WorldRaised(F_PhysicsWorldUpdateSpeed, values({90})), "");
    EXPECT_EQ(world->m_updateSpeed, 90);
    EXPECT_EQ(WorldRaised(F_PhysicsWorldUpdateIterations, values({3})), "");
    EXPECT_EQ(world->m_iterations, 3);
    EXPECT_EQ(WorldRaised(F_PhysicsPauseEnable, values({1})), "");
    EXPECT_TRUE(world->m_paused);
    EXPECT_EQ(WorldRaised(F_PhysicsPauseEnable, values({0})), "");
    EXPECT_FALSE(world->m_paused);
}

} // namespace
