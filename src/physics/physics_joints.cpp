/*
 * Creates, finds, reads, changes and destroys joints, each a CPhysicsJoint record paired with a
 * library joint. The two point at each other, the record through m_joint and the joint through its
 * user data, and the record also sits in an id bucket in g_Physics. CreateJoint ties these links
 * and PhysicsJoint_Forget undoes them, which it can do only while the library joint is alive.
 * GetValue and SetValue turn a numeric code into a call on the library class that m_kind selects,
 * so the kind must match the definition the joint was made from. Spring frequency and damping
 * ratio live in the record, as the library keeps only the stiffness and damping worked out from
 * them.
 */
#include "physics/physics_joints.h"

#include <box2d/b2_body.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_friction_joint.h>
#include <box2d/b2_gear_joint.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_pulley_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_weld_joint.h>
#include <box2d/b2_wheel_joint.h>
#include <box2d/b2_world.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "physics/physics_checks.h"
#include "physics/physics_state.h"
#include "physics/physics_world.h"

namespace {

// The mask picks a bucket and needs kJointBuckets to be a power of two. It also gives a valid
// index for a negative id.
PhysicsState::JointBucket& JointBucketOf(int32_t id) {
    return g_Physics.joints[id & (PhysicsState::kJointBuckets - 1)];
}

// The library does not solve joints between sleeping bodies, so a changed motor or length would
// have no effect until something else woke them.
void WakeBoth(b2Joint* joint) {
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

// Null once PhysicsJoint_Forget has cleared the user data, which is why callers test the result.
// The const_cast is there because GetUserData is not a const method.
CPhysicsJoint* RecordOf(const b2Joint* joint) {
    return reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
}

// The library leaves a gear joint pointing at its two joints when either is destroyed, and reads
// them on the next step: every gear holding a joint `held` answers true for goes first, with its
// record. Collected before any is destroyed, since a gear may sit in the list being walked.
template <typename Held>
void DestroyGearsHolding(b2World* world, Held held) {
    std::vector<b2Joint*> gears;
    for (b2Joint* joint = world->GetJointList(); joint != nullptr; joint = joint->GetNext()) {
        if (joint->GetType() != e_gearJoint) continue;
        auto* gear = static_cast<b2GearJoint*>(joint);
        // One match is enough: a gear reads both of its joints, so losing either leaves it
        // unusable.
        if (held(gear->GetJoint1()) || held(gear->GetJoint2())) gears.push_back(joint);
    }
    for (b2Joint* gear : gears) {
        // The record goes first because forgetting it writes to the joint. It has to be done by
        // hand, as the library calls SayGoodbye only for joints that fall with a body, not for
        // DestroyJoint.
        if (CPhysicsJoint* record = RecordOf(gear)) PhysicsJoint_Forget(record);
        world->DestroyJoint(gear);
    }
}

} // namespace

// Every check runs before anything is allocated or linked, so a null return leaves neither a
// record nor a library joint behind. The definition's type decides which casts are made below and
// must therefore be the true one.
CPhysicsJoint* CPhysicsWorld::CreateJoint(const b2JointDef* definition, JointKind kind) {
    if (!PhysicsCheck_Unlocked(m_world) || !PhysicsCheck_DistinctBodies(definition->bodyA, definition->bodyB))
        return nullptr;
    if (definition->type == e_pulleyJoint &&
        !PhysicsCheck_PulleyJointRatio(static_cast<const b2PulleyJointDef*>(definition)->ratio))
        return nullptr;
    if (definition->type == e_gearJoint) {
        const auto* gear = static_cast<const b2GearJointDef*>(definition);
        // The library gears only revolute and prismatic joints together, and takes body B of each
        // as the gear's own two bodies. The check on the definition's bodies above does not cover
        // those, hence the second look here. Both joint pointers are read at once and must be set.
        if (!PhysicsCheck_GearJoints(gear->joint1->GetType(), gear->joint2->GetType()) ||
            !PhysicsCheck_GearBodies(gear->joint1->GetBodyB(), gear->joint2->GetBodyB()) ||
            !PhysicsCheck_Number("ratio", gear->ratio, gear->ratio, PhysicsRange::Any, "b2IsValid(ratio)"))
            return nullptr;
    }
    auto* record = new CPhysicsJoint;
    record->m_world = this;
    record->m_joint = m_world->CreateJoint(definition);
    // The record rides on its joint, so that the library's goodbye reaches it directly.
    record->m_joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record);
    record->m_id = g_Physics.nextJointId++;
    record->m_kind = kind;
    PhysicsState::JointBucket& bucket = JointBucketOf(record->m_id);
    // Joins the tail of the bucket, so the neighbour's m_next and the bucket's last both have to
    // change.
    record->m_previous = bucket.last;
    if (bucket.last != nullptr) bucket.last->m_next = record;
    else bucket.first = record;
    bucket.last = record;
    return record;
}

