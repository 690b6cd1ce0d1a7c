#pragma once

#include <box2d/b2_math.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "objects/instances/instance.h"

class b2Body;
class b2Fixture;
class b2World;

// What an instance keeps beside its library body: the body, where the instance stands relative to
// the body's origin, and the body's position before the last step. The body's user data points
// back at the instance; the instance points at this record through its physics-object pointer.
// Every bind adds one entry to the fixture map: one library fixture, or the run of edges a chain
// template binds as (the library's chain edges are one-sided; a run of two-sided edges collides
// from both sides, as a chain does in a game).
class CPhysicsObject {
public:
    explicit CPhysicsObject(b2Body* body);

    // Moves the body to (x, y) metres at its present angle and wakes it.
    void SetPosition(float x, float y);
    // Turns the body to that many degrees (no sign change: +90 shows as image_angle -90), wakes it.
    void SetRotation(float degrees);
    // Metres per second. A static body given a speed becomes kinematic; a body still static after
    // that keeps its speed 0. The body is woken either way.
    void SetLinearVelocity(float vx, float vy);
    // Degrees per second; a static body is not converted and keeps 0.
    void SetAngularVelocity(float degreesPerSecond);
    // Forces and impulses move dynamic bodies only (others ignore them) and wake them; points are
    // world metres.
    void ApplyForce(float x, float y, float forceX, float forceY);
    void ApplyImpulse(float x, float y, float impulseX, float impulseY);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);

    // Whether an impulse at a point (world metres), and an angular one, leave a dynamic body with
    // velocities the library can step (finite, within kPhysicsLargest); false after the report.
    bool ImpulseUsable(b2Vec2 point, b2Vec2 impulse, float angularImpulse) const;

    // A material value of a bind's fixtures (the first of a run), 0 for an id not bound. Setting
    // the density recomputes the body's mass at once; friction and restitution count for
    // contacts made after. A value the library cannot take (a density or friction below 0, any
    // number not finite or past kPhysicsLargest, a density that leaves the body a mass the
    // library refuses) is refused with a runtime error: false, nothing changed.
    enum class Material { Density, Friction, Restitution };
    float GetMaterial(int32_t id, Material material) const;
    bool SetMaterial(int32_t id, Material material, float value);
    // Fixed rotation on or off; the library sums the body's mass again, which is checked first.
    bool SetFixedRotation(bool fixed);
    // Enables or disables the body. A gear coupling a joint of a body that leaves the simulation
    // would read the solver's arrays at the place the body no longer has: such gears go first,
    // with their records, as when the body is destroyed.
    void SetEnabled(bool enabled);

    // The body leaves its world (with its fixtures and the library joints on it) and the fixture
    // map empties. The caller frees the record and clears the instance's pointer.
    void Destroy(b2World* world);

    // Records the fixtures of one bind under the next id (ids are never reused); fixtures that are
    // not this body's are not recorded. Returns the id either way.
    int32_t AddFixtures(std::vector<b2Fixture*> fixtures);
    // Destroys the fixtures of that bind; false when there is no such id, or after the report when
    // the fixtures left would give the body a mass the library refuses.
    bool RemoveFixture(int32_t id);
    // The fixtures of that bind, or null when there is no such id.
    const std::vector<b2Fixture*>* Fixtures(int32_t id) const;

    // The body's fixtures and joints in room pixels, in the current draw colour
    // (physics_object_draw.cpp): a circle around the body origin (its own centre is not applied), a
    // polygon turned by the body angle; a revolute joint a cross 4 pixels square on anchor A, a
    // prismatic one a line from anchor A to the body origin, a distance one from anchor A to B, a
    // pulley its own side's rope and the line between its ground anchors.
    void DrawDebug(float pixelsPerMetre) const;

    b2Body* m_body;
    float m_offsetX = 0.0f; // pixels, before rotation by the body's angle
    float m_offsetY = 0.0f;
    float m_previousX = 0.0f; // metres
    float m_previousY = 0.0f;
    int32_t m_categorySlot = -1;
    int32_t m_nextFixtureId = 0;
    std::unordered_map<int32_t, std::vector<b2Fixture*>> m_fixtures;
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
