#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_gear_joint.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_pulley_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_weld_joint.h>
#include <box2d/b2_wheel_joint.h>
#include <box2d/b2_world.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "objects/instances/instance.h"
#include "physics/builtins/builtins_physics_joints.h"
#include "physics/physics_joints.h"
#include "physics/physics_object.h"
#include "physics/physics_room_test.h"
#include "physics/physics_state.h"
#include "physics/physics_test_bodies.h"
#include "physics/physics_variables.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtin_variables.h"
#include "script/errors/runtime_error.h"
#include "support/instance_fixture.h"

namespace {

constexpr float kJointTestPi = std::numbers::pi_v<float>;

// What a built-in answered: its number and the runtime error it raised ("" when none).
struct Answer {
    double number;
    std::string error;
};

Answer CallJoint(BuiltinRoutine* routine, const char* name, std::vector<double> numbers, CVObjectBase* self = nullptr) {
    std::vector<RValue> args(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) RValue_SetReal(&args[i], numbers[i]);
    RValue result{};
    RValue_InitUndefined(&result);
    CurrentBuiltinScope scope(name);
    Answer answer{0.0, ""};
    try {
        routine(&result, self, self, static_cast<int32_t>(args.size()), args.data());
    } catch (const CVVTLException& e) {
        answer.error = e.Message();
    }
    if (result.kind == KIND_NUMBER) answer.number = result.real;
    return answer;
}

// The message of a runtime error without the lines that say where it was raised.
std::string FirstLine(const std::string& error) { return error.substr(0, error.find('\n')); }

double Value(int32_t id, int32_t code) {
    return CallJoint(F_PhysicsJointGetValue, "physics_joint_get_value", {double(id), double(code)}).number;
}

// A room whose world (scale 0.1, 60 steps a second) is the current room's, with instances whose
// bodies are boxes made in it; a bare library world beside it gets the same bodies.
class PhysicsJointsTest : public PhysicsRoomTest {
protected:
    CPhysicsWorld* World() { return m_world.Room().m_physicsWorld; }
    // An instance with a body at (x, y) metres; its twin in the reference world when one is given.
    CInstance* Body(b2BodyType type, float x, float y, b2World* reference = nullptr, b2Body** twin = nullptr) {
        if (m_object < 0) m_object = m_world.AddObject("obj_joined");
        CInstance* instance = m_world.AddInstance(m_object, m_nextId++);
        AddTestBody(World()->m_world, type, x, y, 0.0f, instance);
        if (reference != nullptr) *twin = AddTestBody(reference, type, x, y);
        return instance;
    }
    double Id(const CInstance* instance) const { return instance->i_id; }

