#include <gtest/gtest.h>

#include <box2d/b2_common.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_friction_joint.h>
#include <box2d/b2_gear_joint.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_pulley_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_weld_joint.h>
#include <box2d/b2_wheel_joint.h>
#include <box2d/b2_world.h>

#include <cmath>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "physics/physics_joints.h"
#include "physics/physics_test_bodies.h"
#include "support/play_package.h"

namespace {

// What the game printed with show_debug_message: every line that begins "@ ", without the mark.
std::vector<std::string> Marked(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("@ ", 0) == 0) lines.push_back(line.substr(2));
    return lines;
}

// A world set up from scripts in a persistent room, every world error caught in a room without a
// world, the world kept when the room is entered again, and game_save refused while a live room
// has a world.
TEST(PhysicsWorldPackage, WorldsAreSetUpRefusedWithoutARoomWorldAndKeptByAPersistentRoom) {
    std::string output;
    EXPECT_EQ(PlayPackage("physics_world.kpk", &output), 0) << output;
    EXPECT_EQ(Marked(output), (std::vector<std::string>{"fixture 1", "world set", "caught 6", "world kept", "caught 7"}))
        << output;
}

// The numbers after a line's first word ("box n 0 -1 p 2 ..." gives 0, -1, 2, ...), words skipped.
std::vector<double> Numbers(const std::string& line) {
    std::vector<double> numbers;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        if (end != word.c_str() && *end == '\0') numbers.push_back(value);
    }
    return numbers;
}

// Bodies made from the objects' physics blocks: a box falls onto a static floor and rests on it,
// and the last contact reads the same in both instances' collision events: a unit normal along
// y, two points on the floor's top edge (y 200, x from 100 to 116). Objects without a collision
// event between them pass through each other; an object with one with itself collides with
// itself. A carried persistent instance and a persistent room's instances get their bodies again
// in the room they enter.
TEST(PhysicsBodiesPackage, BoxesFromObjectsRestCollideAndPassThroughByTheirEventsAndComeBackWithRooms) {
    std::string output;
    ASSERT_EQ(PlayPackage("physics_bodies.kpk", &output), 0) << output;
    const std::vector<std::string> lines = Marked(output);
    ASSERT_EQ(lines.size(), 8u) << output;
    ASSERT_EQ(lines[0].rfind("box n ", 0), 0u) << output;
    ASSERT_EQ(lines[1].rfind("floor n ", 0), 0u) << output;
    EXPECT_EQ(lines[0].substr(3), lines[1].substr(5)) << "both events read one contact";
    const std::vector<double> contact = Numbers(lines[0]);
    ASSERT_EQ(contact.size(), 7u) << lines[0];
    // Pixels: the skins of the two polygons and the solver's slop at a scale of 0.1.
    const double skin = (b2_polygonRadius + b2_linearSlop) / 0.1;
    EXPECT_EQ(contact[0], 0.0);
    EXPECT_EQ(std::fabs(contact[1]), 1.0);
    EXPECT_EQ(contact[2], 2.0);
    for (size_t i = 3; i < 7; i += 2) {
        EXPECT_GE(contact[i], 100.0 - skin);
        EXPECT_LE(contact[i], 116.0 + skin);
        EXPECT_NEAR(contact[i + 1], 200.0, skin);
    }
    EXPECT_NE(contact[3], contact[5]) << "the two corners";
    const std::vector<double> hits = Numbers(lines[2]);
    ASSERT_EQ(lines[2].rfind("self hits ", 0), 0u) << output;
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_GT(hits[0], 0.0);
    // Resting: the floor's top less the box's height, the skins apart less the slop (2 decimals
    // printed).
    ASSERT_EQ(lines[3].rfind("box y ", 0), 0u) << output;
    const double resting = 200.0 - 16.0 - (2.0 * b2_polygonRadius - b2_linearSlop) / 0.1;
    EXPECT_NEAR(Numbers(lines[3]).at(0), resting, b2_linearSlop / 0.1 + 0.005);
    EXPECT_EQ(lines[4], "ghost x 40");
    EXPECT_EQ(lines[5], "ghost x 44");
    EXPECT_EQ(lines[6], "carried 1");
    ASSERT_EQ(lines[7].rfind("box back 1 ", 0), 0u) << output;
    EXPECT_NEAR(Numbers(lines[7]).at(1), resting, b2_linearSlop / 0.1 + 0.005);
}

