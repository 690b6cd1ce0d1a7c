/*
 * Lets scripts bind fixtures to instances, push bodies, change their mass and materials, and test
 * overlaps. Most routines work on the calling instance: SelfBody or SelfBodyInWorld finds its body
 * and reports when there is none, and the routine then stops. Positions arrive in pixels and are
 * multiplied by the world's scale before they reach Box2D. Values are put through the PhysicsCheck
 * functions before forces, impulses, mass data or overlap tests use them.
 */
#include "physics/builtins/builtins_physics_bodies.h"

#include <box2d/b2_body.h>

#include "objects/instances/instance.h"
#include "objects/instances/instance_iterator.h"
#include "physics/physics_checks.h"
#include "physics/physics_fixture.h"
#include "physics/physics_object.h"
#include "physics/physics_room_world.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"

namespace {

// The current room's world, or null after the binds' report.
CPhysicsWorld* BindWorld() {
    CPhysicsWorld* world = PhysicsWorld_OfCurrentRoom();
    if (world == nullptr) ReportRuntimeError("Cannot bind a fixture if no physics world exists for the current room");
    return world;
}

// Binds to every live instance of the target; self stands for other too.
void BindToTarget(RValue* result, CVObjectBase* self, RValue* args, float offsetX, float offsetY) {
    // Set first, so the early returns and a target without live instances all answer -1.
    RValue_SetReal(result, -1);
    CPhysicsFixture* fixture = PhysicsFixture_Find(ArgGetInt32(args, 0));
    if (fixture == nullptr) return ReportRuntimeError("The physics fixture does not exist");
    CPhysicsWorld* world = BindWorld();
    if (world == nullptr) return;
    CInstanceIterator it;
    it.Init(ArgGetInt32(args, 1), self, self, false);
    // Each bind overwrites the result, so with several instances the script receives the value for
    // the last one bound.
    for (CVObjectBase* o = it.Current(); o != nullptr; it.Next(), o = it.Current())
        if (CInstance* instance = Instance_LiveFrom(o))
            RValue_SetReal(result, world->BindFixture(fixture, instance, offsetX, offsetY, false));
}

// Self's physics object, or null after the report.
CPhysicsObject* SelfBody(CVObjectBase* self) {
    CInstance* instance = Instance_From(self);
    CPhysicsObject* object = instance != nullptr ? PhysicsObject_Of(instance) : nullptr;
    // An instance can have a physics object whose body is absent, and the callers use m_body
    // without a test of their own.
    if (object == nullptr || object->m_body == nullptr) {
        ReportRuntimeError("The instance does not have an associated physics representation");
        return nullptr;
    }
    return object;
}

// Self's physics object and the current room's world, or false after the report.
bool SelfBodyInWorld(CVObjectBase* self, CPhysicsObject** object, CPhysicsWorld** world) {
    *object = SelfBody(self);
    // The body is checked before the world, so a caller lacking both gets one report, the one
    // about the instance.
    if (*object == nullptr) return false;
    *world = PhysicsWorld_OfCurrentRoom();
    if (*world == nullptr) ReportRuntimeError("The current room does not have a physics world representation");
    return *world != nullptr;
}

// A force or impulse at a point in pixels, in world axes or (local) the body's own.
template <void (CPhysicsObject::*Apply)(float, float, float, float)>
void ApplyAt(CVObjectBase* self, RValue* args, bool local, const char* what) {
    CPhysicsObject* object = nullptr;
    CPhysicsWorld* world = nullptr;
    if (!SelfBodyInWorld(self, &object, &world)) return;
    // The pixel values are kept beside the scaled point because the check below takes both forms.
    const b2Vec2 given(ArgGetFloat(args, 0), ArgGetFloat(args, 1));
    b2Vec2 point = world->m_scale * given;
    // The force or impulse is not scaled; the pixel conversion applies to the point alone.
    b2Vec2 vector(ArgGetFloat(args, 2), ArgGetFloat(args, 3));
    if (!PhysicsCheck_Vector("point", given.x, given.y, point) || !PhysicsCheck_Vector(what, vector.x, vector.y, vector))
        return;
    if (local) {
        // A point is turned and shifted with the body, while a vector is only turned. For a body
        // at (2, 3) rotated by 90 degrees, local point (1, 0) becomes (2, 4) and local vector (1,
        // 0) becomes (0, 1).
        point = object->m_body->GetWorldPoint(point);
        vector = object->m_body->GetWorldVector(vector);
    }
    // The extra test is for impulses; forces skip it. It comes after the local conversion because
    // it needs the world-axis values that will be applied, and the 0 says that no separate angular
    // impulse is involved.
    if (Apply == &CPhysicsObject::ApplyImpulse && !object->ImpulseUsable(point, vector, 0.0f)) return;
    (object->*Apply)(point.x, point.y, vector.x, vector.y);
}

void GetMaterial(RValue* result, CVObjectBase* self, RValue* args, CPhysicsObject::Material material) {
    // Stays -1 when self has no body, after SelfBody has reported it.
    RValue_SetReal(result, -1);
    if (CPhysicsObject* object = SelfBody(self)) RValue_SetReal(result, object->GetMaterial(ArgGetInt32(args, 0), material));
}

void SetMaterial(RValue* result, CVObjectBase* self, RValue* args, CPhysicsObject::Material material) {
    // The result is written just when the change was accepted; otherwise it keeps what it held on
    // entry.
    if (CPhysicsObject* object = SelfBody(self))
        if (object->SetMaterial(ArgGetInt32(args, 0), material, ArgGetFloat(args, 1))) RValue_SetReal(result, 0);
}

} // namespace