    int32_t m_object = -1;
    int32_t m_nextId = 100001;
};

// Each creator against a bare library world holding the same bodies and the definition built by
// hand from the arguments (pixels times the scale, degrees to radians): after creation and after
// each of 30 frames every code reads what the reference joint gives, converted back.
TEST_F(PhysicsJointsTest, CreatorsMatchABareWorldJoinedAndSteppedAlike) {
    b2World reference(b2Vec2(0.0f, 10.0f));
    b2Body* ground = nullptr;
    b2Body* swinging = nullptr;
    b2Body* sliding = nullptr;
    b2Body* hanging = nullptr;
    const CInstance* groundInstance = Body(b2_staticBody, 5.0f, 2.0f, &reference, &ground);
    const CInstance* swingingInstance = Body(b2_dynamicBody, 7.0f, 2.0f, &reference, &swinging);
    const CInstance* slidingInstance = Body(b2_dynamicBody, 5.0f, 5.0f, &reference, &sliding);
    const CInstance* hangingInstance = Body(b2_dynamicBody, 2.0f, 4.0f, &reference, &hanging);

    const int32_t revolute = int32_t(CallJoint(F_PhysicsJointRevoluteCreate, "physics_joint_revolute_create",
                                               {Id(groundInstance), Id(swingingInstance), 50, 20, -45, 30, 1, 20, 1.5, 1, 0})
                                         .number);
    b2RevoluteJointDef revoluteDef;
    revoluteDef.Initialize(ground, swinging, b2Vec2(50 * 0.1f, 20 * 0.1f));
    revoluteDef.lowerAngle = -45 * kJointTestPi / 180;
    revoluteDef.upperAngle = 30 * kJointTestPi / 180;
    revoluteDef.enableLimit = true;
    revoluteDef.maxMotorTorque = 20;
    revoluteDef.motorSpeed = 1.5f;
    revoluteDef.enableMotor = true;
    const auto* revoluteRef = static_cast<b2RevoluteJoint*>(reference.CreateJoint(&revoluteDef));

    const int32_t prismatic = int32_t(CallJoint(F_PhysicsJointPrismaticCreate, "physics_joint_prismatic_create",
                                                {Id(groundInstance), Id(slidingInstance), 50, 50, 0, 1, -10, 40, 1, 30, 2, 1, 0})
                                          .number);
    b2PrismaticJointDef prismaticDef;
    prismaticDef.Initialize(ground, sliding, b2Vec2(50 * 0.1f, 50 * 0.1f), b2Vec2(0, 1));
    prismaticDef.lowerTranslation = -10 * 0.1f;
    prismaticDef.upperTranslation = 40 * 0.1f;
    prismaticDef.enableLimit = true;
    prismaticDef.maxMotorForce = 30;
    prismaticDef.motorSpeed = 2;
    prismaticDef.enableMotor = true;
    const auto* prismaticRef = static_cast<b2PrismaticJoint*>(reference.CreateJoint(&prismaticDef));

    const int32_t distance = int32_t(CallJoint(F_PhysicsJointDistanceCreate, "physics_joint_distance_create",
                                               {Id(groundInstance), Id(hangingInstance), 50, 20, 20, 40, 0})
                                         .number);
    b2DistanceJointDef distanceDef;
    distanceDef.Initialize(ground, hanging, b2Vec2(5.0f, 2.0f), b2Vec2(2.0f, 4.0f));
    const auto* distanceRef = static_cast<b2DistanceJoint*>(reference.CreateJoint(&distanceDef));

    EXPECT_EQ(revolute, 1);
    EXPECT_EQ(prismatic, 2);
    EXPECT_EQ(distance, 3);
    const float rate = 60.0f;
    for (int frame = 0; frame <= 30; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        struct Reading {
            int32_t id;
            int32_t code;
            float expected;
        };
        const Reading readings[] = {
            {revolute, kJointAnchorAX, revoluteRef->GetAnchorA().x / 0.1f},
            {revolute, kJointAnchorBY, revoluteRef->GetAnchorB().y / 0.1f},
            {revolute, kJointReactionForceX, PhysicsJoint_Reaction(revoluteRef->GetReactionForce(1 / rate).x)},
            {revolute, kJointReactionForceY, PhysicsJoint_Reaction(revoluteRef->GetReactionForce(1 / rate).y)},
            {revolute, kJointReactionTorque, PhysicsJoint_Reaction(revoluteRef->GetReactionTorque(1 / rate))},
            {revolute, kJointMotorSpeed, 1.5f},
            {revolute, kJointAngle, revoluteRef->GetJointAngle()},
            {revolute, kJointMotorTorque, revoluteRef->GetMotorTorque(1 / rate)},
            {revolute, kJointMaxMotorTorque, 20},
            {revolute, kJointLowerAngleLimit, revoluteRef->GetLowerLimit() * 180 / kJointTestPi},
            {revolute, kJointUpperAngleLimit, revoluteRef->GetUpperLimit() * 180 / kJointTestPi},
            {revolute, kJointLimitEnabled, 1},
            {prismatic, kJointAnchorAY, prismaticRef->GetAnchorA().y / 0.1f},
            {prismatic, kJointAnchorBX, prismaticRef->GetAnchorB().x / 0.1f},
            {prismatic, kJointReactionForceX, PhysicsJoint_Reaction(prismaticRef->GetReactionForce(1 / rate).x)},
            {prismatic, kJointMotorSpeed, 2},
            {prismatic, kJointTranslation, prismaticRef->GetJointTranslation() / 0.1f},
            {prismatic, kJointSpeed, prismaticRef->GetJointSpeed()},
            {prismatic, kJointMotorForce, prismaticRef->GetMotorForce(1 / rate)},
            {prismatic, kJointMaxMotorForce, 30},
            {distance, kJointAnchorBX, distanceRef->GetAnchorB().x / 0.1f},
            {distance, kJointReactionForceY, PhysicsJoint_Reaction(distanceRef->GetReactionForce(1 / rate).y)},
            {distance, kJointLength, distanceRef->GetLength() / 0.1f},
            {distance, kJointFrequency, 0},
            {distance, kJointDampingRatio, 0},
        };
        for (const Reading& r : readings) {
            // Before the first step the library's reaction forces multiply zero impulses by axes it
            // has not set yet, which come out NaN from whatever the memory held: nothing to compare.
            if (frame == 0 && !std::isfinite(r.expected)) continue;
            EXPECT_EQ(Value(r.id, r.code), double(r.expected)) << "joint " << r.id << " code " << r.code;
        }
        World()->Step(60, false);
        reference.Step(1 / rate, 10, 10);
        reference.ClearForces();
    }
    EXPECT_NE(Value(revolute, kJointAngle), 0.0) << "the pendulum swung";
    EXPECT_NE(Value(prismatic, kJointTranslation), 0.0) << "the slider moved";
}

// The cases a game meets most: ids from 1, an object index naming its first instance, lengths in
// pixels read back, limits in degrees, codes a kind does not list, and the errors.
TEST_F(PhysicsJointsTest, IdsInstancesCodesAndErrors) {
    CInstance* a = Body(b2_staticBody, 0.0f, 0.0f);
    CInstance* b = Body(b2_dynamicBody, 10.0f, 0.0f);
    // Anchors 100 pixels apart at scale 0.1; the object index names `a`, its first instance.
    const Answer distance = CallJoint(F_PhysicsJointDistanceCreate, "physics_joint_distance_create",
                                      {double(m_object), Id(b), 0, 0, 100, 0, 0});
    ASSERT_EQ(distance.error, "");
    ASSERT_EQ(distance.number, 1.0);
    const CPhysicsJoint* record = PhysicsJoint_Find(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_joint->GetBodyA(), PhysicsObject_Of(a)->m_body);
    EXPECT_FLOAT_EQ(Value(1, kJointLength), 100.0f);
    // A length is written in metres: 10 metres at scale 0.1 still reads 100 pixels.
    CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {1, kJointLength, 10});
    EXPECT_FLOAT_EQ(Value(1, kJointLength), 100.0f);
    EXPECT_FLOAT_EQ(static_cast<const b2DistanceJoint*>(record->m_joint)->GetMaxLength(), 10.0f) << "still rigid";
    // A code the kind does not list reads 0 and writes nothing; so do codes out of range.
    for (int32_t code : {int32_t(kJointMotorSpeed), int32_t(kJointAngle), int32_t(kJointMaxMotorForce), int32_t(kJointMaxLength), -1, 25}) {
        CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {1, double(code), 7});
        EXPECT_EQ(Value(1, code), 0.0) << code;
    }
    EXPECT_FLOAT_EQ(Value(1, kJointLength), 100.0f);

    const Answer revolute = CallJoint(F_PhysicsJointRevoluteCreate, "physics_joint_revolute_create",
                                      {-1, Id(b), 0, 0, -45, 45, 1, 0, 0, 0, 0}, a);
    ASSERT_EQ(revolute.number, 2.0) << revolute.error;
    EXPECT_NEAR(Value(2, kJointLowerAngleLimit), -45.0, 1e-4);
    CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {2, kJointUpperAngleLimit, 60});
    EXPECT_NEAR(Value(2, kJointUpperAngleLimit), 60.0, 1e-4);
    CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {2, kJointLimitEnabled, 0.25});
    EXPECT_EQ(Value(2, kJointLimitEnabled), 0.0);
    CallJoint(F_PhysicsJointEnableMotor, "physics_joint_enable_motor", {2, 1});
    EXPECT_TRUE(static_cast<const b2RevoluteJoint*>(PhysicsJoint_Find(2)->m_joint)->IsMotorEnabled());
    CallJoint(F_PhysicsJointEnableMotor, "physics_joint_enable_motor", {1, 1});
    EXPECT_EQ(Value(1, kJointMotorSpeed), 0.0) << "a distance joint has no motor";

    // A limit set above the other is refused and changes nothing.
    const Answer crossed = CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {2, kJointLowerAngleLimit, 90});
    EXPECT_EQ(FirstLine(crossed.error).rfind("lower <= upper", 0), 0u) << crossed.error;
    EXPECT_NEAR(Value(2, kJointLowerAngleLimit), -45.0, 1e-4);

    struct Refusal {
        BuiltinRoutine* routine;
        const char* name;
        std::vector<double> args;
        std::string error;
    };
    CInstance* bodiless = m_world.AddInstance(m_object, m_nextId++);
    const std::string noBody = ": An instance does not have an associated physics representation";
    const Refusal refusals[] = {
        {F_PhysicsJointDistanceCreate, "physics_joint_distance_create", {Id(a), 99999, 0, 0, 0, 0, 0},
         "Unable to find instance: 99999"},
        {F_PhysicsJointRevoluteCreate, "physics_joint_revolute_create", {123456, Id(a), 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "Unable to find instance: 123456"},
        {F_PhysicsJointDistanceCreate, "physics_joint_distance_create", {Id(a), Id(bodiless), 0, 0, 0, 0, 0},
         "physics_joint_distance_create" + noBody},
        {F_PhysicsJointRevoluteCreate, "physics_joint_revolute_create", {Id(bodiless), Id(a), 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "physics_joint_revolute_create" + noBody},
        {F_PhysicsJointPrismaticCreate, "physics_joint_prismatic_create",
         {Id(a), Id(bodiless), 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, "physics_joint_prismatic_create" + noBody},
        {F_PhysicsJointRopeCreate, "physics_joint_rope_create", {Id(a), Id(bodiless), 0, 0, 0, 0, 10, 0},
         "physics_rope_distance_create" + noBody},
        {F_PhysicsJointWeldCreate, "physics_joint_weld_create", {Id(a), Id(bodiless), 0, 0, 0, 0, 0, 0},
         "physics_joint_weld_create" + noBody},
        {F_PhysicsJointFrictionCreate, "physics_joint_friction_create", {Id(bodiless), Id(a), 0, 0, 1, 1, 0},
         "physics_joint_friction_create" + noBody},
        {F_PhysicsJointRevoluteCreate, "physics_joint_revolute_create", {Id(a), Id(a), 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "def->bodyA != def->bodyB"},
        {F_PhysicsJointPrismaticCreate, "physics_joint_prismatic_create", {Id(a), Id(b), 0, 0, 1, 0, 5, -5, 0, 0, 0, 0, 0},
         "m_lowerTranslation <= m_upperTranslation"},
        {F_PhysicsJointGetValue, "physics_joint_get_value", {77, 0}, "A joint does not exist"},
        {F_PhysicsJointSetValue, "physics_joint_set_value", {77, 0, 0}, "A joint does not exist"},
        {F_PhysicsJointEnableMotor, "physics_joint_enable_motor", {77, 1}, "A joint does not exist"},
        {F_PhysicsJointDelete, "physics_joint_delete", {77}, ""},
    };
    for (const Refusal& r : refusals) {
        const Answer answer = CallJoint(r.routine, r.name, r.args);
        EXPECT_EQ(FirstLine(answer.error).substr(0, r.error.size()), r.error) << r.name;
        const bool creator = r.routine == F_PhysicsJointDistanceCreate || r.routine == F_PhysicsJointRevoluteCreate ||
                             r.routine == F_PhysicsJointPrismaticCreate || r.routine == F_PhysicsJointRopeCreate ||
                             r.routine == F_PhysicsJointFrictionCreate || r.routine == F_PhysicsJointWeldCreate;
        if (creator) {
            EXPECT_EQ(answer.number, -1.0) << r.name;
        }
    }
    EXPECT_EQ(World()->m_world->GetJointCount(), 2) << "no refused call made a joint";
    EXPECT_EQ(g_Physics.nextJointId, 3) << "nor took an id";

    // Without a world, a creator and the deletion say so.
    CPhysicsWorld* world = World();
    m_world.Room().m_physicsWorld = nullptr;
    const std::string noWorld = "The current room does not have a physics world representation";
    EXPECT_EQ(FirstLine(CallJoint(F_PhysicsJointDistanceCreate, "physics_joint_distance_create", {Id(a), Id(bodiless), 0, 0, 0, 0, 0}).error),
              noWorld);
    EXPECT_EQ(FirstLine(CallJoint(F_PhysicsJointDelete, "physics_joint_delete", {1}).error), noWorld);
    m_world.Room().m_physicsWorld = world;
}

// A record goes with its joint however the joint goes: deleted by id, with a body (destroyed
// with its instance's physics object, or by the step for a destroyed instance), or with its world;
// the id then reads "A joint does not exist", and ids are not reused.
TEST_F(PhysicsJointsTest, RecordsGoWithTheirJoints) {
    CInstance* a = Body(b2_staticBody, 0.0f, 0.0f);
    CInstance* b = Body(b2_dynamicBody, 3.0f, 0.0f);
    CInstance* c = Body(b2_dynamicBody, 0.0f, 3.0f);
    auto join = [&](const CInstance* x, const CInstance* y) {
        return int32_t(CallJoint(F_PhysicsJointDistanceCreate, "physics_joint_distance_create", {Id(x), Id(y), 0, 0, 30, 0, 0}).number);
    };
    const int32_t ab = join(a, b);
    const int32_t ac = join(a, c);
    const int32_t bc = join(b, c);
    ASSERT_EQ(std::vector<int32_t>({ab, ac, bc}), std::vector<int32_t>({1, 2, 3}));

    CallJoint(F_PhysicsJointDelete, "physics_joint_delete", {double(ab)});
    EXPECT_EQ(PhysicsJoint_Find(ab), nullptr);
    EXPECT_EQ(World()->m_world->GetJointCount(), 2);
    EXPECT_EQ(join(a, b), 4) << "ids are not reused";

    // A body destroyed takes its joints' records (c has two: ac and bc).
    PhysicsObject_Of(c)->Destroy(World()->m_world);
    PhysicsObject_Forget(c);
    EXPECT_EQ(PhysicsJoint_Find(ac), nullptr);
    EXPECT_EQ(PhysicsJoint_Find(bc), nullptr);
    EXPECT_NE(PhysicsJoint_Find(4), nullptr);
    EXPECT_EQ(FirstLine(CallJoint(F_PhysicsJointGetValue, "physics_joint_get_value", {double(ac), 0}).error), "A joint does not exist");

    // The step lets a destroyed instance's body go, and its joints with it.
    b->m_instanceFlags |= INSTANCE_DESTROYED;
    World()->Step(60, false);
    EXPECT_EQ(PhysicsJoint_Find(4), nullptr);
    EXPECT_EQ(World()->m_world->GetJointCount(), 0);

    // Another world's joint is not the current world's to delete; that world takes it when it goes.
    auto* other = new CPhysicsWorld(0.1f, 60);
    b2Body* p = AddTestBody(other->m_world, b2_staticBody, 0, 0);
    b2Body* q = AddTestBody(other->m_world, b2_dynamicBody, 1, 0);
    b2DistanceJointDef definition;
    definition.Initialize(p, q, p->GetPosition(), q->GetPosition());
    const int32_t elsewhere = other->CreateJoint(&definition, JointKind::Distance)->m_id;
    CallJoint(F_PhysicsJointDelete, "physics_joint_delete", {double(elsewhere)});
    EXPECT_NE(PhysicsJoint_Find(elsewhere), nullptr);
    EXPECT_EQ(other->m_world->GetJointCount(), 1);
    EXPECT_FLOAT_EQ(Value(elsewhere, kJointLength), 10.0f) << "read through its own world";
    delete other;
    EXPECT_EQ(PhysicsJoint_Find(elsewhere), nullptr);

    // The current world going forgets its records too.
    const int32_t last = join(a, Body(b2_dynamicBody, 6.0f, 0.0f));
    ASSERT_NE(PhysicsJoint_Find(last), nullptr);
    delete World();
    m_world.Room().m_physicsWorld = nullptr;
    EXPECT_EQ(PhysicsJoint_Find(last), nullptr);
}

// A rope lets its bodies come closer than its length and holds them at it, and reads as a rope
// (its maximum), not as a distance joint; a friction joint's maxima read back and refuse what the
// library would not take.
TEST_F(PhysicsJointsTest, RopesAndFrictionJoints) {
    World()->SetGravity(0.0f, 10.0f);
    CInstance* hook = Body(b2_staticBody, 0.0f, 0.0f);
    CInstance* load = Body(b2_dynamicBody, 0.0f, 1.5f);
    // Anchors at the two centres, 40 pixels (4 m) of rope: the load falls 2.5 m and hangs there.
    const Answer rope = CallJoint(F_PhysicsJointRopeCreate, "physics_joint_rope_create", {Id(hook), Id(load), 0, 0, 0, 15, 40, 0});
    ASSERT_EQ(rope.error, "");
    const int32_t id = int32_t(rope.number);
    EXPECT_FLOAT_EQ(Value(id, kJointMaxLength), 40.0f);
    EXPECT_EQ(Value(id, kJointLength), 0.0) << "a rope is not read as a distance joint";
    EXPECT_EQ(Value(id, kJointFrequency), 0.0);
    const b2Body* loadBody = PhysicsObject_Of(load)->m_body;
    float lowest = 0.0f;
    for (int frame = 0; frame < 10; ++frame) {
        World()->Step(60, false);
        lowest = loadBody->GetPosition().y;
    }
    EXPECT_GT(lowest, 1.5f) << "slack: the load falls";
    EXPECT_LT(lowest, 4.0f);
    for (int frame = 0; frame < 120; ++frame) World()->Step(60, false);
    EXPECT_NEAR(loadBody->GetPosition().y, 4.0f, 0.02f) << "taut at its length";
    // A new maximum in metres: 2 m reads 20 pixels and pulls the load up to it.
    CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {double(id), kJointMaxLength, 2});
    EXPECT_FLOAT_EQ(Value(id, kJointMaxLength), 20.0f);
    for (int frame = 0; frame < 120; ++frame) World()->Step(60, false);
    EXPECT_NEAR(loadBody->GetPosition().y, 2.0f, 0.02f);

    CInstance* puck = Body(b2_dynamicBody, 5.0f, 0.0f);
    const Answer friction = CallJoint(F_PhysicsJointFrictionCreate, "physics_joint_friction_create", {Id(hook), Id(puck), 50, 0, 3, 4, 0});
    ASSERT_EQ(friction.error, "");
    const int32_t rub = int32_t(friction.number);
    EXPECT_EQ(Value(rub, kJointMaxForce), 3.0);
    EXPECT_EQ(Value(rub, kJointMaxTorque), 4.0);
    CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {double(rub), kJointMaxForce, 6});
    CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {double(rub), kJointMaxTorque, 7});
    EXPECT_EQ(Value(rub, kJointMaxForce), 6.0);
    EXPECT_EQ(Value(rub, kJointMaxTorque), 7.0);
    struct Refused {
        int32_t code;
        double value;
        const char* error;
    };
    for (const Refused& r : {Refused{kJointMaxForce, -1, "b2IsValid(force) && force >= 0.0f"},
                             Refused{kJointMaxTorque, -0.5, "b2IsValid(torque) && torque >= 0.0f"}}) {
        const Answer answer = CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {double(rub), double(r.code), r.value});
        EXPECT_EQ(FirstLine(answer.error).rfind(r.error, 0), 0u) << answer.error;
    }
    EXPECT_EQ(Value(rub, kJointMaxForce), 6.0);
    EXPECT_EQ(Value(rub, kJointMaxTorque), 7.0);
    EXPECT_EQ(Value(id, kJointMaxForce), 0.0) << "a rope has no friction maxima";
}

