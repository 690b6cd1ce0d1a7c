#include "physics/physics_hooks.h"

#include "objects/objects_hooks.h"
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

constexpr PhysicsWorldOperations kWorlds = {MakeWorld, CloneWorld, DestroyWorld};

} // namespace

void Physics_InstallHooks() { ObjectsHooks_SetPhysicsWorlds(&kWorlds); }