BUILTIN(F_PhysicsFixtureBind, 2) { BindToTarget(result, self, args, 0.0f, 0.0f); }

// The offsets go to BindFixture as the script gave them, without scaling here.
BUILTIN(F_PhysicsFixtureBindExt, 4) { BindToTarget(result, self, args, ArgGetFloat(args, 2), ArgGetFloat(args, 3)); }

BUILTIN(F_PhysicsRemoveFixture, 2) {
    RValue_SetReal(result, -1);
    // Called for its check and its report; the world itself is not needed for a removal.
    if (BindWorld() == nullptr) return;
    const int32_t id = ArgGetInt32(args, 1);
    CInstanceIterator it;
    // The target is the first argument and the fixture id the second, the reverse of the bind
    // routines. Unlike there, the script's own other is passed on, so the two do not resolve it
    // alike.
    it.Init(ArgGetInt32(args, 0), self, other, false);
    for (CVObjectBase* o = it.Current(); o != nullptr; it.Next(), o = it.Current()) {
        CInstance* instance = Instance_LiveFrom(o);
        CPhysicsObject* object = instance != nullptr ? PhysicsObject_Of(instance) : nullptr;
        // Instances without a physics object leave the result alone. It ends as 1 or 0 for the
        // last one that had an object, or -1 when none did.
        if (object != nullptr) RValue_SetReal(result, object->RemoveFixture(id) ? 1 : 0);
    }
}

BUILTIN(F_PhysicsApplyForce, 4) { ApplyAt<&CPhysicsObject::ApplyForce>(self, args, false, "force"); }

BUILTIN(F_PhysicsApplyImpulse, 4) { ApplyAt<&CPhysicsObject::ApplyImpulse>(self, args, false, "impulse"); }

BUILTIN(F_PhysicsApplyLocalForce, 4) { ApplyAt<&CPhysicsObject::ApplyForce>(self, args, true, "force"); }

BUILTIN(F_PhysicsApplyLocalImpulse, 4) { ApplyAt<&CPhysicsObject::ApplyImpulse>(self, args, true, "impulse"); }

BUILTIN(F_PhysicsApplyTorque, 1) {
    CPhysicsObject* object = SelfBody(self);
    const float torque = ArgGetFloat(args, 0);
    // The null test comes first, so without a body the number is not checked and a single report
    // is made.
    if (object != nullptr && PhysicsCheck_Number("torque", torque, torque)) object->ApplyTorque(torque);
}

BUILTIN(F_PhysicsApplyAngularImpulse, 1) {
    CPhysicsObject* object = nullptr;
    CPhysicsWorld* world = nullptr;
    if (!SelfBodyInWorld(self, &object, &world)) return;
    const float impulse = ArgGetFloat(args, 0);
    // A pure turn is tested as a zero linear impulse at the centre of mass, where it adds no
    // turning of its own, so the test judges the angular part alone.
    if (PhysicsCheck_Number("angular impulse", impulse, impulse) &&
        object->ImpulseUsable(object->m_body->GetWorldCenter(), b2Vec2(0.0f, 0.0f), impulse))
        object->ApplyAngularImpulse(impulse);
}

