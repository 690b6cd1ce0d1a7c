/*
 * Collects contacts reported by Box2D into records that outlast the step, one per fixture pair,
 * each holding copies of several manifolds. The listener feeds PhysicsContactStack::Push from
 * BeginContact for sensors and from PostSolve for solved contacts. Push uses the m_byPair map to
 * find a pair's existing record, and Pop hands records back from the top. The stack's count
 * decides which records are live; storage and map entries can remain after it drops.
 */
#include "physics/physics_contacts.h"

#include <box2d/b2_contact.h>
#include <box2d/b2_contact_manager.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <utility>

#include "foundation/text/console.h"
#include "physics/physics_world.h"

namespace {

constexpr int32_t kStackGrowth = 10;

// Copies are taken because the library updates or frees its contact later. The caller must ensure
// the record has a free manifold slot.
void CopyManifold(PhysicsContactRecord* record, b2Contact* contact) {
    const int32_t slot = record->manifoldCount;
    record->manifolds[slot] = *contact->GetManifold();
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    PhysicsContactRecord::WorldManifold& kept = record->worldManifolds[slot];
    kept.normal = world.normal;
    // The whole point array is copied; the matching manifold's pointCount tells how many entries
    // count.
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
        kept.points[i] = world.points[i];
    record->manifoldCount = slot + 1;
}

} // namespace

int32_t PhysicsContactRecord::PointCount() const {
    int32_t total = 0;
    for (int32_t i = 0; i < manifoldCount; ++i)
        total += manifolds[i].pointCount;
    return total;
}

bool PhysicsContactRecord::FindPoint(int32_t n, int32_t* manifold, int32_t* point) const {
    if (n < 0) return false;
    int32_t total = 0;
    for (int32_t i = 0; i < manifoldCount; ++i) {
        total += manifolds[i].pointCount;
        // The first running total above n marks the manifold. With two manifolds of 2 points each
        // and n = 3, the totals are 2 and 4, so the result is manifold 1, point 3 - (4 - 2) = 1.
        if (total > n) {
            *manifold = i;
            *point = n - (total - manifolds[i].pointCount);
            return true;
        }
    }
    return false;
}

PhysicsContactStack::PhysicsContactStack() : m_records(kStackGrowth) {}

void PhysicsContactStack::Push(b2Contact* contact) {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    PairKey key{reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b)};
    // Ordering the two addresses gives a pair the same key whichever fixture the contact lists
    // first.
    if (key.low > key.high) std::swap(key.low, key.high);
    // An entry can outlive its record (popped, or a fixture forgotten): it counts only while the
    // record it names still holds the pair.
    auto [entry, added] = m_byPair.try_emplace(key, m_count);
    if (!added) {
        const int32_t index = entry->second;
        // An index at or past the count names a popped record, whose old contents must not be
        // extended.
        if (index < m_count) {
            PhysicsContactRecord& record = m_records[index];
            if ((record.fixtureA == a && record.fixtureB == b) ||
                (record.fixtureA == b && record.fixtureB == a)) {
                // A full record keeps the manifolds it has; the new one is dropped with a warning.
                if (record.manifoldCount >= PhysicsContactRecord::kManifolds) {
                    OutputConsole->Output("WARNING: Too many manifolds in collision\n");
                    return;
                }
                CopyManifold(&record, contact);
                return;
            }
        }
        // The stale entry is pointed at the record about to be added below.
        entry->second = m_count;
    }
    // Resizing can move the records, so the reference is taken afterwards and pointers from an
    // earlier Pop no longer hold.
    if (m_count == Capacity()) m_records.resize(m_records.size() + kStackGrowth);
    PhysicsContactRecord& record = m_records[m_count++];
    record.manifoldCount = 0;
    record.fixtureA = a;
    record.fixtureB = b;
    CopyManifold(&record, contact);
}

// The returned record keeps its contents but its slot is free again, so it is valid only until the
// next Push.
PhysicsContactRecord* PhysicsContactStack::Pop() {
    if (m_count <= 0) return nullptr;
    --m_count;
    // The map's entries outlive their records (Push tells a live one from a stale one): it is
    // emptied only once it holds many more pairs than the stack holds records, so that a frame whose
    // pairs touched in the frame before adds nothing to it, and the pass frees nothing.
    if (m_count == 0 && m_byPair.size() > 2 * m_records.size()) m_byPair.clear();
    return &m_records[m_count];
}

void PhysicsContactStack::ForgetFixture(const b2Fixture* fixture) {
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_records[i].fixtureA == fixture) m_records[i].fixtureA = nullptr;
        if (m_records[i].fixtureB == fixture) m_records[i].fixtureB = nullptr;
    }
}

void PhysicsContactStack::Clear() {
    // The records keep their storage for reuse; Push resets each one as it takes it.
    m_count = 0;
    m_byPair.clear();
}

void CKestleContactListener::BeginContact(b2Contact* contact) {
    // Sensor contacts are never solved, so PostSolve does not report them and they must be caught
    // as they begin. Other pairs are left to PostSolve, which avoids recording them twice.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
        m_world->m_contacts.Push(contact);
}

void CKestleContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) {
    // The library can solve one pair repeatedly over several steps; Push gathers those manifolds
    // in the pair's record while it is live.
    m_world->m_contacts.Push(contact);
}

CPhysicsWorld* PhysicsWorld_Owning(const b2World* world) {
    if (world == nullptr) return nullptr;
    // The cast yields null for any other kind of listener, so a world without this one is reported
    // as having no owner.
    auto* listener = dynamic_cast<CKestleContactListener*>(world->GetContactManager().m_contactListener);
    return listener != nullptr ? listener->m_world : nullptr;
}