bool CPhysicsWorld::DeleteJoint(int32_t id) {
    CPhysicsJoint* record = PhysicsJoint_Find(id);
    // Another world's joint is not this world's to destroy.
    if (record == nullptr || record->m_world != this) return false;
    // Asked before the first change, so a refusal during a step leaves the joint, its gears and
    // its record whole.
    if (!PhysicsCheck_Unlocked(m_world)) return false;
    // Copied out because the record is freed before the joint is destroyed.
    b2Joint* joint = record->m_joint;
    // Gears go first, while the joint they hold still exists. The record follows, since forgetting
    // it writes to the joint, and the joint itself is last.
    PhysicsJoint_DestroyGearsOf(m_world, joint);
    PhysicsJoint_Forget(record);
    m_world->DestroyJoint(joint);
    return true;
}

// The library calls this when destroying a body takes its joints along. Only the record is let go
// here; the library frees the joint itself after the call.
void CPhysicsWorld::JointListener::SayGoodbye(b2Joint* joint) {
    if (CPhysicsJoint* record = RecordOf(joint)) PhysicsJoint_Forget(record);
}

void PhysicsJoint_DestroyGearsOf(b2World* world, const b2Joint* joint) {
    // Only these two types can be held by a gear, so for the rest the walk over the world's joints
    // is spared.
    if (joint->GetType() != e_revoluteJoint && joint->GetType() != e_prismaticJoint) return;
    DestroyGearsHolding(world, [joint](b2Joint* held) { return held == joint; });
}

// Looks at the bodies of the joints a gear holds, not at the gear's own. A gear hangs on body B of
// each joint, so destroying a body A, say the ground two wheels turn on, would take the joints but
// not the gear. Must run while the body and its joints still exist.
void PhysicsJoint_DestroyGearsOfBody(b2World* world, const b2Body* body) {
    DestroyGearsHolding(world, [body](b2Joint* held) { return held->GetBodyA() == body || held->GetBodyB() == body; });
}

CPhysicsJoint* PhysicsJoint_Find(int32_t id) {
    for (CPhysicsJoint* record = JointBucketOf(id).first; record != nullptr; record = record->m_next)
        if (record->m_id == id) return record;
    return nullptr;
}

CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint) { return RecordOf(joint); }

// Clears the joint's user data, unlinks the record from its bucket and frees it. The library joint
// must still be alive and stays so; destroying it is the caller's part. The record pointer is dead
// afterwards.
void PhysicsJoint_Forget(CPhysicsJoint* record) {
    record->m_joint->GetUserData().pointer = 0;
    PhysicsState::JointBucket& bucket = JointBucketOf(record->m_id);
    if (record->m_previous != nullptr) record->m_previous->m_next = record->m_next;
    else bucket.first = record->m_next;
    if (record->m_next != nullptr) record->m_next->m_previous = record->m_previous;
    else bucket.last = record->m_previous;
    delete record;
}