// What every code of a joint reads by the property table, from a joint of a bare library world
// (scale 0.1, step rate 1/60): the codes its kind lists, 0 for the others. Frequency and damping
// ratio are what the joint was given.
std::vector<float> TableReadings(JointKind kind, b2Joint* joint, float frequency, float dampingRatio) {
    const float scale = 0.1f;
    const float rate = 1.0f / 60.0f;
    const float pi = std::numbers::pi_v<float>;
    std::map<int32_t, float> listed = {
        {kJointAnchorAX, joint->GetAnchorA().x / scale},     {kJointAnchorAY, joint->GetAnchorA().y / scale},
        {kJointAnchorBX, joint->GetAnchorB().x / scale},     {kJointAnchorBY, joint->GetAnchorB().y / scale},
        {kJointReactionForceX, PhysicsJoint_Reaction(joint->GetReactionForce(rate).x)},
        {kJointReactionForceY, PhysicsJoint_Reaction(joint->GetReactionForce(rate).y)},
        {kJointReactionTorque, PhysicsJoint_Reaction(joint->GetReactionTorque(rate))},
    };
    switch (kind) {
    case JointKind::Distance: {
        auto* distance = static_cast<b2DistanceJoint*>(joint);
        listed[kJointLength] = distance->GetLength() / scale;
        listed[kJointDampingRatio] = dampingRatio;
        listed[kJointFrequency] = frequency;
        break;
    }
    case JointKind::Rope:
        listed[kJointMaxLength] = static_cast<b2DistanceJoint*>(joint)->GetMaxLength() / scale;
        break;
    case JointKind::Revolute: {
        auto* revolute = static_cast<b2RevoluteJoint*>(joint);
        listed[kJointMotorSpeed] = revolute->GetMotorSpeed();
        listed[kJointAngle] = revolute->GetJointAngle();
        listed[kJointMotorTorque] = revolute->GetMotorTorque(rate);
        listed[kJointMaxMotorTorque] = revolute->GetMaxMotorTorque();
        listed[kJointLowerAngleLimit] = revolute->GetLowerLimit() * 180 / pi;
        listed[kJointUpperAngleLimit] = revolute->GetUpperLimit() * 180 / pi;
        listed[kJointLimitEnabled] = revolute->IsLimitEnabled() ? 1.0f : 0.0f;
        break;
    }
    case JointKind::Prismatic: {
        auto* prismatic = static_cast<b2PrismaticJoint*>(joint);
        listed[kJointMotorSpeed] = prismatic->GetMotorSpeed();
        listed[kJointTranslation] = prismatic->GetJointTranslation() / scale;
        listed[kJointSpeed] = prismatic->GetJointSpeed();
        listed[kJointMotorForce] = prismatic->GetMotorForce(rate);
        listed[kJointMaxMotorForce] = prismatic->GetMaxMotorForce();
        break;
    }
    case JointKind::Pulley: {
        auto* pulley = static_cast<b2PulleyJoint*>(joint);
        listed[kJointLength] = pulley->GetLengthA() / scale;
        listed[kJointLengthB] = pulley->GetLengthB() / scale;
        break;
    }
    case JointKind::Wheel: {
        auto* wheel = static_cast<b2WheelJoint*>(joint);
        listed[kJointMotorSpeed] = wheel->GetMotorSpeed();
        listed[kJointMotorTorque] = wheel->GetMotorTorque(rate);
        listed[kJointMaxMotorTorque] = wheel->GetMaxMotorTorque();
        listed[kJointTranslation] = wheel->GetJointTranslation() / scale;
        listed[kJointSpeed] = wheel->GetJointLinearSpeed();
        listed[kJointDampingRatio] = dampingRatio;
        listed[kJointFrequency] = frequency;
        break;
    }
    case JointKind::Weld:
        listed[kJointAngle] = static_cast<b2WeldJoint*>(joint)->GetReferenceAngle();
        listed[kJointDampingRatio] = dampingRatio;
        listed[kJointFrequency] = frequency;
        break;
    case JointKind::Friction: {
        auto* friction = static_cast<b2FrictionJoint*>(joint);
        listed[kJointMaxTorque] = friction->GetMaxTorque();
        listed[kJointMaxForce] = friction->GetMaxForce();
        break;
    }
    case JointKind::Gear:
        break;
    }
    std::vector<float> readings(25, 0.0f);
    for (const auto& [code, value] : listed) readings[static_cast<size_t>(code)] = value;
    return readings;
}

