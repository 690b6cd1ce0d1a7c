/*
 * Creates Box2D joints between the bodies of two instances and lets scripts read, change and
 * delete them by id. A creator first stores -1 as its answer, resolves the two bodies and the
 * current room's world, converts and checks its arguments, fills a Box2D definition and hands it
 * to the world, whose record supplies the id. Checks that can refuse an argument come before the
 * joint is made, so a refused call leaves no joint behind, though the bodies may already have been
 * woken. The later built-ins work on the record found by id, except deletion, which asks the
 * current world.
 */
#include "physics/builtins/builtins_physics_joints.h"

#include <box2d/b2_body.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_friction_joint.h>
#include <box2d/b2_gear_joint.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_pulley_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_weld_joint.h>
#include <box2d/b2_wheel_joint.h>

#include "objects/instances/instance.h"
#include "physics/physics_checks.h"
#include "physics/physics_joints.h"
#include "physics/physics_object.h"
#include "physics/physics_room_world.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"

namespace {

// The two bodies a creator joins and the world that will hold the joint.
struct JointEnds {
    // Filled in two stages: FindEnds sets the bodies and JoinInCurrentWorld sets the world, so the
    // world stays null between the two.
    b2Body* a = nullptr;
    b2Body* b = nullptr;
    CPhysicsWorld* world = nullptr;
};

// Steps before the world is asked for: both instances found, both with a body. `noBody` is the
// creator's text for an instance without one, said when the current room has a world.
bool FindEnds(CVObjectBase* self, CVObjectBase* other, RValue* args, const char* noBody, JointEnds* ends) {
    CInstance* instances[2] = {};
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t argument = ArgGetInt32(args, i);
        // Self and other are passed along because the argument may be a code for one of them
        // instead of an id. The report below shows the argument as the script gave it.
        instances[i] = Physics_ResolveInstance(argument, self, other);
        if (instances[i] == nullptr) {
            ReportRuntimeError("Unable to find instance: %d", argument);
            return false;
        }
    }
    // Bodies are looked at only after both instances are found, so a missing second instance is
    // reported ahead of a first one without a body.
    CPhysicsObject* objects[2] = {PhysicsObject_Of(instances[0]), PhysicsObject_Of(instances[1])};
    for (CPhysicsObject* object : objects)
        if (object == nullptr || object->m_body == nullptr) {
            // Without a room world the lack of a body is only a consequence, so the report names
            // the missing world instead of blaming the instance.
            ReportRuntimeError("%s", PhysicsWorld_OfCurrentRoom() != nullptr
                                         ? noBody
                                         : "The current room does not have a physics world representation");
            return false;
        }
    ends->a = objects[0]->m_body;
    ends->b = objects[1]->m_body;
    return true;
}

// The current room's world, which must hold both bodies; both are woken.
bool JoinInCurrentWorld(const char* noBody, JointEnds* ends) {
    // Expects the bodies FindEnds stored, as it dereferences both without a null test.
    CPhysicsWorld* world = PhysicsWorld_OfCurrentRoom();
    if (world == nullptr) {
        ReportRuntimeError("The current room does not have a physics world representation");
        return false;
    }
    // A body of another room's world cannot be joined in this one.
    if (ends->a->GetWorld() != world->m_world || ends->b->GetWorld() != world->m_world) {
        ReportRuntimeError("%s", noBody);
        return false;
    }
    ends->world = world;
    // Box2D does not wake bodies when a joint is created, so a sleeping pair would not react to
    // the new joint until something else woke it. This comes after the world tests, so a failed
    // call does not disturb sleeping bodies.
    ends->a->SetAwake(true);
    ends->b->SetAwake(true);
    return true;
}

// The two bodies a creator joins, woken, with the world that will hold the joint; false after the
// report.
bool ResolveEnds(CVObjectBase* self, CVObjectBase* other, RValue* args, const char* noBody, JointEnds* ends) {
    // The order matters: the second step runs only when the first has stored both bodies.
    return FindEnds(self, other, args, noBody, ends) && JoinInCurrentWorld(noBody, ends);
}