// A weld's reference angle is degrees with image_angle's sign; its frequency and ratio are kept and
// become the library's angular stiffness and damping for the two bodies; a motor code reads 0 on
// it and writes nothing.
TEST_F(PhysicsJointsTest, WeldsKeepTheirAngleAndSpring) {
    CInstance* a = Body(b2_staticBody, 0.0f, 0.0f);
    CInstance* b = Body(b2_dynamicBody, 2.0f, 0.0f);
    const Answer weld = CallJoint(F_PhysicsJointWeldCreate, "physics_joint_weld_create", {Id(a), Id(b), 10, 0, 30, 4, 0.5, 0});
    ASSERT_EQ(weld.error, "");
    const int32_t id = int32_t(weld.number);
    const auto* joint = static_cast<const b2WeldJoint*>(PhysicsJoint_Find(id)->m_joint);
    EXPECT_FLOAT_EQ(Value(id, kJointAngle), -30 * kJointTestPi / 180);
    EXPECT_EQ(Value(id, kJointFrequency), 4.0);
    EXPECT_EQ(Value(id, kJointDampingRatio), 0.5);
    float stiffness = 0.0f;
    float damping = 0.0f;
    b2AngularStiffness(stiffness, damping, 4.0f, 0.5f, PhysicsObject_Of(a)->m_body, PhysicsObject_Of(b)->m_body);
    EXPECT_EQ(joint->GetStiffness(), stiffness);
    EXPECT_EQ(joint->GetDamping(), damping);
    CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {double(id), kJointFrequency, 0});
    EXPECT_EQ(joint->GetStiffness(), 0.0f) << "frequency 0 is a rigid weld";
    EXPECT_EQ(Value(id, kJointDampingRatio), 0.5);
    CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {double(id), kJointMotorSpeed, 5});
    EXPECT_EQ(Value(id, kJointMotorSpeed), 0.0);
}