// The nine joint kinds made by a game, each code read after creation and after one physics step,
// against a bare library world holding the same bodies (in the same order) and the joint
// definitions the arguments make by the creators' conversions, stepped alike; and the values the
// arguments give directly (anchors, limits in degrees, lengths in pixels).
TEST(PhysicsJointsPackage, EveryKindReadsItsCodesAsABareWorldJoinedAndSteppedAlike) {
    std::string output;
    ASSERT_EQ(PlayPackage("physics_joints.kpk", &output), 0) << output;
    const std::vector<std::string> lines = Marked(output);
    ASSERT_EQ(lines.size(), 18u) << output;

    const float s = 0.1f;
    const float pi = std::numbers::pi_v<float>;
    b2World reference(b2Vec2(0.0f, 10.0f));
    b2Body* ground = AddTestBody(&reference, b2_staticBody, 50 * s, 20 * s);
    const auto box = [&](float x, float y) { return AddTestBody(&reference, b2_dynamicBody, x * s, y * s); };
    b2Body* hanging = box(20, 60);
    b2Body* roped = box(90, 60);
    b2Body* swinging = box(150, 20);
    b2Body* sliding = box(200, 20);
    b2Body* left = box(250, 80);
    b2Body* right = box(310, 80);
    b2Body* wheel = box(370, 60);
    b2Body* welded = box(430, 20);
    b2Body* rubbing = box(490, 20);

    struct Joined {
        JointKind kind;
        b2Joint* joint;
        float frequency;
        float dampingRatio;
    };
    std::vector<Joined> joints;
    b2DistanceJointDef distance;
    distance.Initialize(ground, hanging, b2Vec2(50 * s, 20 * s), b2Vec2(20 * s, 60 * s));
    joints.push_back({JointKind::Distance, reference.CreateJoint(&distance), 0, 0});
    b2DistanceJointDef rope;
    rope.bodyA = ground;
    rope.bodyB = roped;
    rope.localAnchorA = ground->GetLocalPoint(b2Vec2(50 * s, 20 * s));
    rope.localAnchorB = roped->GetLocalPoint(b2Vec2(90 * s, 60 * s));
    rope.minLength = 0;
    rope.maxLength = rope.length = 70 * s;
    joints.push_back({JointKind::Rope, reference.CreateJoint(&rope), 0, 0});
    b2RevoluteJointDef revolute;
    revolute.Initialize(ground, swinging, b2Vec2(130 * s, 20 * s));
    revolute.lowerAngle = -45 * pi / 180;
    revolute.upperAngle = 30 * pi / 180;
    revolute.enableLimit = true;
    revolute.maxMotorTorque = 20;
    revolute.motorSpeed = 1.5f;
    revolute.enableMotor = true;
    joints.push_back({JointKind::Revolute, reference.CreateJoint(&revolute), 0, 0});
    b2PrismaticJointDef prismatic;
    prismatic.Initialize(ground, sliding, b2Vec2(200 * s, 20 * s), b2Vec2(0, 1));
    prismatic.lowerTranslation = -10 * s;
    prismatic.upperTranslation = 40 * s;
    prismatic.enableLimit = true;
    prismatic.maxMotorForce = 30;
    prismatic.motorSpeed = 2;
    prismatic.enableMotor = true;
    joints.push_back({JointKind::Prismatic, reference.CreateJoint(&prismatic), 0, 0});
    b2PulleyJointDef pulley;
    pulley.Initialize(left, right, b2Vec2(250 * s, 20 * s), b2Vec2(310 * s, 20 * s), left->GetWorldPoint(b2Vec2(0, -0.5f)),
                      right->GetWorldPoint(b2Vec2(0.25f, -0.5f)), 1.5f);
    joints.push_back({JointKind::Pulley, reference.CreateJoint(&pulley), 0, 0});
    b2WheelJointDef wheelDef;
    wheelDef.Initialize(ground, wheel, b2Vec2(370 * s, 60 * s), b2Vec2(0, 1));
    wheelDef.enableMotor = true;
    wheelDef.maxMotorTorque = 10;
    wheelDef.motorSpeed = 2;
    b2LinearStiffness(wheelDef.stiffness, wheelDef.damping, 4.0f, 0.7f, ground, wheel);
    joints.push_back({JointKind::Wheel, reference.CreateJoint(&wheelDef), 4.0f, 0.7f});
    b2WeldJointDef weld;
    weld.Initialize(ground, welded, b2Vec2(440 * s, 20 * s));
    weld.referenceAngle = -30 * pi / 180;
    b2AngularStiffness(weld.stiffness, weld.damping, 4.0f, 0.5f, ground, welded);
    joints.push_back({JointKind::Weld, reference.CreateJoint(&weld), 4.0f, 0.5f});
    b2FrictionJointDef friction;
    friction.Initialize(ground, rubbing, b2Vec2(490 * s, 20 * s));
    friction.maxForce = 3;
    friction.maxTorque = 4;
    joints.push_back({JointKind::Friction, reference.CreateJoint(&friction), 0, 0});
    b2GearJointDef gear;
    gear.bodyA = swinging;
    gear.bodyB = sliding;
    gear.joint1 = joints[2].joint;
    gear.joint2 = joints[3].joint;
    gear.ratio = 2;
    joints.push_back({JointKind::Gear, reference.CreateJoint(&gear), 0, 0});

    // Line "joint ID PHASE V0 ... V24" for ids 1 to 9, created then stepped.
    std::map<std::string, std::vector<double>> read;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string phase = i < 9 ? "created" : "stepped";
        const std::string head = "joint " + std::to_string(i % 9 + 1) + " " + phase;
        ASSERT_EQ(lines[i].rfind(head + " ", 0), 0u) << lines[i];
        const std::vector<double> values = Numbers(lines[i]);
        ASSERT_EQ(values.size(), 26u) << lines[i];
        read[head] = std::vector<double>(values.begin() + 1, values.end());
    }
    for (const char* phase : {"created", "stepped"}) {
        for (size_t j = 0; j < joints.size(); ++j) {
            const std::string head = "joint " + std::to_string(j + 1) + " " + phase;
            const std::vector<float> expected =
                TableReadings(joints[j].kind, joints[j].joint, joints[j].frequency, joints[j].dampingRatio);
            for (int32_t code = 0; code < 25; ++code) {
                // Before its first step the library's wheel joint has not set the axes its reaction
                // multiplies its (zero) impulses by, so its reading can be a NaN of whatever the
                // memory held; the game's reading there is 0.
                if (std::string(phase) == "created" && !std::isfinite(expected[code])) continue;
                EXPECT_NEAR(read[head][code], double(expected[code]), 1e-9) << head << " code " << code;
            }
        }
        reference.Step(1.0f / 60.0f, 10, 10);
        reference.ClearForces();
    }

    // The arguments themselves, by the creators' conversions: anchors in pixels, lengths in
    // pixels (50 between the distance joint's anchors, the rope's 70, the pulley's 5.5 m and
    // |(31.25, 7.5) - (31, 2)| m), angles in degrees, the rest as given.
    struct Given {
        int32_t id;
        int32_t code;
        double value;
        double within;
    };
    const Given given[] = {
        {1, kJointAnchorBX, 20, 1e-4},   {1, kJointLength, 50, 1e-4},         {2, kJointAnchorBY, 60, 1e-4},
        {2, kJointMaxLength, 70, 1e-4},  {3, kJointLowerAngleLimit, -45, 1e-4}, {3, kJointUpperAngleLimit, 30, 1e-4},
        {3, kJointLimitEnabled, 1, 0},   {3, kJointMotorSpeed, 1.5, 0},       {3, kJointMaxMotorTorque, 20, 0},
        {4, kJointMaxMotorForce, 30, 0}, {4, kJointMotorSpeed, 2, 0},         {5, kJointLength, 55, 1e-4},
        {5, kJointLengthB, 10 * std::sqrt(0.25 * 0.25 + 5.5 * 5.5), 1e-4},    {6, kJointMaxMotorTorque, 10, 0},
        {6, kJointFrequency, 4, 0},      {6, kJointDampingRatio, 0.7, 1e-7},  {7, kJointAngle, -30 * std::numbers::pi / 180, 1e-7},
        {7, kJointFrequency, 4, 0},      {8, kJointMaxForce, 3, 0},           {8, kJointMaxTorque, 4, 0},
        {9, kJointAnchorAX, 130, 1e-4},  {9, kJointAnchorBX, 200, 1e-4},
    };
    for (const Given& g : given)
        EXPECT_NEAR(read["joint " + std::to_string(g.id) + " created"][g.code], g.value, g.within) << g.id << " " << g.code;
    // One step moved what it should: the swing, the slider, the gear's torque, the wheel's spring.
    EXPECT_NE(read["joint 3 stepped"][kJointAngle], 0.0);
    EXPECT_NE(read["joint 4 stepped"][kJointTranslation], 0.0);
    EXPECT_NE(read["joint 9 stepped"][kJointReactionTorque], 0.0);
    EXPECT_NE(read["joint 6 stepped"][kJointTranslation], 0.0);
}

} // namespace