BUILTIN(F_PhysicsMassProperties, 4) {
    CPhysicsObject* object = nullptr;
    CPhysicsWorld* world = nullptr;
    if (!SelfBodyInWorld(self, &object, &world)) return;
    b2MassData mass;
    mass.mass = ArgGetFloat(args, 0);
    // The centre alone is scaled: at a scale of 0.1, a centre 20 pixels along x becomes 2 world
    // units. Mass and inertia are taken as given.
    mass.center.Set(ArgGetFloat(args, 1) * world->m_scale, ArgGetFloat(args, 2) * world->m_scale);
    mass.I = ArgGetFloat(args, 3);
    // Takes the pixel values with the scaled centre, and a refused centre leaves the body's mass
    // as it was.
    if (!PhysicsCheck_Vector("centre of mass", ArgGetFloat(args, 1), ArgGetFloat(args, 2), mass.center)) return;
    // The library moves the inertia to the centre of mass and aborts when none is left there.
    const b2Body* body = object->m_body;
    // The flag is true just for a dynamic body that may rotate, the case in which Box2D uses the
    // inertia.
    if (PhysicsCheck_MassData(mass, body->GetType() == b2_dynamicBody && !body->IsFixedRotation()))
        object->m_body->SetMassData(&mass);
}

BUILTIN(F_PhysicsTestOverlap, 4) {
    RValue_SetReal(result, 0);
    CPhysicsObject* object = nullptr;
    CPhysicsWorld* world = nullptr;
    if (!SelfBodyInWorld(self, &object, &world)) return;
    // Cannot be null here, since SelfBodyInWorld has already found a body through the same lookup.
    const CInstance* instance = Instance_From(self);
    const float x = ArgGetFloat(args, 0) * world->m_scale;
    const float y = ArgGetFloat(args, 1) * world->m_scale;
    const float angle = Physics_Radians(ArgGetFloat(args, 2));
    if (!PhysicsCheck_Vector("position", ArgGetFloat(args, 0), ArgGetFloat(args, 1), b2Vec2(x, y)) ||
        !PhysicsCheck_Number("angle", ArgGetFloat(args, 2), angle))
        return;
    int32_t target = ArgGetInt32(args, 3);
    // A target of -1 is replaced by the calling instance's own id, so the loop below tests it
    // against itself.
    if (target == -1) target = instance->i_id;
    CInstanceIterator it;
    it.Init(target, self, other, false);
    for (CVObjectBase* o = it.Current(); o != nullptr; it.Next(), o = it.Current()) {
        const CInstance* candidate = Instance_LiveFrom(o);
        // The first overlap settles the answer, so the remaining candidates are not visited.
        if (candidate != nullptr && CPhysicsWorld::TestOverlap(instance, candidate, x, y, angle))
            return RValue_SetReal(result, 1);
    }
}

BUILTIN(F_PhysicsGetFriction, 1) { GetMaterial(result, self, args, CPhysicsObject::Material::Friction); }

BUILTIN(F_PhysicsGetDensity, 1) { GetMaterial(result, self, args, CPhysicsObject::Material::Density); }

BUILTIN(F_PhysicsGetRestitution, 1) { GetMaterial(result, self, args, CPhysicsObject::Material::Restitution); }

BUILTIN(F_PhysicsSetFriction, 2) { SetMaterial(result, self, args, CPhysicsObject::Material::Friction); }

BUILTIN(F_PhysicsSetDensity, 2) { SetMaterial(result, self, args, CPhysicsObject::Material::Density); }

BUILTIN(F_PhysicsSetRestitution, 2) { SetMaterial(result, self, args, CPhysicsObject::Material::Restitution); }

BUILTIN(F_PhysicsDrawDebug, 0) {
    // Drawing is silent: a missing world, physics object or body simply draws nothing, where the
    // other routines report it.
    CPhysicsWorld* world = PhysicsWorld_Current(false);
    if (world == nullptr) return;
    const CInstance* instance = Instance_From(self);
    const CPhysicsObject* object = instance != nullptr ? PhysicsObject_Of(instance) : nullptr;
    // Passes the inverse scale, which leads from world units back to pixels: a scale of 0.1 gives
    // 10 pixels per unit.
    if (object != nullptr && object->m_body != nullptr) object->DrawDebug(1.0f / world->m_scale);
}