// Physics a game can see: a pendulum's period, and a soft distance joint's frequency.
TEST_F(PhysicsJointsTest, PendulumsAndSpringsKeepTheirPeriods) {
    // The time from the first to the third time the reading crosses zero: one period.
    auto period = [&](auto reading) {
        float previous = reading();
        int32_t crossings = 0;
        float first = 0.0f;
        for (int frame = 1; frame < 60 * 30; ++frame) {
            World()->Step(60, false);
            const float now = reading();
            if ((previous > 0) != (now > 0) && ++crossings == 1) first = float(frame) / 60.0f;
            if (crossings == 3) return float(frame) / 60.0f - first;
            previous = now;
        }
        return 0.0f;
    };
    World()->SetGravity(0.0f, 9.8f);
    // A bob 10 m below its pin, let go 5 degrees off the vertical: its own inertia (a 1 m box)
    // lengthens the period by less than a thousandth.
    const float length = 10.0f;
    CInstance* pivot = Body(b2_staticBody, 0.0f, 0.0f);
    CInstance* bob = Body(b2_dynamicBody, length * std::sin(5 * kJointTestPi / 180), length * std::cos(5 * kJointTestPi / 180));
    const int32_t pin = int32_t(CallJoint(F_PhysicsJointRevoluteCreate, "physics_joint_revolute_create",
                                          {Id(pivot), Id(bob), 0, 0, 0, 0, 0, 0, 0, 0, 0})
                                    .number);
    ASSERT_EQ(pin, 1);
    const b2Body* bobBody = PhysicsObject_Of(bob)->m_body;
    const float expected = 2 * kJointTestPi * std::sqrt(length / 9.8f);
    EXPECT_NEAR(period([&] { return bobBody->GetPosition().x; }), expected, expected * 0.02f);

    // A spring of 2 Hz without damping between a fixed body and a free one, no gravity.
    World()->SetGravity(0.0f, 0.0f);
    CInstance* anchor = Body(b2_staticBody, 20.0f, 0.0f);
    CInstance* weight = Body(b2_dynamicBody, 22.0f, 0.0f);
    const int32_t spring = int32_t(CallJoint(F_PhysicsJointDistanceCreate, "physics_joint_distance_create",
                                             {Id(anchor), Id(weight), 200, 0, 220, 0, 0})
                                       .number);
    CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {double(spring), kJointFrequency, 2});
    EXPECT_EQ(Value(spring, kJointFrequency), 2.0);
    b2Body* weightBody = PhysicsObject_Of(weight)->m_body;
    weightBody->SetTransform(b2Vec2(22.3f, 0.0f), 0.0f);
    EXPECT_NEAR(period([&] { return weightBody->GetPosition().x - 22.0f; }), 0.5f, 0.5f * 0.05f);
    // Rigid again at frequency 0: it holds its length.
    CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {double(spring), kJointFrequency, 0});
    for (int frame = 0; frame < 30; ++frame) World()->Step(60, false);
    EXPECT_NEAR(b2Distance(weightBody->GetPosition(), b2Vec2(20.0f, 0.0f)), 2.0f, 0.01f);
}

