#pragma once

#include <box2d/b2_world_callbacks.h>

#include <cstdint>
#include <numbers>

#include "physics/draw/physics_debug_render.h"
#include "physics/particles/physics_particles.h"
#include "physics/physics_contacts.h"
#include "physics/physics_joints.h"

class b2Body;
class b2Fixture;
class b2World;
struct b2JointDef;
class CInstance;
class CPhysicsFixture;
class CPhysicsObject;
class IBuffer;

// The physics world of a room, which owns it: the library world and what the engine keeps beside
// it. Positions are pixels times the scale (metres per pixel); the library works in metres,
// radians and seconds, scripts in pixels, degrees and frames.
class CPhysicsWorld {
public:
    static constexpr int32_t kCategorySlots = 32;
    static constexpr int32_t kDefaultIterations = 10;
    // What one frame can run: a step's sub-steps are update speed / frame rate, each solving every
    // contact and joint `iterations` times, so both are bounded (a frame at the most of both still
    // takes well under a frame's time for a small world). A world whose speed came from its room
    // runs no more sub-steps a second than kMostUpdateSpeed either.
    static constexpr int32_t kMostUpdateSpeed = 10000;
    static constexpr int32_t kMostIterations = 1000;

    // A world of that scale and update speed, 10 iterations, gravity (0, 10) m/s².
    CPhysicsWorld(float scale, int32_t updateSpeed);
    // Frees the physics objects of the instances whose bodies are in this world (in whichever
    // room, list or state) and the records of its joints, then the library world with its bodies
    // and joints.
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // A new world with the source's scale, update speed, iterations and present gravity; no body,
    // joint, particle, category or pause is copied.
    static CPhysicsWorld* Clone(const CPhysicsWorld* source);

    // Gravity in m/s², y down the room. Any gravity but exactly (0, 0) wakes every sleeping
    // dynamic body.
    void SetGravity(float x, float y);

    // One game frame (physics_step.cpp): path followers advance (their static and kinematic
    // bodies follow them), then, unless paused, bodies of destroyed instances go, previous
    // positions are kept, the library world runs update speed / frame rate sub-steps, forces are
    // cleared, every body's position and angle are copied back to its instance, and the contacts
    // recorded become collision events. Nothing at a frame rate of 0 or less.
    void Step(int32_t frameRate, bool pathsActive);
    // The step up to its collision pass; false when it ended before the sub-steps (no frame rate,
    // or paused), which leaves no contact recorded.
    bool StepBodies(int32_t frameRate, bool pathsActive);

