#include "physics/physics_object.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include "physics/physics_checks.h"

CPhysicsObject::CPhysicsObject(b2Body* body) : m_body(body) {
    const b2Vec2 position = body->GetPosition();
    m_previousX = position.x;
    m_previousY = position.y;
}

void CPhysicsObject::SetPosition(float x, float y) {
    if (!PhysicsCheck_Unlocked(m_body->GetWorld())) return;
    m_body->SetTransform(b2Vec2(x, y), m_body->GetAngle());
    m_body->SetAwake(true);
}

void CPhysicsObject::Destroy(b2World* world) {
    if (m_body == nullptr || world == nullptr || m_body->GetWorld() != world) return;
    if (!PhysicsCheck_Unlocked(world) || !PhysicsCheck_HasBodies(world)) return;
    world->DestroyBody(m_body);
    m_body = nullptr;
}

CInstance* PhysicsBody_Instance(b2Body* body) {
    return reinterpret_cast<CInstance*>(body->GetUserData().pointer);
}

void PhysicsObject_Forget(CInstance* instance) {
    delete PhysicsObject_Of(instance);
    instance->m_physicsObject = nullptr;
}