// The pulley, wheel and gear creators against a bare library world as above: a pulley between two
// hanging boxes (ground anchors in pixels, local anchors in metres, ratio 1.5), a wheel on a
// sprung axis with its motor on, and a gear coupling a driven revolute joint to a prismatic one.
TEST_F(PhysicsJointsTest, PulleysWheelsAndGearsMatchABareWorld) {
    b2World reference(b2Vec2(0.0f, 10.0f));
    b2Body* ground = nullptr;
    b2Body* left = nullptr;
    b2Body* right = nullptr;
    b2Body* wheel = nullptr;
    b2Body* turning = nullptr;
    b2Body* sliding = nullptr;
    const CInstance* groundInstance = Body(b2_staticBody, 5.0f, 2.0f, &reference, &ground);
    const CInstance* leftInstance = Body(b2_dynamicBody, 2.0f, 6.0f, &reference, &left);
    const CInstance* rightInstance = Body(b2_dynamicBody, 8.0f, 6.0f, &reference, &right);
    const CInstance* wheelInstance = Body(b2_dynamicBody, 5.0f, 8.0f, &reference, &wheel);
    const CInstance* turningInstance = Body(b2_dynamicBody, 12.0f, 2.0f, &reference, &turning);
    const CInstance* slidingInstance = Body(b2_dynamicBody, 15.0f, 2.0f, &reference, &sliding);

    const Answer pulley = CallJoint(F_PhysicsJointPulleyCreate, "physics_joint_pulley_create",
                                    {Id(leftInstance), Id(rightInstance), 20, 20, 80, 20, 0, -0.5, 0.25, -0.5, 1.5, 0});
    ASSERT_EQ(pulley.error, "");
    b2PulleyJointDef pulleyDef;
    pulleyDef.Initialize(left, right, b2Vec2(20 * 0.1f, 20 * 0.1f), b2Vec2(80 * 0.1f, 20 * 0.1f),
                         left->GetWorldPoint(b2Vec2(0, -0.5f)), right->GetWorldPoint(b2Vec2(0.25f, -0.5f)), 1.5f);
    const auto* pulleyRef = static_cast<b2PulleyJoint*>(reference.CreateJoint(&pulleyDef));

    const Answer wheeled = CallJoint(F_PhysicsJointWheelCreate, "physics_joint_wheel_create",
                                     {Id(groundInstance), Id(wheelInstance), 50, 80, 0, 1, 1, 10, 2, 4, 0.7, 0});
    ASSERT_EQ(wheeled.error, "");
    b2WheelJointDef wheelDef;
    wheelDef.Initialize(ground, wheel, b2Vec2(50 * 0.1f, 80 * 0.1f), b2Vec2(0, 1));
    wheelDef.enableMotor = true;
    wheelDef.maxMotorTorque = 10;
    wheelDef.motorSpeed = 2;
    b2LinearStiffness(wheelDef.stiffness, wheelDef.damping, 4.0f, 0.7f, ground, wheel);
    const auto* wheelRef = static_cast<b2WheelJoint*>(reference.CreateJoint(&wheelDef));

    const Answer revolute = CallJoint(F_PhysicsJointRevoluteCreate, "physics_joint_revolute_create",
                                      {Id(groundInstance), Id(turningInstance), 120, 20, 0, 0, 0, 50, 1, 1, 0});
    const Answer prismatic = CallJoint(F_PhysicsJointPrismaticCreate, "physics_joint_prismatic_create",
                                       {Id(groundInstance), Id(slidingInstance), 150, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    b2RevoluteJointDef revoluteDef;
    revoluteDef.Initialize(ground, turning, b2Vec2(120 * 0.1f, 20 * 0.1f));
    revoluteDef.maxMotorTorque = 50;
    revoluteDef.motorSpeed = 1;
    revoluteDef.enableMotor = true;
    b2Joint* revoluteRef = reference.CreateJoint(&revoluteDef);
    b2PrismaticJointDef prismaticDef;
    prismaticDef.Initialize(ground, sliding, b2Vec2(150 * 0.1f, 20 * 0.1f), b2Vec2(1, 0));
    b2Joint* prismaticRef = reference.CreateJoint(&prismaticDef);
    const Answer gear = CallJoint(F_PhysicsJointGearCreate, "physics_joint_gear_create",
                                  {Id(turningInstance), Id(slidingInstance), revolute.number, prismatic.number, 2});
    ASSERT_EQ(gear.error, "");
    b2GearJointDef gearDef;
    gearDef.bodyA = turning;
    gearDef.bodyB = sliding;
    gearDef.joint1 = revoluteRef;
    gearDef.joint2 = prismaticRef;
    gearDef.ratio = 2;
    const b2Joint* gearRef = reference.CreateJoint(&gearDef);
    ASSERT_EQ(std::vector<double>({pulley.number, wheeled.number, revolute.number, prismatic.number, gear.number}),
              std::vector<double>({1, 2, 3, 4, 5}));

    const float rate = 60.0f;
    for (int frame = 0; frame <= 30; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        struct Reading {
            double id;
            int32_t code;
            float expected;
        };
        const Reading readings[] = {
            {pulley.number, kJointAnchorAX, pulleyRef->GetAnchorA().x / 0.1f},
            {pulley.number, kJointAnchorBY, pulleyRef->GetAnchorB().y / 0.1f},
            {pulley.number, kJointReactionForceY, PhysicsJoint_Reaction(pulleyRef->GetReactionForce(1 / rate).y)},
            {pulley.number, kJointLength, pulleyRef->GetLengthA() / 0.1f},
            {pulley.number, kJointLengthB, pulleyRef->GetLengthB() / 0.1f},
            {wheeled.number, kJointAnchorBX, wheelRef->GetAnchorB().x / 0.1f},
            {wheeled.number, kJointReactionForceY, PhysicsJoint_Reaction(wheelRef->GetReactionForce(1 / rate).y)},
            {wheeled.number, kJointReactionTorque, PhysicsJoint_Reaction(wheelRef->GetReactionTorque(1 / rate))},
            {wheeled.number, kJointMotorSpeed, 2},
            {wheeled.number, kJointMotorTorque, wheelRef->GetMotorTorque(1 / rate)},
            {wheeled.number, kJointMaxMotorTorque, 10},
            {wheeled.number, kJointTranslation, wheelRef->GetJointTranslation() / 0.1f},
            {wheeled.number, kJointSpeed, wheelRef->GetJointLinearSpeed()},
            {wheeled.number, kJointDampingRatio, 0.7f},
            {wheeled.number, kJointFrequency, 4},
            {gear.number, kJointAnchorAX, gearRef->GetAnchorA().x / 0.1f},
            {gear.number, kJointAnchorBX, gearRef->GetAnchorB().x / 0.1f},
            {gear.number, kJointReactionForceX, PhysicsJoint_Reaction(gearRef->GetReactionForce(1 / rate).x)},
            {gear.number, kJointReactionTorque, PhysicsJoint_Reaction(gearRef->GetReactionTorque(1 / rate))},
            {prismatic.number, kJointTranslation, static_cast<b2PrismaticJoint*>(prismaticRef)->GetJointTranslation() / 0.1f},
        };
        for (const Reading& r : readings)
            EXPECT_EQ(Value(int32_t(r.id), r.code), double(r.expected)) << "joint " << r.id << " code " << r.code;
        World()->Step(60, false);
        reference.Step(1 / rate, 10, 10);
        reference.ClearForces();
    }
    EXPECT_NE(Value(int32_t(prismatic.number), kJointTranslation), 0.0) << "the gear drove the slider";
    EXPECT_NE(Value(int32_t(wheeled.number), kJointTranslation), 0.0) << "the wheel's spring gave";
    // Codes the kinds do not list read 0; a gear has no motor, lengths or spring.
    for (int32_t code : {int32_t(kJointMotorSpeed), int32_t(kJointAngle), int32_t(kJointLength), int32_t(kJointFrequency)})
        EXPECT_EQ(Value(int32_t(gear.number), code), 0.0) << code;
    EXPECT_EQ(Value(int32_t(pulley.number), kJointFrequency), 0.0);
    EXPECT_EQ(Value(int32_t(wheeled.number), kJointLengthB), 0.0);
}

// The wheel's motor switch and settable codes, and the spring as the library's linear stiffness;
// the pulley's and the gear's refusals, from the built-ins and from definitions made in code.
TEST_F(PhysicsJointsTest, WheelCodesAndPulleyAndGearRefusals) {
    CInstance* ground = Body(b2_staticBody, 0.0f, 0.0f);
    CInstance* rolling = Body(b2_dynamicBody, 0.0f, 3.0f);
    CInstance* other = Body(b2_dynamicBody, 4.0f, 3.0f);
    const int32_t wheel = int32_t(CallJoint(F_PhysicsJointWheelCreate, "physics_joint_wheel_create",
                                            {Id(ground), Id(rolling), 0, 30, 0, 1, 0, 5, 1, 0, 0, 0})
                                      .number);
    ASSERT_EQ(wheel, 1);
    const auto* joint = static_cast<const b2WheelJoint*>(PhysicsJoint_Find(wheel)->m_joint);
    EXPECT_FALSE(joint->IsMotorEnabled());
    EXPECT_EQ(joint->GetStiffness(), 0.0f) << "frequency 0: no spring";
    CallJoint(F_PhysicsJointEnableMotor, "physics_joint_enable_motor", {double(wheel), 1});
    EXPECT_TRUE(joint->IsMotorEnabled());
    CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {double(wheel), kJointMotorSpeed, -3});
    CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {double(wheel), kJointMaxMotorTorque, 12});
    CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {double(wheel), kJointFrequency, 3});
    CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {double(wheel), kJointDampingRatio, 0.5});
    EXPECT_EQ(Value(wheel, kJointMotorSpeed), -3.0);
    EXPECT_EQ(Value(wheel, kJointMaxMotorTorque), 12.0);
    EXPECT_EQ(Value(wheel, kJointFrequency), 3.0);
    EXPECT_EQ(Value(wheel, kJointDampingRatio), 0.5);
    float stiffness = 0.0f;
    float damping = 0.0f;
    b2LinearStiffness(stiffness, damping, 3.0f, 0.5f, PhysicsObject_Of(ground)->m_body, PhysicsObject_Of(rolling)->m_body);
    EXPECT_EQ(joint->GetStiffness(), stiffness);
    EXPECT_EQ(joint->GetDamping(), damping);
    // Read-only and unlisted codes write nothing.
    CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {double(wheel), kJointTranslation, 9});
    CallJoint(F_PhysicsJointSetValue, "physics_joint_set_value", {double(wheel), kJointMaxMotorForce, 9});
    EXPECT_EQ(Value(wheel, kJointTranslation), 0.0);
    EXPECT_EQ(Value(wheel, kJointMaxMotorForce), 0.0);
    CallJoint(F_PhysicsJointEnableMotor, "physics_joint_enable_motor", {double(wheel), 0});
    EXPECT_FALSE(joint->IsMotorEnabled());

    const int32_t distance = int32_t(CallJoint(F_PhysicsJointDistanceCreate, "physics_joint_distance_create",
                                               {Id(ground), Id(other), 0, 0, 40, 30, 0})
                                         .number);
    const int32_t revolute = int32_t(CallJoint(F_PhysicsJointRevoluteCreate, "physics_joint_revolute_create",
                                               {Id(ground), Id(other), 40, 30, 0, 0, 0, 0, 0, 0, 0})
                                         .number);
    ASSERT_EQ(revolute, 3);
    CInstance* bodiless = m_world.AddInstance(m_object, m_nextId++);
    const std::string noBody = ": An instance does not have an associated physics representation";
    struct Refusal {
        BuiltinRoutine* routine;
        const char* name;
        std::vector<double> args;
        std::string error;
    };
    const Refusal refusals[] = {
        // A gear of a revolute and a distance joint, or of a wheel joint, is -1 without a word.
        {F_PhysicsJointGearCreate, "physics_joint_gear_create", {Id(rolling), Id(other), double(revolute), double(distance), 1}, ""},
        {F_PhysicsJointGearCreate, "physics_joint_gear_create", {Id(rolling), Id(other), double(wheel), double(revolute), 1}, ""},
        {F_PhysicsJointGearCreate, "physics_joint_gear_create", {Id(rolling), Id(other), double(revolute), 77, 1}, "A joint does not exist"},
        {F_PhysicsJointGearCreate, "physics_joint_gear_create", {Id(rolling), Id(bodiless), double(revolute), double(revolute), 1},
         "physics_joint_gear_create" + noBody},
        {F_PhysicsJointGearCreate, "physics_joint_gear_create", {Id(rolling), 123456, double(revolute), double(revolute), 1},
         "Unable to find instance: 123456"},
        {F_PhysicsJointGearCreate, "physics_joint_gear_create", {Id(other), Id(other), double(revolute), double(revolute), 1},
         "def->bodyA != def->bodyB"},
        {F_PhysicsJointPulleyCreate, "physics_joint_pulley_create", {Id(rolling), Id(other), 0, 0, 40, 0, 0, 0, 0, 0, 0, 0},
         "ratio > b2_epsilon"},
        {F_PhysicsJointPulleyCreate, "physics_joint_pulley_create", {Id(rolling), Id(other), 0, 0, 40, 0, 0, 0, 0, 0, -1, 0},
         "ratio > b2_epsilon"},
        {F_PhysicsJointPulleyCreate, "physics_joint_pulley_create", {Id(rolling), Id(bodiless), 0, 0, 40, 0, 0, 0, 0, 0, 1, 0},
         "physics_joint_pulley_create" + noBody},
        {F_PhysicsJointWheelCreate, "physics_joint_wheel_create", {Id(bodiless), Id(rolling), 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
         "physics_joint_wheel_create" + noBody},
    };
    for (const Refusal& r : refusals) {
        const Answer answer = CallJoint(r.routine, r.name, r.args);
        EXPECT_EQ(FirstLine(answer.error).substr(0, r.error.size()), r.error) << r.name;
        if (r.error.empty()) {
            EXPECT_EQ(answer.error, "") << r.name;
        }
        EXPECT_EQ(answer.number, -1.0) << r.name;
    }
    EXPECT_EQ(World()->m_world->GetJointCount(), 3) << "no refused call made a joint";
    EXPECT_EQ(g_Physics.nextJointId, 4) << "nor took an id";

    // Definitions made in code meet the library's own checks before the library does.
    b2PulleyJointDef pulley;
    pulley.bodyA = PhysicsObject_Of(rolling)->m_body;
    pulley.bodyB = PhysicsObject_Of(other)->m_body;
    pulley.ratio = 0.0f;
    b2GearJointDef gear;
    gear.bodyA = pulley.bodyA;
    gear.bodyB = pulley.bodyB;
    gear.joint1 = PhysicsJoint_Find(revolute)->m_joint;
    gear.joint2 = PhysicsJoint_Find(distance)->m_joint;
    struct Made {
        const b2JointDef* definition;
        JointKind kind;
        std::string error;
    };
    b2GearJointDef reversed = gear;
    std::swap(reversed.joint1, reversed.joint2);
    for (const Made& m : {Made{&pulley, JointKind::Pulley, "def->ratio != 0.0f"},
                          Made{&gear, JointKind::Gear, "m_typeB == e_revoluteJoint || m_typeB == e_prismaticJoint"},
                          Made{&reversed, JointKind::Gear, "m_typeA == e_revoluteJoint || m_typeA == e_prismaticJoint"}}) {
        std::string error;
        try {
            EXPECT_EQ(World()->CreateJoint(m.definition, m.kind), nullptr);
        } catch (const CVVTLException& e) {
            error = e.Message();
        }
        EXPECT_EQ(FirstLine(error).rfind(m.error, 0), 0u) << error;
    }
    EXPECT_EQ(World()->m_world->GetJointCount(), 3);
}