// A pixel position in the world's metres; false after the report when the library could not
// take it.
bool Metres(const CPhysicsWorld* world, RValue* args, int32_t first, const char* what, b2Vec2* out) {
    // Reads two neighbouring arguments, x at `first` and y right after it. At a scale of 0.1,
    // pixels (100, 50) become (10, 5). The output is written before the check, so it must not be
    // used when the answer is false.
    const float x = ArgGetFloat(args, first);
    const float y = ArgGetFloat(args, first + 1);
    out->Set(x * world->m_scale, y * world->m_scale);
    return PhysicsCheck_Vector(what, x, y, *out);
}

// A direction, unscaled.
bool Direction(RValue* args, int32_t first, b2Vec2* out) {
    out->Set(ArgGetFloat(args, first), ArgGetFloat(args, first + 1));
    // The same numbers are passed as given and as used, because a direction has no length in
    // pixels to convert.
    return PhysicsCheck_Vector("axis", out->x, out->y, *out);
}

// A number the library takes as given; false after the report.
bool Plain(RValue* args, int32_t i, const char* what, float* out, PhysicsRange range = PhysicsRange::Any,
           const char* expression = nullptr) {
    *out = ArgGetFloat(args, i);
    return PhysicsCheck_Number(what, *out, *out, range, expression);
}

// Degrees as the library's radians.
bool Angle(RValue* args, int32_t i, const char* what, float* out) {
    const float degrees = ArgGetFloat(args, i);
    *out = Physics_Radians(degrees);
    // Gets both the script's degrees and the converted radians, such as 180 and about 3.1416.
    return PhysicsCheck_Number(what, degrees, *out);
}

// Pixels as the library's metres.
bool Length(const CPhysicsWorld* world, RValue* args, int32_t i, const char* what, float* out) {
    const float pixels = ArgGetFloat(args, i);
    *out = pixels * world->m_scale;
    // The check sees both forms of the length: 64 pixels at a scale of 0.1 are passed as 64 and
    // 6.4.
    return PhysicsCheck_Number(what, pixels, *out);
}

// When the world returned no record the result is left alone, so the -1 each creator stores at its
// start remains the answer.
void Created(RValue* result, const CPhysicsJoint* record) {
    if (record != nullptr) RValue_SetReal(result, record->m_id);
}

// The record of the id in the first argument, or null after "A joint does not exist".
CPhysicsJoint* JointArgument(RValue* args) {
    CPhysicsJoint* record = PhysicsJoint_Find(ArgGetInt32(args, 0));
    if (record == nullptr) ReportRuntimeError("A joint does not exist");
    return record;
}

} // namespace

BUILTIN(F_PhysicsJointDistanceCreate, 7) {
    // Stored before anything can fail, so each early return below answers -1.
    RValue_SetReal(result, -1);
    JointEnds ends;
    if (!ResolveEnds(self, other, args,
                     "physics_joint_distance_create: An instance does not have an associated physics representation", &ends))
        return;
    b2Vec2 first, second;
    if (!Metres(ends.world, args, 2, "first anchor", &first) || !Metres(ends.world, args, 4, "second anchor", &second))
        return;
    b2DistanceJointDef definition;
    // Initialize turns the world anchors into local ones and takes their present distance as the
    // joint's length. Anchors at (0, 0) and (30, 40) pixels with a scale of 0.1 lie 5 metres
    // apart, and the joint holds that distance.
    definition.Initialize(ends.a, ends.b, first, second);
    definition.collideConnected = ArgGetBool(args, 6);
    CPhysicsJoint* record = ends.world->CreateJoint(&definition, JointKind::Distance);
    // The weld and wheel creators pass the script's frequency and damping ratio here; this one has
    // no such arguments and passes 0 for both.
    if (record != nullptr) record->SetSpring(0.0f, 0.0f);
    Created(result, record);
}

// A rope is a distance joint slack below its maximum length and taut at it, never a spring.
BUILTIN(F_PhysicsJointRopeCreate, 8) {
    RValue_SetReal(result, -1);
    JointEnds ends;
    if (!ResolveEnds(self, other, args,
                     "physics_rope_distance_create: An instance does not have an associated physics representation", &ends))
        return;
    b2Vec2 first, second;
    float maxLength = 0.0f;
    if (!Metres(ends.world, args, 2, "first anchor", &first) || !Metres(ends.world, args, 4, "second anchor", &second) ||
        !Length(ends.world, args, 6, "maximum length", &maxLength))
        return;
    b2DistanceJointDef definition;
    // Filled by hand, because Initialize would fix the length at the anchors' present distance,
    // while a rope's length comes from the script. The anchors are world positions and must be
    // turned into each body's own frame.
    definition.bodyA = ends.a;
    definition.bodyB = ends.b;
    definition.localAnchorA = ends.a->GetLocalPoint(first);
    definition.localAnchorB = ends.b->GetLocalPoint(second);
    definition.maxLength = maxLength;
    // With a minimum of 0 and a maximum of 200 pixels at a scale of 0.1, the anchors may be
    // anywhere from 0 to 20 metres apart.
    definition.minLength = 0.0f;
    definition.length = definition.maxLength;
    definition.collideConnected = ArgGetBool(args, 7);
    Created(result, ends.world->CreateJoint(&definition, JointKind::Rope));
}