    // Makes library fixtures from the template on the instance's body (physics_bind.cpp), making
    // the body on the first bind; the offset is in pixels. `fromObject` binds keep the offset as
    // where the instance stands from the body's origin; script binds move the shape by it instead.
    // The bind id, or -1 when the template makes no shape.
    int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY,
                        bool fromObject);
    // The category slot of an object's bodies (physics_categories.cpp): shared with the nearest
    // ancestor that has as many collision partners, else the first free one, and linked both
    // ways with the slots of its partners. -1 for an object without partners, or after the report
    // when all 32 slots are taken.
    int32_t GetCollisionCategory(int32_t objectIndex);

    // Whether a fixture of A's body, placed at (x, y) metres and that angle in radians, overlaps a
    // fixture of B's body where it stands; false when either has no body.
    static bool TestOverlap(const CInstance* a, const CInstance* b, float x, float y, float angle);
    // The object's body leaves this world; the caller forgets the record.
    void DestroyBody(CPhysicsObject* object);

    // The joint of that definition in this world, recorded under the next joint id
    // (physics_joints.cpp); null, after the check's report, when the world is stepping or the
    // definition joins a body to itself.
    CPhysicsJoint* CreateJoint(const b2JointDef* definition, JointKind kind);
    // Destroys the joint of that id and forgets its record; false when no record has the id or
    // its joint is another world's.
    bool DeleteJoint(int32_t id);

    // Whether a scale can convert positions both ways: finite, and from 1e-9 to 1e9 either side of
    // 0 (the library's numbers stay within its range for any position a room can hold).
    static bool ScaleUsable(float scale);

    // Pending records that name the fixture, and the record being dispatched, name null in its
    // place, so that the collision pass skips it: a fixture removed by a collision event, or with
    // its body, is never read after it is freed.
    void ForgetFixture(const b2Fixture* fixture);
    // ForgetFixture for every fixture of the body.
    void ForgetBody(const b2Body* body);

    // The collision pass (physics_collisions.cpp): the records, last in first out, each the
    // collision event of A's instance with B's and then B's with A's, while the record is the
    // current collision. A record whose fixtures are gone, an instance destroyed or waiting for a
    // rollback destroy, runs nothing; A's event that removes a fixture of the pair leaves B's out.
    void DispatchCollisions();
    // The current collision as the instance reads it: only while a record is being dispatched and
    // the instance owns one of its two bodies. The point count over all its manifolds; a point's
    // manifold normal (a unit vector from A to B) and the point in pixels, by the point's index
    // across the manifolds (false past the last point).
    int32_t GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const;

    // Particles (particles/physics_world_particles.cpp), in pixels, pixels a second, degrees and
    // colours 0xBBGGRR with alpha 0 to 1. The template: flags, placement, motion, colour, strength
    // and category, then its shape (a half extent of 0 is one pixel; at most 8 polygon points).
    // Numbers the particles could not be moved with (not finite, past kPhysicsLargest once
    // converted) are refused with a runtime error: the template, or the particle, is not made.
    // A group end makes a group of the template in the first free slot: its index, or -1 after the
    // report when the polygon is refused or the shape holds too many grid points.
    bool ParticleGroupBegin(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float xVelocity,
                            float yVelocity, float angularVelocity, int32_t colour, float alpha, float strength,
                            int32_t category);
    void ParticleGroupCircle(float radius);
    void ParticleGroupBox(float halfWidth, float halfHeight);
    void ParticleGroupPolygon();
    void ParticleGroupAddPoint(float x, float y);
    int32_t ParticleGroupEnd();
    // The new particle's index, or -1 when the maximum count is reached.
    int32_t CreateParticle(uint32_t flags, float x, float y, float xVelocity, float yVelocity, int32_t colour,
                           float alpha, int32_t category);
    // The group's particles go at the next solve and its slot is freed now; nothing for an empty
    // slot. A join moves the second group's particles into the first and frees its slot; false
    // when either slot is empty or they are the same.
    void DeleteParticleGroup(int32_t index);
    bool JoinParticleGroups(int32_t to, int32_t from);
    // The particles inside a circle, box or polygon (room pixels, at most 8 points) go at the next
    // solve; a refused polygon deletes nothing.
    void DeleteParticlesInCircle(float x, float y, float radius);
    void DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
    void DeleteParticlesInPolygon(const b2Vec2* points, int32_t count);
    // Particles first to end - 1 into the buffer at its position, per particle the fields whose bit
    // is set: 1 flags (u32), 2 x and y (f32 pixels), 4 velocity (f32 pixels a second), 8 colour
    // (u32 0xAARRGGBB), 16 category (s32). The buffer's position is put back. Nothing for a range
    // outside the particles.
    void WriteParticleData(IBuffer* buffer, uint32_t fields, int32_t first, int32_t end);

    // The library's debug drawing of the world in room pixels, by script flags: 1 shapes, 2 joints,
    // 4 centres of mass, 8 bounding boxes, 64 pairs (the library draws nothing for them); every
    // other bit is ignored. The library's flags are cleared again afterwards.
    void DebugDraw(uint32_t scriptFlags);

    PhysicsContactStack m_contacts;
    PhysicsContactRecord* m_currentCollision = nullptr;
    b2World* m_world;
    PhysicsParticles m_particles{m_world};
    int32_t m_updateSpeed;
    int32_t m_iterations = kDefaultIterations;
    float m_scale;
    bool m_paused = false;
    // Installed on the library world; its flags are 0 outside DebugDraw.
    CPhysicsDebugRender m_debugRender{this};
    struct CategorySlot {
        int32_t objectIndex;
        uint32_t categoryBits;
        uint32_t maskBits;
    };
    CategorySlot m_categories[kCategorySlots];

private:
    // Two fixtures touch when their group says so, else when each one's 32-bit mask has a bit of
    // the other's category. The words ride in the fixture's user data (category low, mask high),
    // since the library's own filter words are 16 bits.
    class ContactFilter : public b2ContactFilter {
    public:
        bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
    };

    // The library destroys the joints of a body it destroys without a word to us; it tells this
    // listener, which forgets their records, so no id is left naming a freed joint.
    class JointListener : public b2DestructionListener {
    public:
        void SayGoodbye(b2Joint* joint) override;
        void SayGoodbye(b2Fixture*) override {}
    };

    void ShareInitialisation();
    // A slot's mask takes the bits; a slot whose mask grew is marked for the refresh.
    void GrowMask(int32_t slot, uint32_t bits);
    // The fixtures of every bound body whose slot's mask grew take their slot's present words.
    // Masks grow only as slots are made (32 at most in a world): binds of n bodies walk them a
    // bounded number of times, not once a bind.
    void RefreshFilters();
    // The record of the current collision when the instance is one of its pair.
    const PhysicsContactRecord* CollisionOf(const CInstance* instance) const;
    // That record when it also has point `index`, with the point's manifold and place in it.
    const PhysicsContactRecord* CollisionPoint(const CInstance* instance, int32_t index, int32_t* manifold,
                                               int32_t* point) const;
    ContactFilter m_contactFilter;
    JointListener m_jointListener;
    // The slots whose masks grew since the bound bodies' fixtures last took their words.
    uint32_t m_grownMasks = 0;
    CKestleContactListener m_listener{this};
};

// Scripts turn in degrees, the library in radians: one rounding for every conversion each way.
inline float Physics_Radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }
inline float Physics_Degrees(float radians) { return radians * 180.0f / std::numbers::pi_v<float>; }

// A fixture's 32-bit filter words, which our contact filter reads, and the library's refilter.
void PhysicsFixture_SetFilterWords(b2Fixture* fixture, uint32_t category, uint32_t mask);
