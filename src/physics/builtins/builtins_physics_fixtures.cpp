/*
 * Lets scripts build fixture templates step by step: one built-in makes a template and returns its
 * id, and the setters find it again by that id and write material, damping, flags or a shape into
 * it. Material, damping and dimension values are stored only once their checks pass, so a refused
 * value leaves the earlier one in place. Dimensions and points arrive in pixels and are stored
 * multiplied by the current room's world scale, so those setters stop before touching the template
 * when no world exists.
 */
#include "physics/builtins/builtins_physics_fixtures.h"

#include <algorithm>

#include "physics/physics_checks.h"
#include "physics/physics_fixture.h"
#include "physics/physics_room_world.h"
#include "physics/physics_world.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"

namespace {

// The template the first argument names, or null after the report.
CPhysicsFixture* FixtureArgument(const RValue* args) {
    CPhysicsFixture* fixture = PhysicsFixture_Find(ArgGetInt32(args, 0));
    if (fixture == nullptr) ReportRuntimeError("The physics fixture does not exist");
    return fixture;
}

// The current room's world scale for lengths in pixels; false after the report when there is no
// world.
bool WorldScale(float* scale) {
    const CPhysicsWorld* world = PhysicsWorld_Current(false);
    // The output is left as it was on failure, so callers must test the answer before they
    // multiply by the scale.
    if (world == nullptr) return false;
    *scale = world->m_scale;
    return true;
}

} // namespace

BUILTIN(F_PhysicsFixtureCreate, 0) { RValue_SetReal(result, PhysicsFixture_Create()->m_id); }

// The id goes straight on without FixtureArgument, so an unknown id does not get that function's
// report here.
BUILTIN(F_PhysicsFixtureDelete, 1) { PhysicsFixture_Delete(ArgGetInt32(args, 0)); }

// Takes no on/off value: the flag is only raised here, and none of the other setters lowers it.
BUILTIN(F_PhysicsFixtureSetKinematic, 1) {
    if (CPhysicsFixture* fixture = FixtureArgument(args)) fixture->m_kinematic = true;
}

BUILTIN(F_PhysicsFixtureSetAwake, 2) {
    if (CPhysicsFixture* fixture = FixtureArgument(args)) fixture->m_awake = ArgGetBool(args, 1);
}

// The material is checked as it is set, as the bind checks it again (a template made from an
// object's physics settings is set by no built-in).
BUILTIN(F_PhysicsFixtureSetDensity, 2) {
    CPhysicsFixture* fixture = FixtureArgument(args);
    const float density = ArgGetFloat(args, 1);
    // The null test comes first, so an unknown id gives its own report and the density is not
    // checked on top of it.
    if (fixture != nullptr && PhysicsFixture_CheckDensity(density)) fixture->m_definition.density = density;
}

BUILTIN(F_PhysicsFixtureSetRestitution, 2) {
    CPhysicsFixture* fixture = FixtureArgument(args);
    const float restitution = ArgGetFloat(args, 1);
    // The check takes the number as the script gave it and as it will be used; restitution has no
    // unit to convert, so both are the same.
    if (fixture != nullptr && PhysicsCheck_Number("restitution", restitution, restitution))
        fixture->m_definition.restitution = restitution;
}

BUILTIN(F_PhysicsFixtureSetFriction, 2) {
    CPhysicsFixture* fixture = FixtureArgument(args);
    const float friction = ArgGetFloat(args, 1);
    // A negative friction that passes the check is stored as 0, so -0.5 becomes 0.
    if (fixture != nullptr && PhysicsCheck_Number("friction", friction, friction))
        fixture->m_definition.friction = std::max(0.0f, friction);
}

BUILTIN(F_PhysicsFixtureSetCollisionGroup, 2) {
    // Box2D reads the sign: fixtures sharing a positive group always collide, those sharing a
    // negative one never do, and 0 leaves it to the category and mask bits. The field is a signed
    // 16-bit number, so the argument has to lie from -32768 to 32767.
    if (CPhysicsFixture* fixture = FixtureArgument(args))
        fixture->m_definition.filter.groupIndex = static_cast<int16_t>(ArgGetInt32(args, 1));
}