// Drops the records of one world, or of every world when given null. The library joints are left
// alone, but they must still exist, as each record clears its joint's user data on the way out.
void PhysicsJoint_ForgetWorld(const CPhysicsWorld* world) {
    for (PhysicsState::JointBucket& bucket : g_Physics.joints) {
        CPhysicsJoint* next = nullptr;
        for (CPhysicsJoint* record = bucket.first; record != nullptr; record = next) {
            // Read before the record may be freed, since its m_next goes with it.
            next = record->m_next;
            if (world == nullptr || record->m_world == world) PhysicsJoint_Forget(record);
        }
    }
}

// Turns a script argument into an instance: -1 is self, -2 is other, 100000 and up is an instance
// id, and 0 to 99999 is an object index. So 5 gives the first instance in object 5's
// m_ownInstances, or null if the object is unknown or has none. The order matters, because -1 and
// -2 must be caught before the remaining negatives are turned away.
CInstance* Physics_ResolveInstance(int32_t argument, CVObjectBase* self, CVObjectBase* other) {
    if (argument == -1) return Instance_From(self);
    if (argument == -2) return Instance_From(other);
    if (argument >= 100000) return Instance_FindById(argument);
    if (argument < 0) return nullptr;
    CObject* object = Object_Find(argument);
    auto* first = object != nullptr ? object->m_ownInstances.First() : nullptr;
    return first != nullptr ? first->item : nullptr;
}

// Only the three kinds with a motor here react; for any other kind the call does nothing.
void CPhysicsJoint::EnableMotor(bool enable) {
    switch (m_kind) {
    case JointKind::Revolute:
        WakeBoth(m_joint);
        static_cast<b2RevoluteJoint*>(m_joint)->EnableMotor(enable);
        return;
    case JointKind::Prismatic:
        WakeBoth(m_joint);
        static_cast<b2PrismaticJoint*>(m_joint)->EnableMotor(enable);
        return;
    case JointKind::Wheel:
        WakeBoth(m_joint);
        static_cast<b2WheelJoint*>(m_joint)->EnableMotor(enable);
        return;
    default:
        return;
    }
}

// Infinity and NaN both read as 0, so a caller always gets a finite number.
float PhysicsJoint_Reaction(float reading) { return std::isfinite(reading) ? reading : 0.0f; }

