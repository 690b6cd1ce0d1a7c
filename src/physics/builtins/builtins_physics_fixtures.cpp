#include "physics/builtins/builtins_physics_fixtures.h"

#include <algorithm>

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
    if (world == nullptr) return false;
    *scale = world->m_scale;
    return true;
}

} // namespace

BUILTIN(F_PhysicsFixtureCreate, 0) { RValue_SetReal(result, PhysicsFixture_Create()->m_id); }

BUILTIN(F_PhysicsFixtureDelete, 1) { PhysicsFixture_Delete(ArgGetInt32(args, 0)); }

BUILTIN(F_PhysicsFixtureSetKinematic, 1) {
    if (CPhysicsFixture* fixture = FixtureArgument(args)) fixture->m_kinematic = true;
}

BUILTIN(F_PhysicsFixtureSetAwake, 2) {
    if (CPhysicsFixture* fixture = FixtureArgument(args)) fixture->m_awake = ArgGetBool(args, 1);
}

BUILTIN(F_PhysicsFixtureSetDensity, 2) {
    if (CPhysicsFixture* fixture = FixtureArgument(args)) fixture->m_definition.density = ArgGetFloat(args, 1);
}

BUILTIN(F_PhysicsFixtureSetRestitution, 2) {
    if (CPhysicsFixture* fixture = FixtureArgument(args)) fixture->m_definition.restitution = ArgGetFloat(args, 1);
}

BUILTIN(F_PhysicsFixtureSetFriction, 2) {
    if (CPhysicsFixture* fixture = FixtureArgument(args))
        fixture->m_definition.friction = std::max(0.0f, ArgGetFloat(args, 1));
}

BUILTIN(F_PhysicsFixtureSetCollisionGroup, 2) {
    if (CPhysicsFixture* fixture = FixtureArgument(args))
        fixture->m_definition.filter.groupIndex = static_cast<int16_t>(ArgGetInt32(args, 1));
}

BUILTIN(F_PhysicsFixtureSetSensor, 2) {
    if (CPhysicsFixture* fixture = FixtureArgument(args)) fixture->m_definition.isSensor = ArgGetBool(args, 1);
}

BUILTIN(F_PhysicsFixtureSetLinearDamping, 2) {
    if (CPhysicsFixture* fixture = FixtureArgument(args)) fixture->m_linearDamping = ArgGetFloat(args, 1);
}

BUILTIN(F_PhysicsFixtureSetAngularDamping, 2) {
    if (CPhysicsFixture* fixture = FixtureArgument(args)) fixture->m_angularDamping = ArgGetFloat(args, 1);
}

BUILTIN(F_PhysicsFixtureSetCircleShape, 2) {
    CPhysicsFixture* fixture = FixtureArgument(args);
    float scale = 0.0f;
    if (fixture != nullptr && WorldScale(&scale)) fixture->SetCircleShape(ArgGetFloat(args, 1) * scale);
}

BUILTIN(F_PhysicsFixtureSetBoxShape, 3) {
    CPhysicsFixture* fixture = FixtureArgument(args);
    float scale = 0.0f;
    if (fixture != nullptr && WorldScale(&scale))
        fixture->SetBoxShape(ArgGetFloat(args, 1) * scale, ArgGetFloat(args, 2) * scale);
}

BUILTIN(F_PhysicsFixtureSetEdgeShape, 5) {
    CPhysicsFixture* fixture = FixtureArgument(args);
    float scale = 0.0f;
    if (fixture != nullptr && WorldScale(&scale))
        fixture->SetEdgeShape(ArgGetFloat(args, 1) * scale, ArgGetFloat(args, 2) * scale, ArgGetFloat(args, 3) * scale,
                              ArgGetFloat(args, 4) * scale);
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
    if (!fixture->AddPoint(ArgGetFloat(args, 1) * scale, ArgGetFloat(args, 2) * scale))
        ReportRuntimeError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}