BUILTIN(F_PhysicsFixtureSetSensor, 2) {
    if (CPhysicsFixture* fixture = FixtureArgument(args)) fixture->m_definition.isSensor = ArgGetBool(args, 1);
}

BUILTIN(F_PhysicsFixtureSetLinearDamping, 2) {
    CPhysicsFixture* fixture = FixtureArgument(args);
    const float damping = ArgGetFloat(args, 1);
    if (fixture != nullptr && PhysicsFixture_CheckDamping(damping, false)) fixture->m_linearDamping = damping;
}

BUILTIN(F_PhysicsFixtureSetAngularDamping, 2) {
    CPhysicsFixture* fixture = FixtureArgument(args);
    const float damping = ArgGetFloat(args, 1);
    if (fixture != nullptr && PhysicsFixture_CheckDamping(damping, true)) fixture->m_angularDamping = damping;
}

BUILTIN(F_PhysicsFixtureSetCircleShape, 2) {
    CPhysicsFixture* fixture = FixtureArgument(args);
    float scale = 0.0f;
    if (fixture == nullptr || !WorldScale(&scale)) return;
    const float radius = ArgGetFloat(args, 1);
    if (PhysicsCheck_Number("radius", radius, radius * scale)) fixture->SetCircleShape(radius * scale);
}

BUILTIN(F_PhysicsFixtureSetBoxShape, 3) {
    CPhysicsFixture* fixture = FixtureArgument(args);
    float scale = 0.0f;
    if (fixture == nullptr || !WorldScale(&scale)) return;
    const float halfWidth = ArgGetFloat(args, 1);
    const float halfHeight = ArgGetFloat(args, 2);
    // These are half extents: 16 and 8 pixels at a scale of 0.1 are stored as 1.6 and 0.8, a box
    // 3.2 by 1.6 metres.
    if (PhysicsCheck_Vector("half width and height", halfWidth, halfHeight, scale * b2Vec2(halfWidth, halfHeight)))
        fixture->SetBoxShape(halfWidth * scale, halfHeight * scale);
}

BUILTIN(F_PhysicsFixtureSetEdgeShape, 5) {
    CPhysicsFixture* fixture = FixtureArgument(args);
    float scale = 0.0f;
    if (fixture == nullptr || !WorldScale(&scale)) return;
    const b2Vec2 first(ArgGetFloat(args, 1), ArgGetFloat(args, 2));
    const b2Vec2 second(ArgGetFloat(args, 3), ArgGetFloat(args, 4));
    // Both ends must pass before either is stored, so a bad second point cannot leave a
    // half-changed edge.
    if (PhysicsCheck_Vector("first point", first.x, first.y, scale * first) &&
        PhysicsCheck_Vector("second point", second.x, second.y, scale * second))
        fixture->SetEdgeShape(first.x * scale, first.y * scale, second.x * scale, second.y * scale);
}

BUILTIN(F_PhysicsFixtureSetPolygonShape, 1) {
    if (CPhysicsFixture* fixture = FixtureArgument(args)) fixture->SetPolygonShape();
}

BUILTIN(F_PhysicsFixtureSetChainShape, 2) {
    if (CPhysicsFixture* fixture = FixtureArgument(args)) fixture->SetChainShape(ArgGetBool(args, 1));
}

BUILTIN(F_PhysicsFixtureAddPoint, 3) {
    CPhysicsFixture* fixture = FixtureArgument(args);
    float scale = 0.0f;
    if (fixture == nullptr || !WorldScale(&scale)) return;
    const b2Vec2 point(ArgGetFloat(args, 1), ArgGetFloat(args, 2));
    if (!PhysicsCheck_Vector("point", point.x, point.y, scale * point)) return;
    // The template itself decides whether the point fits, and each refusal gets this one text
    // whatever its cause.
    if (!fixture->AddPoint(point.x * scale, point.y * scale))
        ReportRuntimeError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}
