#include "physics/physics_hooks.h"

#include <box2d/b2_body.h>

#include "objects/objects_hooks.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"

namespace {

CPhysicsWorld* MakeWorld(float scale, int32_t updateSpeed, float gravityX, float gravityY) {
    if (!CPhysicsWorld::ScaleUsable(scale)) return nullptr;
    auto* world = new CPhysicsWorld(scale, updateSpeed);
    world->SetGravity(gravityX, gravityY);
    return world;
}

CPhysicsWorld* CloneWorld(const CPhysicsWorld* source) { return CPhysicsWorld::Clone(source); }

void DestroyWorld(CPhysicsWorld* world) { delete world; }

void ForgetInstance(CInstance* instance) {
    CPhysicsObject* object = PhysicsObject_Of(instance);
    if (object == nullptr) return;
    if (b2Body* body = object->m_body) {
        // Inside a step the library cannot let a body go; it then stays without its instance.
        if (!body->GetWorld()->IsLocked()) object->Destroy(body->GetWorld());
        else body->GetUserData().pointer = 0;
    }
    PhysicsObject_Forget(instance);
}

constexpr PhysicsWorldOperations kWorlds = {MakeWorld, CloneWorld, DestroyWorld, ForgetInstance};

} // namespace

void Physics_InstallHooks() { ObjectsHooks_SetPhysicsWorlds(&kWorlds); }