// Reads one property by its code, and gives 0 for an unknown code or one the joint's kind lacks.
// At most one of the typed pointers below is set, so each chain of conditionals finds the one that
// applies. Positions and lengths are divided by the world's scale to get from metres to room
// units: at 0.1 metres a unit, 5 metres read as 50.
float CPhysicsJoint::GetValue(int32_t code) const {
    const float scale = m_world->m_scale;
    const float stepRate = 1.0f / static_cast<float>(m_world->m_updateSpeed);
    const auto* revolute = m_kind == JointKind::Revolute ? static_cast<const b2RevoluteJoint*>(m_joint) : nullptr;
    const auto* prismatic = m_kind == JointKind::Prismatic ? static_cast<const b2PrismaticJoint*>(m_joint) : nullptr;
    const auto* distance = m_kind == JointKind::Distance ? static_cast<const b2DistanceJoint*>(m_joint) : nullptr;
    // A rope is a b2DistanceJoint too, but has its own pointer so that the codes stay apart:
    // kJointLength on a rope reads 0, and kJointMaxLength on a distance joint does too.
    const auto* rope = m_kind == JointKind::Rope ? static_cast<const b2DistanceJoint*>(m_joint) : nullptr;
    const auto* friction = m_kind == JointKind::Friction ? static_cast<const b2FrictionJoint*>(m_joint) : nullptr;
    const auto* weld = m_kind == JointKind::Weld ? static_cast<const b2WeldJoint*>(m_joint) : nullptr;
    const auto* wheel = m_kind == JointKind::Wheel ? static_cast<const b2WheelJoint*>(m_joint) : nullptr;
    const auto* pulley = m_kind == JointKind::Pulley ? static_cast<const b2PulleyJoint*>(m_joint) : nullptr;
    const bool spring = distance != nullptr || weld != nullptr || wheel != nullptr;
    switch (code) {
    case kJointAnchorAX: return m_joint->GetAnchorA().x / scale;
    case kJointAnchorAY: return m_joint->GetAnchorA().y / scale;
    case kJointAnchorBX: return m_joint->GetAnchorB().x / scale;
    case kJointAnchorBY: return m_joint->GetAnchorB().y / scale;
    case kJointReactionForceX: return PhysicsJoint_Reaction(m_joint->GetReactionForce(stepRate).x);
    case kJointReactionForceY: return PhysicsJoint_Reaction(m_joint->GetReactionForce(stepRate).y);
    case kJointReactionTorque: return PhysicsJoint_Reaction(m_joint->GetReactionTorque(stepRate));
    case kJointMotorSpeed:
        return revolute ? revolute->GetMotorSpeed() : prismatic ? prismatic->GetMotorSpeed() : wheel ? wheel->GetMotorSpeed() : 0.0f;
    case kJointAngle: return revolute ? revolute->GetJointAngle() : weld ? weld->GetReferenceAngle() : 0.0f;
    case kJointMotorTorque:
        return revolute ? revolute->GetMotorTorque(stepRate) : wheel ? wheel->GetMotorTorque(stepRate) : 0.0f;
    case kJointMaxMotorTorque:
        return revolute ? revolute->GetMaxMotorTorque() : wheel ? wheel->GetMaxMotorTorque() : 0.0f;
    case kJointTranslation:
        return prismatic ? prismatic->GetJointTranslation() / scale : wheel ? wheel->GetJointTranslation() / scale : 0.0f;
    case kJointSpeed: return prismatic ? prismatic->GetJointSpeed() : wheel ? wheel->GetJointLinearSpeed() : 0.0f;
    case kJointMotorForce: return prismatic ? prismatic->GetMotorForce(stepRate) : 0.0f;
    case kJointMaxMotorForce: return prismatic ? prismatic->GetMaxMotorForce() : 0.0f;
    case kJointLength: return distance ? distance->GetLength() / scale : pulley ? pulley->GetLengthA() / scale : 0.0f;
    case kJointLengthB: return pulley ? pulley->GetLengthB() / scale : 0.0f;
    // Taken from the record, because the library joint cannot give these two back. They are what
    // SetSpring last stored.
    case kJointDampingRatio: return spring ? m_dampingRatio : 0.0f;
    case kJointFrequency: return spring ? m_frequency : 0.0f;
    case kJointLowerAngleLimit: return revolute ? Physics_Degrees(revolute->GetLowerLimit()) : 0.0f;
    case kJointUpperAngleLimit: return revolute ? Physics_Degrees(revolute->GetUpperLimit()) : 0.0f;
    case kJointLimitEnabled: return revolute ? (revolute->IsLimitEnabled() ? 1.0f : 0.0f) : 0.0f;
    case kJointMaxLength: return rope ? rope->GetMaxLength() / scale : 0.0f;
    case kJointMaxTorque: return friction ? friction->GetMaxTorque() : 0.0f;
    case kJointMaxForce: return friction ? friction->GetMaxForce() : 0.0f;
    default: return 0.0f;
    }
}

