/*
 * Binds a fixture template to the live instances a target names, and removes such a bind again by
 * its id. The two bind routines differ just in the offset they hand to the shared helper. The
 * result is set to -1 before anything can fail, so an early return, or a target without a live
 * instance, leaves -1 for the script.
 */
#include "physics/builtins_physics_bodies.h"

#include "objects/instances/instance.h"
#include "objects/instances/instance_iterator.h"
#include "physics/physics_fixture.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"

namespace {

// The current room's world, or null after the binds' report.
CPhysicsWorld* BindWorld() {
    CPhysicsWorld* world = CurrentRoom != nullptr ? CurrentRoom->m_physicsWorld : nullptr;
    if (world == nullptr) ReportRuntimeError("Cannot bind a fixture if no physics world exists for the current room");
    return world;
}

CInstance* LiveInstance(CVObjectBase* object) {
    CInstance* instance = Instance_From(object);
    return instance != nullptr && Instance_IsLive(instance) ? instance : nullptr;
}

// Binds to every live instance of the target; self stands for other too.
void BindToTarget(RValue* result, CVObjectBase* self, RValue* args, float offsetX, float offsetY) {
    RValue_SetReal(result, -1);
    CPhysicsFixture* fixture = PhysicsFixture_Find(ArgGetInt32(args, 0));
    // The fixture is looked up before the world, so when both are absent only the missing fixture
    // is reported.
    if (fixture == nullptr) return ReportRuntimeError("The physics fixture does not exist");
    CPhysicsWorld* world = BindWorld();
    if (world == nullptr) return;
    CInstanceIterator it;
    it.Init(ArgGetInt32(args, 1), self, self, false);
    for (CVObjectBase* o = it.Current(); o != nullptr; it.Next(), o = it.Current())
        if (CInstance* instance = LiveInstance(o))
            RValue_SetReal(result, world->BindFixture(fixture, instance, offsetX, offsetY, false));
}

} // namespace

BUILTIN(F_PhysicsFixtureBind, 2) { BindToTarget(result, self, args, 0.0f, 0.0f); }

BUILTIN(F_PhysicsFixtureBindExt, 4) { BindToTarget(result, self, args, ArgGetFloat(args, 2), ArgGetFloat(args, 3)); }

BUILTIN(F_PhysicsRemoveFixture, 2) {
    RValue_SetReal(result, -1);
    // The world is only tested for here; the removal itself goes through each instance's own
    // physics object.
    if (BindWorld() == nullptr) return;
    const int32_t id = ArgGetInt32(args, 1);
    CInstanceIterator it;
    it.Init(ArgGetInt32(args, 0), self, other, false);
    for (CVObjectBase* o = it.Current(); o != nullptr; it.Next(), o = it.Current()) {
        CInstance* instance = LiveInstance(o);
        CPhysicsObject* object = instance != nullptr ? PhysicsObject_Of(instance) : nullptr;
        // Instances without a physics object leave the result alone, and among the others the last
        // one decides: a removal that succeeds on the first and fails on the second answers 0.
        if (object != nullptr) RValue_SetReal(result, object->RemoveFixture(id) ? 1 : 0);
    }
}
