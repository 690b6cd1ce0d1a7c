#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>

#include "foundation/profiler.h"
#include "objects/collision/collision_tree.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_types.h"
#include "objects/instances/instance.h"
#include "physics/physics_checks.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "rooms/room.h"

namespace {

// Path followers move as without physics; a static or kinematic body follows its instance there.
void AdvancePathFollowers(float scale) {
    if (Room_Current() == nullptr) return;
    CInstance* next = nullptr;
    for (CInstance* instance = Room_Current()->m_active.first; instance != nullptr; instance = next) {
        next = instance->m_roomNext;
        if (instance->m_path == nullptr) continue;
        if (instance->AdvancePath()) PerformInstanceEvent(instance, instance, EVENT_OTHER, OTHER_END_OF_PATH);
        CPhysicsObject* object = PhysicsObject_Of(instance);
        if (object != nullptr && object->m_body != nullptr && object->m_body->GetType() != b2_dynamicBody)
            object->SetPosition(instance->i_x * scale, instance->i_y * scale);
    }
}

// A destroyed instance's body leaves the world before it takes part in another contact, and its
// physics object goes with it; every other body notes where it stood.
void ForgetDestroyedAndKeepPrevious(b2World* world) {
    b2Body* next = nullptr;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = next) {
        next = body->GetNext();
        CInstance* instance = PhysicsBody_Instance(body);
        if (instance == nullptr) continue;
        CPhysicsObject* object = PhysicsObject_Of(instance);
        if ((instance->m_instanceFlags & INSTANCE_DESTROYED) != 0) {
            if (object == nullptr) continue;
            if (!PhysicsCheck_Unlocked(world) || !PhysicsCheck_HasBodies(world)) return;
            PhysicsJoint_DestroyGearsOfBody(world, body);
            world->DestroyBody(body);
            if (object->m_body == body) PhysicsObject_Forget(instance);
            continue;
        }
        if (object == nullptr) continue;
        const b2Vec2 position = body->GetPosition();
        object->m_previousX = position.x;
        object->m_previousY = position.y;
    }
}

// Whole steps of 1 / update speed seconds, and the part of one that is left; the particles are
// solved after each with the same length. A speed that came from a room (not from the built-in,
// which refuses it) runs at the most a frame can.
void SubSteps(b2World* world, ParticleSystem* particles, int32_t updateSpeed, int32_t frameRate, int32_t iterations) {
    updateSpeed = std::min(updateSpeed, CPhysicsWorld::kMostUpdateSpeed);
    iterations = std::min(iterations, CPhysicsWorld::kMostIterations);
    float n = static_cast<float>(updateSpeed) / static_cast<float>(frameRate);
    const float full = 1.0f / static_cast<float>(updateSpeed);
    while (n > 0.0f) {
        const float length = n > 1.0f ? full : n * full;
        particles->BeforeStep();
        world->Step(length, iterations, iterations);
        particles->Solve(length);
        n -= 1.0f;
    }
}

// The body leads: the instance takes its position (plus the offset turned with the body) and
// its angle, and is filed again in the collision tree.
void CopyBack(b2World* world, float scale) {
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = PhysicsBody_Instance(body);
        if (instance == nullptr) continue;
        const CPhysicsObject* object = PhysicsObject_Of(instance);
        const float angle = body->GetAngle();
        float ox = object != nullptr ? object->m_offsetX : 0.0f;
        float oy = object != nullptr ? object->m_offsetY : 0.0f;
        if (ox != 0.0f || oy != 0.0f) {
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            const float rx = ox * c - oy * s;
            oy = ox * s + oy * c;
            ox = rx;
        }
        const b2Vec2 position = body->GetPosition();
        instance->i_x = position.x / scale + ox;
        instance->i_y = position.y / scale + oy;
        instance->SetImageAngle(Physics_Degrees(-angle));
        instance->m_instanceFlags |= INSTANCE_BBOX_DIRTY;
        CollisionTree_MarkDirty(instance);
    }
}

} // namespace

void CPhysicsWorld::Step(int32_t frameRate, bool pathsActive) {
    KESTLE_PROFILE_SCOPE(PROFILE_PHYSICS_WORLD_UPDATE);
    if (StepBodies(frameRate, pathsActive)) DispatchCollisions();
}

bool CPhysicsWorld::StepBodies(int32_t frameRate, bool pathsActive) {
    if (frameRate <= 0) return false;
    if (pathsActive) AdvancePathFollowers(m_scale);
    if (m_paused) return false;
    // Records left by a pass that an exception ended would name fixtures that may be gone since.
    m_contacts.Clear();
    ForgetDestroyedAndKeepPrevious(m_world);
    SubSteps(m_world, &m_particles.m_system, m_updateSpeed, frameRate, m_iterations);
    m_world->ClearForces();
    CopyBack(m_world, m_scale);
    return true;
}