// The reference angle is in degrees with image_angle's sign: the library's radians negated.
BUILTIN(F_PhysicsJointWeldCreate, 8) {
    RValue_SetReal(result, -1);
    JointEnds ends;
    if (!ResolveEnds(self, other, args,
                     "physics_joint_weld_create: An instance does not have an associated physics representation", &ends))
        return;
    b2Vec2 anchor;
    float reference = 0.0f;
    const float frequency = ArgGetFloat(args, 5);
    const float dampingRatio = ArgGetFloat(args, 6);
    // The spring is tested here although it is applied only after creation, so an unusable one is
    // refused while there is still no joint to undo.
    if (!Metres(ends.world, args, 2, "anchor", &anchor) || !Angle(args, 4, "reference angle", &reference) ||
        !PhysicsJoint_SpringUsable(JointKind::Weld, frequency, dampingRatio, ends.a, ends.b))
        return;
    b2WeldJointDef definition;
    definition.Initialize(ends.a, ends.b, anchor);
    // Must follow Initialize, which fills this field from the bodies' present angles and would
    // overwrite it. A script's 90 degrees is stored as about -1.5708.
    definition.referenceAngle = -reference;
    definition.collideConnected = ArgGetBool(args, 7);
    CPhysicsJoint* record = ends.world->CreateJoint(&definition, JointKind::Weld);
    if (record != nullptr) record->SetSpring(frequency, dampingRatio);
    Created(result, record);
}

BUILTIN(F_PhysicsJointFrictionCreate, 7) {
    RValue_SetReal(result, -1);
    JointEnds ends;
    if (!ResolveEnds(self, other, args,
                     "physics_joint_friction_create: An instance does not have an associated physics representation", &ends))
        return;
    b2Vec2 anchor;
    if (!Metres(ends.world, args, 2, "anchor", &anchor)) return;
    b2FrictionJointDef definition;
    definition.Initialize(ends.a, ends.b, anchor);
    // The limits are used as given, without the world scale, and both are checked before the
    // definition reaches the world.
    definition.maxForce = ArgGetFloat(args, 4);
    definition.maxTorque = ArgGetFloat(args, 5);
    if (!PhysicsCheck_FrictionForce(definition.maxForce) || !PhysicsCheck_FrictionTorque(definition.maxTorque)) return;
    definition.collideConnected = ArgGetBool(args, 6);
    Created(result, ends.world->CreateJoint(&definition, JointKind::Friction));
}

BUILTIN(F_PhysicsJointRevoluteCreate, 0) {
    RValue_SetReal(result, -1);
    // The count is tested in the body, after -1 is stored, so a call with too few arguments also
    // answers -1. It has to come before the reads, which go up to index 10.
    if (!Builtin_HasArguments(argc, 11)) return;
    JointEnds ends;
    if (!ResolveEnds(self, other, args,
                     "physics_joint_revolute_create: An instance does not have an associated physics representation", &ends))
        return;
    b2Vec2 anchor;
    float lower = 0.0f, upper = 0.0f, torque = 0.0f, speed = 0.0f;
    // The limits keep the script's sign, unlike the weld's reference angle, so 45 degrees becomes
    // about 0.785. They and the motor numbers are checked even when the switches below leave the
    // limit or motor off.
    if (!Metres(ends.world, args, 2, "anchor", &anchor) || !Angle(args, 4, "lower angle", &lower) ||
        !Angle(args, 5, "upper angle", &upper) || !Plain(args, 7, "maximum motor torque", &torque) ||
        !Plain(args, 8, "motor speed", &speed))
        return;
    b2RevoluteJointDef definition;
    // Initialize records the bodies' present relative angle as the reference, so the limits set
    // next are measured from the pose at creation.
    definition.Initialize(ends.a, ends.b, anchor);
    definition.lowerAngle = lower;
    definition.upperAngle = upper;
    definition.enableLimit = ArgGetBool(args, 6);
    definition.maxMotorTorque = torque;
    definition.motorSpeed = speed;
    definition.enableMotor = ArgGetBool(args, 9);
    definition.collideConnected = ArgGetBool(args, 10);
    Created(result, ends.world->CreateJoint(&definition, JointKind::Revolute));
}