// The library leaves a gear pointing at a destroyed joint: every way a geared joint goes takes
// its gears first (by id, with either body, by the step for a destroyed instance, with the world),
// and the steps after run clean under the sanitizers.
TEST_F(PhysicsJointsTest, GearsGoBeforeTheJointsTheyCouple) {
    CInstance* ground = Body(b2_staticBody, 0.0f, 0.0f);
    CInstance* turning = Body(b2_dynamicBody, 3.0f, 0.0f);
    CInstance* sliding = Body(b2_dynamicBody, 6.0f, 0.0f);
    // A revolute and a prismatic joint on the ground, a gear coupling them; ids in order.
    auto couple = [&](const CInstance* a, const CInstance* b) {
        const int32_t revolute = int32_t(CallJoint(F_PhysicsJointRevoluteCreate, "physics_joint_revolute_create",
                                                   {Id(ground), Id(a), a->i_x, a->i_y, 0, 0, 0, 10, 1, 1, 0})
                                             .number);
        const int32_t prismatic = int32_t(CallJoint(F_PhysicsJointPrismaticCreate, "physics_joint_prismatic_create",
                                                    {Id(ground), Id(b), b->i_x, b->i_y, 1, 0, 0, 0, 0, 0, 0, 0, 0})
                                              .number);
        const int32_t gear = int32_t(CallJoint(F_PhysicsJointGearCreate, "physics_joint_gear_create",
                                               {Id(a), Id(b), double(revolute), double(prismatic), 1})
                                         .number);
        return std::vector<int32_t>{revolute, prismatic, gear};
    };
    const auto run = [&] {
        for (int frame = 0; frame < 5; ++frame) World()->Step(60, false);
    };
    std::vector<int32_t> ids = couple(turning, sliding);
    ASSERT_EQ(ids, std::vector<int32_t>({1, 2, 3}));
    ASSERT_EQ(PhysicsJoint_Find(3)->m_kind, JointKind::Gear);
    run();
    // By id: the revolute joint goes, and its gear before it; the prismatic joint stays.
    CallJoint(F_PhysicsJointDelete, "physics_joint_delete", {1});
    EXPECT_EQ(PhysicsJoint_Find(3), nullptr);
    EXPECT_NE(PhysicsJoint_Find(2), nullptr);
    EXPECT_EQ(World()->m_world->GetJointCount(), 1);
    run();

    // With the ground body (which holds the geared joints but not the gear).
    ids = couple(turning, sliding);
    EXPECT_EQ(ids, std::vector<int32_t>({4, 5, 6}));
    PhysicsObject_Of(ground)->Destroy(World()->m_world);
    PhysicsObject_Forget(ground);
    for (int32_t id : {2, 4, 5, 6}) EXPECT_EQ(PhysicsJoint_Find(id), nullptr) << id;
    EXPECT_EQ(World()->m_world->GetJointCount(), 0);
    run();

    // By the step, for a destroyed instance: the ground again, through its own world.
    CInstance* floor = Body(b2_staticBody, 0.0f, 5.0f);
    ground = floor;
    ids = couple(turning, sliding);
    EXPECT_EQ(ids, std::vector<int32_t>({7, 8, 9}));
    floor->m_instanceFlags |= INSTANCE_DESTROYED;
    run();
    for (int32_t id : ids) EXPECT_EQ(PhysicsJoint_Find(id), nullptr) << id;
    EXPECT_EQ(World()->m_world->GetJointCount(), 0);

    // By the body's own world leaving the instance (CPhysicsWorld::DestroyBody), and with the world.
    ground = Body(b2_staticBody, 0.0f, -5.0f);
    ids = couple(turning, sliding);
    World()->DestroyBody(PhysicsObject_Of(ground));
    for (int32_t id : ids) EXPECT_EQ(PhysicsJoint_Find(id), nullptr) << id;
    run();
    ground = Body(b2_staticBody, 0.0f, -10.0f);
    ids = couple(turning, sliding);
    EXPECT_EQ(World()->m_world->GetJointCount(), 3);
    delete World();
    m_world.Room().m_physicsWorld = nullptr;
    for (int32_t id : ids) EXPECT_EQ(PhysicsJoint_Find(id), nullptr) << id;
}

