#pragma once

#include <cstdint>

#include "objects/instances/instance.h"

class b2Body;
class b2World;

// What an instance keeps beside its library body: the body, where the instance stands relative to
// the body's origin, and the body's position before the last step. The body's user data points
// back at the instance; the instance points at this record through its physics-object pointer.
// Binds, fixtures and collision categories build on it.
class CPhysicsObject {
public:
    explicit CPhysicsObject(b2Body* body);

    // Moves the body to (x, y) metres at its present angle and wakes it.
    void SetPosition(float x, float y);
    // The body leaves its world (with its fixtures and the library joints on it). The caller frees
    // the record and clears the instance's pointer.
    void Destroy(b2World* world);

    b2Body* m_body;
    float m_offsetX = 0.0f; // pixels, before rotation by the body's angle
    float m_offsetY = 0.0f;
    float m_previousX = 0.0f; // metres
    float m_previousY = 0.0f;
    int32_t m_categorySlot = -1;
    int32_t m_nextFixtureId = 0;
};

// The physics object of an instance, null when it has none.
inline CPhysicsObject* PhysicsObject_Of(const CInstance* instance) {
    return static_cast<CPhysicsObject*>(instance->m_physicsObject);
}

// The instance a body belongs to, null for a body of no instance.
CInstance* PhysicsBody_Instance(b2Body* body);

// Frees the instance's physics object and clears its pointer; its body is left alone (a world
// going away takes every body with it).
void PhysicsObject_Forget(CInstance* instance);
