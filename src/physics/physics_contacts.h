#pragma once

#include <box2d/b2_collision.h>
#include <box2d/b2_math.h>
#include <box2d/b2_world_callbacks.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

class b2Contact;
class b2Fixture;
class b2World;
class CPhysicsWorld;

// The contacts of one frame, per fixture pair: every time the library reports the pair touching
// inside a step, one manifold more (at most 8), with the manifold as the world saw it then (normal
// from A to B and the points, in metres). The collision pass after the step turns each record into
// the collision events of both instances.
struct PhysicsContactRecord {
    static constexpr int32_t kManifolds = 8;
    struct WorldManifold {
        b2Vec2 normal;
        b2Vec2 points[b2_maxManifoldPoints];
    };
    int32_t manifoldCount;
    b2Fixture* fixtureA; // null once the fixture is gone
    b2Fixture* fixtureB;
    b2Manifold manifolds[kManifolds];
    WorldManifold worldManifolds[kManifolds];

    // The sum of the manifolds' point counts.
    int32_t PointCount() const;
    // The manifold that holds point n of the record, counting through the manifolds in order, and
    // the point's place in it; false past the last point.
    bool FindPoint(int32_t n, int32_t* manifold, int32_t* point) const;
};

// The records, last in first out. A pair is found again through a map beside the records, so
// recording costs the same however many pairs a frame has; the order of the records is the order
// the pairs first touched. Storage grows and is kept for the life of the world; the map keeps the
// pairs of frames before (an entry counts only while its record holds the pair) until it holds
// twice as many as the stack has room for.
class PhysicsContactStack {
  public:
    PhysicsContactStack();
    // One manifold more for the contact's fixture pair, or a new record for it. A pair with 8
    // already gets the warning line and keeps its record as it was.
    void Push(b2Contact* contact);
    // The last record, null when none is left; it stays valid until the next push.
    PhysicsContactRecord* Pop();
    // Every pending record naming the fixture names null in its place.
    void ForgetFixture(const b2Fixture* fixture);
    // Drops every record (a pass that did not finish leaves none for the next frame).
    void Clear();
    int32_t Count() const { return m_count; }
    // A pending record, 0 to Count() - 1.
    const PhysicsContactRecord& At(int32_t index) const { return m_records[static_cast<size_t>(index)]; }
    int32_t Capacity() const { return static_cast<int32_t>(m_records.size()); }

  private:
    struct PairKey {
        uintptr_t low;
        uintptr_t high;
        bool operator==(const PairKey&) const = default;
    };
    struct PairHash {
        size_t operator()(const PairKey& key) const {
            return static_cast<size_t>(key.low * 0x9E3779B97F4A7C15ull) ^ static_cast<size_t>(key.high);
        }
    };
    std::vector<PhysicsContactRecord> m_records; // the capacity; the first m_count are pending
    int32_t m_count = 0;
    std::unordered_map<PairKey, int32_t, PairHash> m_byPair;
};

// Records solid contacts every time the library solves them (once a sub-step) and sensor contacts
// once, when they begin (the library solves no sensor contact).
class CKestleContactListener : public b2ContactListener {
  public:
    explicit CKestleContactListener(CPhysicsWorld* world) : m_world(world) {}
    void BeginContact(b2Contact* contact) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

    CPhysicsWorld* m_world;
};

// The engine's world that a library world belongs to; null for a library world of no engine world.
CPhysicsWorld* PhysicsWorld_Owning(const b2World* world);