// A body leaving the simulation (phy_active = 0) takes the gears coupling its joints with it, as
// destroying it does: the library would still solve such a gear and read the solver's arrays at
// the place of a body it left out. The bodies step on, and back in, with the joints they keep.
TEST_F(PhysicsJointsTest, DeactivatingABodyTakesTheGearsOfItsJoints) {
    BuiltinVariable_FreeTable();
    RegisterPhysicsInstanceVariables();
    const auto active = [](CInstance* instance, double value) {
        RValue number{};
        RValue_SetReal(&number, value);
        EXPECT_TRUE(BuiltinVariable_Set(instance, BuiltinVariable_Find("phy_active"), 0, &number));
    };
    CInstance* ground = Body(b2_staticBody, 0.0f, 0.0f);
    CInstance* turning = Body(b2_dynamicBody, 3.0f, 0.0f);
    CInstance* sliding = Body(b2_dynamicBody, 6.0f, 0.0f);
    const auto couple = [&] {
        const double revolute = CallJoint(F_PhysicsJointRevoluteCreate, "physics_joint_revolute_create",
                                          {Id(ground), Id(turning), 30, 0, 0, 0, 0, 10, 1, 1, 0})
                                    .number;
        const double prismatic = CallJoint(F_PhysicsJointPrismaticCreate, "physics_joint_prismatic_create",
                                           {Id(ground), Id(sliding), 60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})
                                     .number;
        return int32_t(CallJoint(F_PhysicsJointGearCreate, "physics_joint_gear_create",
                                 {Id(turning), Id(sliding), revolute, prismatic, 1})
                           .number);
    };
    const auto run = [&] {
        for (int frame = 0; frame < 5; ++frame) World()->Step(60, false);
    };
    // Each of the three bodies in turn: the ground holds both geared joints, the others one each.
    // The ground leaves before any step has placed it in the solver at all.
    for (CInstance* leaving : {ground, turning, sliding}) {
        const int32_t gear = couple();
        ASSERT_NE(PhysicsJoint_Find(gear), nullptr);
        if (leaving != ground) run();
        active(leaving, 0);
        EXPECT_FALSE(PhysicsObject_Of(leaving)->m_body->IsEnabled());
        EXPECT_EQ(PhysicsJoint_Find(gear), nullptr);
        EXPECT_EQ(World()->m_world->GetJointCount(), 2) << "the geared joints stay";
        run();
        active(leaving, 1);
        run();
        EXPECT_TRUE(PhysicsObject_Of(turning)->m_body->GetPosition().IsValid());
        for (b2Joint* joint = World()->m_world->GetJointList(); joint != nullptr;) {
            b2Joint* next = joint->GetNext();
            World()->DeleteJoint(PhysicsJoint_FindByJoint(joint)->m_id);
            joint = next;
        }
    }
    // A body no gear holds leaves alone.
    const int32_t gear = couple();
    CInstance* bystander = Body(b2_dynamicBody, 0.0f, 5.0f);
    active(bystander, 0);
    EXPECT_NE(PhysicsJoint_Find(gear), nullptr);
    run();
    BuiltinVariable_FreeTable();
}

// Records are reached from their library joints; a table reset takes every record off its joint,
// so a body destroyed later in a world that outlived the reset touches no freed record.
TEST_F(PhysicsJointsTest, ResetTablesLeaveNoRecordOnALiveJoint) {
    CInstance* a = Body(b2_staticBody, 0.0f, 0.0f);
    CInstance* b = Body(b2_dynamicBody, 3.0f, 0.0f);
    const int32_t id = int32_t(CallJoint(F_PhysicsJointDistanceCreate, "physics_joint_distance_create",
                                         {Id(a), Id(b), 0, 0, 30, 0, 0})
                                   .number);
    b2Joint* joint = PhysicsJoint_Find(id)->m_joint;
    EXPECT_EQ(PhysicsJoint_FindByJoint(joint), PhysicsJoint_Find(id));
    Physics_ResetState();
    EXPECT_EQ(PhysicsJoint_FindByJoint(joint), nullptr);
    EXPECT_EQ(joint->GetUserData().pointer, 0u);
    PhysicsObject_Of(b)->Destroy(World()->m_world);
    PhysicsObject_Forget(b);
    EXPECT_EQ(World()->m_world->GetJointCount(), 0);
}

} // namespace
