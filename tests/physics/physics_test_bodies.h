#pragma once

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include "objects/instances/instance.h"
#include "physics/physics_object.h"

// Bodies made straight in a library world, as binds will make them: a box of half extents
// (0.5, 0.5) m and density 1 (dynamic) or 0 (static and kinematic), its user data the instance
// (none when null), which then gets a physics object for it. Its filter words touch everything.
inline b2Body* AddTestBody(b2World* world, b2BodyType type, float x, float y, float angle = 0.0f,
                           CInstance* instance = nullptr) {
    b2BodyDef definition;
    definition.type = type;
    definition.position.Set(x, y);
    definition.angle = angle;
    definition.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    b2Body* body = world->CreateBody(&definition);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2Fixture* fixture = body->CreateFixture(&box, type == b2_dynamicBody ? 1.0f : 0.0f);
    // Every category and every mask bit: touches everything, as the library's own filter would.
    fixture->GetUserData().pointer = ~uintptr_t{0};
    if (instance != nullptr) instance->m_physicsObject = new CPhysicsObject(body);
    return body;
}