// Water particles dropped into an open box of static bodies: after 300 frames none is lost or
// outside the box, the block has spread into a lower layer at rest, and a box dropped onto the
// water rests higher than the same box dropped into the empty box beside it.
TEST(PhysicsWaterPackage, WaterSettlesInAnOpenBoxAndHoldsUpABox) {
    std::string output;
    ASSERT_EQ(PlayPackage("physics_water.kpk", &output), 0) << output;
    const std::vector<std::string> lines = Marked(output);
    ASSERT_EQ(lines.size(), 4u) << output;
    ASSERT_EQ(lines[0].rfind("start ", 0), 0u) << output;
    ASSERT_EQ(lines[1].rfind("settled ", 0), 0u) << output;
    // count, inside, lowest y, highest y, mean speed (pixels a second)
    const std::vector<double> start = Numbers(lines[0]);
    const std::vector<double> settled = Numbers(lines[1]);
    ASSERT_EQ(start.size(), 5u) << lines[0];
    ASSERT_EQ(settled.size(), 5u) << lines[1];
    EXPECT_GT(start[0], 100);
    EXPECT_EQ(settled[0], start[0]) << "no particle lost";
    EXPECT_EQ(settled[1], 1) << "every particle inside the box";
    EXPECT_LT(settled[3] - settled[2], start[3] - start[2]) << "a lower layer";
    EXPECT_GT(settled[2], 150) << "resting on the floor";
    EXPECT_LT(settled[4], 10) << "at rest: under 1 m/s";
    double onWater = 0, onFloor = 0;
    for (size_t i = 2; i < 4; ++i) {
        ASSERT_EQ(lines[i].rfind("box ", 0), 0u) << output;
        const std::vector<double> box = Numbers(lines[i]);
        ASSERT_EQ(box.size(), 2u) << lines[i];
        (box[0] < 250 ? onWater : onFloor) = box[1];
    }
    EXPECT_GT(onFloor, 175) << "the bare box's floor is at 200";
    EXPECT_LT(onWater, onFloor - 5);
}
