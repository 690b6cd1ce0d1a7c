#pragma once

#include <cstdint>

class b2Body;
class b2Joint;
class b2World;
struct b2JointDef;
class CPhysicsWorld;
class CInstance;
class CVObjectBase;

// The kinds a joint record keeps, numbered as the library's joint types: a rope is kept apart
// from the distance joint the library makes it of, so its codes treat it as a rope.
enum class JointKind : int32_t {
    Revolute = 1,
    Prismatic = 2,
    Distance = 3,
    Pulley = 4,
    Gear = 6,
    Wheel = 7,
    Weld = 8,
    Friction = 9,
    Rope = 10,
};

// The values physics_joint_get_value and physics_joint_set_value address. A code a kind does not
// list reads 0 and writes nothing; so does any code outside 0 to 24.
enum JointPropertyCode : int32_t {
    kJointAnchorAX = 0,
    kJointAnchorAY = 1,
    kJointAnchorBX = 2,
    kJointAnchorBY = 3,
    kJointReactionForceX = 4,
    kJointReactionForceY = 5,
    kJointReactionTorque = 6,
    kJointMotorSpeed = 7,
    kJointAngle = 8,
    kJointMotorTorque = 9,
    kJointMaxMotorTorque = 10,
    kJointTranslation = 11,
    kJointSpeed = 12,
    kJointMotorForce = 13,
    kJointMaxMotorForce = 14,
    kJointLength = 15,
    kJointLengthB = 16,
    kJointDampingRatio = 17,
    kJointFrequency = 18,
    kJointLowerAngleLimit = 19,
    kJointUpperAngleLimit = 20,
    kJointLimitEnabled = 21,
    kJointMaxLength = 22,
    kJointMaxTorque = 23,
    kJointMaxForce = 24,
};

// A library joint as scripts address it: the world that made it, the joint, its id, and what the
// library does not keep (the kind, and for springs the frequency and damping ratio they were given,
// from which the library's stiffness and damping are computed). Records live in the physics
// record's joint table, by id; the library joint lives in its world.
class CPhysicsJoint {
public:
    // Revolute, prismatic and wheel joints: both bodies wake and the motor turns on or off; other
    // kinds have no motor of theirs and nothing happens.
    void EnableMotor(bool enable);
    // A property by code, in pixels and degrees where scripts see them (the world's scale divides
    // lengths). Reaction forces and torques and motor forces and torques are read at a "step rate"
    // of 1 / update speed, passed where the library expects the inverse time step, so they come
    // out as impulse x dt rather than newtons: games tune thresholds (a joint that breaks) to
    // those numbers, so they are kept.
    float GetValue(int32_t code) const;
    // A value the library cannot take (not finite, past kPhysicsLargest, a spring it cannot
    // compute, a negative frequency, damping ratio or friction maximum) is refused with a runtime
    // error and nothing changes.
    void SetValue(int32_t code, float value);
    // Frequency (Hz) and damping ratio of a distance, wheel or weld joint, as the library's
    // stiffness and damping (linear for a distance or wheel joint, angular for a weld): at
    // frequency 0 a distance joint is rigid at its length, above 0 a spring about it; a wheel's
    // suspension at 0 is no spring at all, free along its axis.
    void SetSpring(float frequency, float dampingRatio);

    CPhysicsWorld* m_world = nullptr;
    b2Joint* m_joint = nullptr;
    int32_t m_id = 0;
    JointKind m_kind = JointKind::Distance;
    float m_frequency = 0.0f;
    float m_dampingRatio = 0.0f;
    CPhysicsJoint* m_previous = nullptr; // within the id's bucket
    CPhysicsJoint* m_next = nullptr;
};

// A reaction force or torque as scripts read it. The library's reaction is the joint's impulse,
// 0 until it first solves the joint, times directions it sets only when it solves it; read before
// that (a joint made this frame, or between sleeping bodies), it is 0 times whatever that memory
// held: 0, or NaN where the memory held NaN. Such a reading is the 0 it stands for.
float PhysicsJoint_Reaction(float reading);

// Whether a spring of that frequency (Hz) and damping ratio between two bodies is one the library
// can use: both finite and 0 or more (the refusal headed by "b2IsValid(def->frequencyHz) &&
// def->frequencyHz >= 0.0f" or "b2IsValid(def->dampingRatio) && def->dampingRatio >= 0.0f"), and
// the stiffness and damping worked out from them and the bodies' masses finite.
bool PhysicsJoint_SpringUsable(JointKind kind, float frequency, float dampingRatio, const b2Body* a, const b2Body* b);

// The record of that id, null when there is none.
CPhysicsJoint* PhysicsJoint_Find(int32_t id);
// The record holding that library joint, null when there is none.
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// Takes the record out of the table and frees it; its library joint is left alone.
void PhysicsJoint_Forget(CPhysicsJoint* record);
// Forgets every record of that world's joints (the world is going, and its joints with it); of
// every world's when null.
void PhysicsJoint_ForgetWorld(const CPhysicsWorld* world);
// A gear joint keeps pointers to the two joints it couples, which the library does not clear: the
// gears holding that joint, or any joint of that body, are destroyed with their records before it
// (or the body) goes. The world must not be stepping.
void PhysicsJoint_DestroyGearsOf(b2World* world, const b2Joint* joint);
void PhysicsJoint_DestroyGearsOfBody(b2World* world, const b2Body* body);

// The instance a joint creator's argument names: -1 self, -2 other, an object index its object's
// first own instance, an id from 100000 that instance; null for anything else or nothing found.
CInstance* Physics_ResolveInstance(int32_t argument, CVObjectBase* self, CVObjectBase* other);