// Writes one property by its code. A code the joint's kind lacks, a code that can only be read
// (anchors, reactions, angle) and a value that fails its check all leave the joint as it was.
// Lengths are not scaled on the way in, unlike in GetValue.
void CPhysicsJoint::SetValue(int32_t code, float value) {
    // The number a code hands the library (the limit switch only compares it; springs and friction
    // maxima have checks of their own).
    const auto usable = [value](float handed) { return PhysicsCheck_Number("value", value, handed); };
    auto* revolute = m_kind == JointKind::Revolute ? static_cast<b2RevoluteJoint*>(m_joint) : nullptr;
    auto* prismatic = m_kind == JointKind::Prismatic ? static_cast<b2PrismaticJoint*>(m_joint) : nullptr;
    auto* distance = m_kind == JointKind::Distance ? static_cast<b2DistanceJoint*>(m_joint) : nullptr;
    auto* rope = m_kind == JointKind::Rope ? static_cast<b2DistanceJoint*>(m_joint) : nullptr;
    auto* friction = m_kind == JointKind::Friction ? static_cast<b2FrictionJoint*>(m_joint) : nullptr;
    auto* wheel = m_kind == JointKind::Wheel ? static_cast<b2WheelJoint*>(m_joint) : nullptr;
    // A weld counts by its kind alone, as no code below needs a typed pointer to it.
    const bool spring = distance != nullptr || wheel != nullptr || m_kind == JointKind::Weld;
    switch (code) {
    case kJointMotorSpeed:
        // The kind is tested first, so a joint without a motor returns before the number is
        // examined. Past this line exactly one of the three pointers is set, which the last else
        // relies on.
        if ((revolute == nullptr && prismatic == nullptr && wheel == nullptr) || !usable(value)) return;
        WakeBoth(m_joint);
        if (revolute) revolute->SetMotorSpeed(value);
        else if (prismatic) prismatic->SetMotorSpeed(value);
        else wheel->SetMotorSpeed(value);
        return;
    case kJointMaxMotorTorque:
        if ((revolute == nullptr && wheel == nullptr) || !usable(value)) return;
        if (revolute) revolute->SetMaxMotorTorque(value);
        else wheel->SetMaxMotorTorque(value);
        return;
    case kJointMaxMotorForce:
        if (prismatic && usable(value)) prismatic->SetMaxMotorForce(value);
        return;
    case kJointLength:
        if (distance == nullptr || !usable(value)) return;
        // The length is written in metres as given: a rigid joint holds at it, a spring rests there.
        WakeBoth(m_joint);
        // A frequency of 0 means a rigid joint, held by equal minimum and maximum lengths. The
        // library clamps the minimum to the present maximum, so the maximum is lifted first: going
        // from 2 to 5, a minimum of 5 would otherwise be cut to 2.
        if (m_frequency == 0.0f) {
            distance->SetMaxLength(FLT_MAX);
            distance->SetMinLength(value);
            distance->SetMaxLength(value);
        }
        distance->SetLength(value);
        return;
    case kJointDampingRatio:
        // Stiffness and damping come from frequency and ratio together, so the new ratio is tried
        // with the stored frequency before either is written. The frequency case below does the
        // same the other way round.
        if (spring && PhysicsJoint_SpringUsable(m_kind, m_frequency, value, m_joint->GetBodyA(), m_joint->GetBodyB()))
            SetSpring(m_frequency, value);
        return;
    case kJointFrequency:
        if (spring && PhysicsJoint_SpringUsable(m_kind, value, m_dampingRatio, m_joint->GetBodyA(), m_joint->GetBodyB()))
            SetSpring(value, m_dampingRatio);
        return;
    case kJointLowerAngleLimit:
    case kJointUpperAngleLimit: {
        // Scripts give degrees and the library takes radians, so 180 becomes about 3.14159, and
        // that converted number is the one checked.
        const float radians = Physics_Radians(value);
        if (revolute == nullptr || !usable(radians)) return;
        // The library takes both limits in one call and asserts that the lower is not above the
        // upper, so the limit not being set is read back and the pair is checked as a whole. To go
        // from 0..45 to 90..120 degrees, set the upper limit first, since 90..45 would be out of
        // order.
        const float lower = code == kJointLowerAngleLimit ? radians : revolute->GetLowerLimit();
        const float upper = code == kJointUpperAngleLimit ? radians : revolute->GetUpperLimit();
        if (PhysicsCheck_LimitOrder(lower, upper)) revolute->SetLimits(lower, upper);
        return;
    }
    case kJointLimitEnabled:
        // Anything above one half switches the limit on; 0, negatives and NaN switch it off.
        if (revolute) revolute->EnableLimit(value > 0.5f);
        return;
    case kJointMaxLength:
        // Metres as given; the rope stays slack below it. A sleeping pair would not feel it.
        if (rope && usable(value)) {
            WakeBoth(m_joint);
            rope->SetMaxLength(value);
            // Read back instead of using value, because the library raises a maximum that lies
            // below the joint's minimum length.
            rope->SetLength(rope->GetMaxLength());
        }
        return;
    case kJointMaxTorque:
        if (friction && PhysicsCheck_FrictionTorque(value)) friction->SetMaxTorque(value);
        return;
    case kJointMaxForce:
        if (friction && PhysicsCheck_FrictionForce(value)) friction->SetMaxForce(value);
        return;
    default:
        return;
    }
}