BUILTIN(F_PhysicsJointPrismaticCreate, 0) {
    RValue_SetReal(result, -1);
    // Guards the reads below, which go up to index 12.
    if (!Builtin_HasArguments(argc, 13)) return;
    JointEnds ends;
    if (!ResolveEnds(self, other, args,
                     "physics_joint_prismatic_create: An instance does not have an associated physics representation", &ends))
        return;
    b2Vec2 anchor, axis;
    float lower = 0.0f, upper = 0.0f, force = 0.0f, speed = 0.0f;
    // The limits are distances and are scaled from pixels; the axis, motor force and motor speed
    // are used as given.
    if (!Metres(ends.world, args, 2, "anchor", &anchor) || !Direction(args, 4, &axis) ||
        !Length(ends.world, args, 6, "lower translation", &lower) ||
        !Length(ends.world, args, 7, "upper translation", &upper) || !Plain(args, 9, "maximum motor force", &force) ||
        !Plain(args, 10, "motor speed", &speed))
        return;
    b2PrismaticJointDef definition;
    // Both bodies share this anchor at creation, so the translation starts at 0 and the limits
    // count from there along the axis.
    definition.Initialize(ends.a, ends.b, anchor, axis);
    definition.lowerTranslation = lower;
    definition.upperTranslation = upper;
    definition.enableLimit = ArgGetBool(args, 8);
    definition.maxMotorForce = force;
    definition.motorSpeed = speed;
    definition.enableMotor = ArgGetBool(args, 11);
    definition.collideConnected = ArgGetBool(args, 12);
    // Box2D asserts that the lower translation is not above the upper one, so the order is settled
    // before the joint is made, even with the limit switched off.
    if (!PhysicsCheck_TranslationOrder(definition.lowerTranslation, definition.upperTranslation)) return;
    Created(result, ends.world->CreateJoint(&definition, JointKind::Prismatic));
}

// The local anchors are metres in each body's own frame, as given; the ground anchors are pixels.
BUILTIN(F_PhysicsJointPulleyCreate, 0) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 12)) return;
    JointEnds ends;
    if (!ResolveEnds(self, other, args,
                     "physics_joint_pulley_create: An instance does not have an associated physics representation", &ends))
        return;
    const float ratio = ArgGetFloat(args, 10);
    b2Vec2 groundA, groundB;
    const b2Vec2 localA(ArgGetFloat(args, 6), ArgGetFloat(args, 7));
    const b2Vec2 localB(ArgGetFloat(args, 8), ArgGetFloat(args, 9));
    // The ratio is checked before Initialize, which asserts that it is greater than a tiny
    // positive value. Only the ground anchors pass through the world scale.
    if (!Metres(ends.world, args, 2, "first ground anchor", &groundA) ||
        !Metres(ends.world, args, 4, "second ground anchor", &groundB) ||
        !PhysicsCheck_Vector("first local anchor", localA.x, localA.y, localA) ||
        !PhysicsCheck_Vector("second local anchor", localB.x, localB.y, localB) || !PhysicsCheck_PulleyRatio(ratio) ||
        !PhysicsCheck_Number("ratio", ratio, ratio))
        return;
    b2PulleyJointDef definition;
    // Initialize expects world positions, so the local anchors are moved out of their bodies'
    // frames first. It measures both rope lengths from the present pose, and the joint keeps
    // length A plus ratio times length B constant: with lengths 3 and 4 and a ratio of 2 the total
    // is 11, so shortening B by 1 lets A grow by 2.
    definition.Initialize(ends.a, ends.b, groundA, groundB, ends.a->GetWorldPoint(localA), ends.b->GetWorldPoint(localB),
                          ratio);
    definition.collideConnected = ArgGetBool(args, 11);
    Created(result, ends.world->CreateJoint(&definition, JointKind::Pulley));
}

BUILTIN(F_PhysicsJointWheelCreate, 0) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 12)) return;
    JointEnds ends;
    if (!ResolveEnds(self, other, args,
                     "physics_joint_wheel_create: An instance does not have an associated physics representation", &ends))
        return;
    b2Vec2 anchor, axis;
    float torque = 0.0f, speed = 0.0f;
    const float frequency = ArgGetFloat(args, 9);
    const float dampingRatio = ArgGetFloat(args, 10);
    // The motor switch is argument 6, ahead of the torque and speed, while the revolute and
    // prismatic creators read it after them. The spring is judged together with the joint kind and
    // both bodies.
    if (!Metres(ends.world, args, 2, "anchor", &anchor) || !Direction(args, 4, &axis) ||
        !Plain(args, 7, "maximum motor torque", &torque) || !Plain(args, 8, "motor speed", &speed) ||
        !PhysicsJoint_SpringUsable(JointKind::Wheel, frequency, dampingRatio, ends.a, ends.b))
        return;
    b2WheelJointDef definition;
    definition.Initialize(ends.a, ends.b, anchor, axis);
    definition.enableMotor = ArgGetBool(args, 6);
    definition.maxMotorTorque = torque;
    definition.motorSpeed = speed;
    definition.collideConnected = ArgGetBool(args, 11);
    CPhysicsJoint* record = ends.world->CreateJoint(&definition, JointKind::Wheel);
    // The spring is set through the record, so it needs a joint that was really made; a null
    // record skips it and leaves -1.
    if (record != nullptr) record->SetSpring(frequency, dampingRatio);
    Created(result, record);
}

// Couples two revolute or prismatic joints of the current room's world; any other kind, or a
// joint of another room's world, gives -1 without a word.
BUILTIN(F_PhysicsJointGearCreate, 5) {
    RValue_SetReal(result, -1);
    const char* noBody = "physics_joint_gear_create: An instance does not have an associated physics representation";
    JointEnds ends;
    // The two stages of ResolveEnds are called apart here so that the joint ids are looked up in
    // between: an unknown joint is reported before a missing world, and no body is woken for it.
    if (!FindEnds(self, other, args, noBody, &ends)) return;
    const CPhysicsJoint* first = PhysicsJoint_Find(ArgGetInt32(args, 2));
    const CPhysicsJoint* second = PhysicsJoint_Find(ArgGetInt32(args, 3));
    if (first == nullptr || second == nullptr) return ReportRuntimeError("A joint does not exist");
    if (!JoinInCurrentWorld(noBody, &ends)) return;
    // Box2D builds gears only from revolute and prismatic joints, and both must live in the world
    // that will hold the gear.
    const auto geared = [&](const CPhysicsJoint* joint) {
        return (joint->m_kind == JointKind::Revolute || joint->m_kind == JointKind::Prismatic) &&
               joint->m_world == ends.world;
    };
    if (!geared(first) || !geared(second)) return;
    b2GearJointDef definition;
    definition.bodyA = ends.a;
    definition.bodyB = ends.b;
    // A Box2D gear keeps pointers to these two joints, so they must outlive it.
    definition.joint1 = first->m_joint;
    definition.joint2 = second->m_joint;
    definition.ratio = ArgGetFloat(args, 4);
    definition.collideConnected = false;
    Created(result, ends.world->CreateJoint(&definition, JointKind::Gear));
}

BUILTIN(F_PhysicsJointEnableMotor, 2) {
    if (CPhysicsJoint* record = JointArgument(args)) record->EnableMotor(ArgGetBool(args, 1));
}

BUILTIN(F_PhysicsJointGetValue, 2) {
    // An unknown joint therefore answers 0, which can also be a real value; only the report tells
    // the two apart.
    RValue_SetReal(result, 0);
    if (CPhysicsJoint* record = JointArgument(args)) RValue_SetReal(result, record->GetValue(ArgGetInt32(args, 1)));
}

BUILTIN(F_PhysicsJointSetValue, 3) {
    if (CPhysicsJoint* record = JointArgument(args)) record->SetValue(ArgGetInt32(args, 1), ArgGetFloat(args, 2));
}

BUILTIN(F_PhysicsJointDelete, 1) {
    // Asks the current world instead of using JointArgument, so without a world the id is not even
    // read.
    if (CPhysicsWorld* world = PhysicsWorld_Current(false)) world->DeleteJoint(ArgGetInt32(args, 0));
}