namespace {

// The library's stiffness and damping of a spring of that frequency and damping ratio: angular
// for a weld, linear for the others.
void SpringOf(JointKind kind, float frequency, float dampingRatio, const b2Body* a, const b2Body* b, float* stiffness,
              float* damping) {
    // Both results depend on the bodies' masses at the time of the call. Two bodies of 2 kg act as
    // 2 * 2 / (2 + 2) = 1 kg, so a linear spring of 1 Hz and ratio 0.5 gets a stiffness of about
    // 39.5 and a damping of about 6.28. A later change of mass is not followed until the spring is
    // set again.
    if (kind == JointKind::Weld) b2AngularStiffness(*stiffness, *damping, frequency, dampingRatio, a, b);
    else b2LinearStiffness(*stiffness, *damping, frequency, dampingRatio, a, b);
}

} // namespace

// Checks the two inputs, then what they turn into. The second step is needed because stiffness
// grows with the square of the frequency: 10000 Hz already makes about 3.9e9 for each kilogram, so
// an acceptable frequency can still give a number the library should not get. The trial results
// are dropped and the joint is not touched.
bool PhysicsJoint_SpringUsable(JointKind kind, float frequency, float dampingRatio, const b2Body* a, const b2Body* b) {
    if (!PhysicsCheck_Number("frequency", frequency, frequency, PhysicsRange::NotNegative,
                             "b2IsValid(def->frequencyHz) && def->frequencyHz >= 0.0f") ||
        !PhysicsCheck_Number("damping ratio", dampingRatio, dampingRatio, PhysicsRange::NotNegative,
                             "b2IsValid(def->dampingRatio) && def->dampingRatio >= 0.0f"))
        return false;
    float stiffness = 0.0f;
    float damping = 0.0f;
    SpringOf(kind, frequency, dampingRatio, a, b, &stiffness, &damping);
    return PhysicsCheck_Number("stiffness of that spring", frequency, stiffness) &&
           PhysicsCheck_Number("damping of that spring", dampingRatio, damping);
}

// Stores the pair and passes the derived stiffness and damping to the joint. It checks nothing
// itself, so callers run PhysicsJoint_SpringUsable first, as SetValue does.
void CPhysicsJoint::SetSpring(float frequency, float dampingRatio) {
    m_frequency = frequency;
    m_dampingRatio = dampingRatio;
    float stiffness = 0.0f;
    float damping = 0.0f;
    SpringOf(m_kind, frequency, dampingRatio, m_joint->GetBodyA(), m_joint->GetBodyB(), &stiffness, &damping);
    if (m_kind == JointKind::Weld) {
        static_cast<b2WeldJoint*>(m_joint)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(m_joint)->SetDamping(damping);
        return;
    }
    if (m_kind == JointKind::Wheel) {
        static_cast<b2WheelJoint*>(m_joint)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(m_joint)->SetDamping(damping);
        return;
    }
    // For the remaining kinds the two numbers are only remembered in the record.
    if (m_kind != JointKind::Distance) return;
    auto* distance = static_cast<b2DistanceJoint*>(m_joint);
    distance->SetStiffness(stiffness);
    distance->SetDamping(damping);
    const float length = distance->GetLength();
    // Lifted first so that the old maximum cannot cut the new minimum short. At frequency 0 a
    // joint of length 3 then gets 3 for both bounds and is rigid. At 2 Hz the bounds open from 0,
    // which the library raises to its linear slop, to FLT_MAX, and only the spring pulls towards
    // the length.
    distance->SetMaxLength(FLT_MAX);
    distance->SetMinLength(frequency == 0.0f ? length : 0.0f);
    distance->SetMaxLength(frequency == 0.0f ? length : FLT_MAX);
}
