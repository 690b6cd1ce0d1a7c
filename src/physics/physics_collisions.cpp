/*
 * Turns the contacts recorded during physics stepping into collision events and answers questions
 * about the collision in progress. DispatchCollisions pops records from m_contacts and publishes
 * each through m_currentCollision while both instances run their events. The query methods read
 * that record, so outside those events they find nothing. ForgetFixture and ForgetBody null the
 * fixture pointers in waiting and current records, which RecordLive checks before an event is run.
 */
#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

#include "objects/events/event_dispatch.h"
#include "objects/events/event_types.h"
#include "objects/instances/instance.h"
#include "physics/physics_contacts.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"

namespace {

// Both fixtures still there, each on a body.
bool RecordLive(const PhysicsContactRecord* record) {
    return record->fixtureA != nullptr && record->fixtureB != nullptr &&
           record->fixtureA->GetBody() != nullptr && record->fixtureB->GetBody() != nullptr;
}

bool TakesEvents(const CInstance* instance) {
    // Instances flagged as gone can still own a body, so the pointer alone is not enough.
    return instance != nullptr && (instance->m_instanceFlags & INSTANCE_GONE) == 0;
}

// The current collision is a record only while its events run, also when one of them throws.
class CurrentCollision {
  public:
    CurrentCollision(PhysicsContactRecord** slot, PhysicsContactRecord* record) : m_slot(slot) {
        *slot = record;
    }
    // The slot goes back to null, not to an earlier value, so these objects must not be nested on
    // one slot.
    ~CurrentCollision() { *m_slot = nullptr; }
    // A copy would clear the slot when it died, while the original's events were still running.
    CurrentCollision(const CurrentCollision&) = delete;
    CurrentCollision& operator=(const CurrentCollision&) = delete;

  private:
    PhysicsContactRecord** m_slot;
};

} // namespace

void CPhysicsWorld::ForgetFixture(const b2Fixture* fixture) {
    m_contacts.ForgetFixture(fixture);
    // The record being dispatched has already been popped and lies beyond the stack's count, so
    // the stack's own pass does not reach it and it is handled here.
    if (m_currentCollision == nullptr) return;
    if (m_currentCollision->fixtureA == fixture) m_currentCollision->fixtureA = nullptr;
    if (m_currentCollision->fixtureB == fixture) m_currentCollision->fixtureB = nullptr;
}

void CPhysicsWorld::ForgetBody(const b2Body* body) {
    // With no waiting record and no current one, nothing can refer to the fixtures, so the walk is
    // skipped. Otherwise the body's fixture list must still be intact.
    if (m_contacts.Count() == 0 && m_currentCollision == nullptr) return;
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        ForgetFixture(fixture);
}

void CPhysicsWorld::DispatchCollisions() {
    // Records come out last in, first out. Each one remains in the stack's storage, so nothing may
    // be pushed while its events run, or the slot could be overwritten or moved.
    while (PhysicsContactRecord* record = m_contacts.Pop()) {
        if (!RecordLive(record)) continue;
        CInstance* a = PhysicsBody_Instance(record->fixtureA->GetBody());
        CInstance* b = PhysicsBody_Instance(record->fixtureB->GetBody());
        CurrentCollision current(&m_currentCollision, record);
        if (!TakesEvents(a) || !TakesEvents(b)) continue;
        PerformInstanceEvent(a, b, EVENT_COLLISION, b->i_objindex);
        // The first event may have destroyed a fixture. ForgetFixture then nulls it in this
        // record, and the second event is skipped.
        if (RecordLive(record)) PerformInstanceEvent(b, a, EVENT_COLLISION, a->i_objindex);
    }
}

// Answers only for the two instances taking part; for another instance, or outside an event, the
// result is null and the point count becomes 0.
const PhysicsContactRecord* CPhysicsWorld::CollisionOf(const CInstance* instance) const {
    const PhysicsContactRecord* record = m_currentCollision;
    if (record == nullptr || instance == nullptr) return nullptr;
    // Either pointer can have been nulled during the event, so each is tested before its body is
    // read.
    for (b2Fixture* fixture : {record->fixtureA, record->fixtureB})
        if (fixture != nullptr && fixture->GetBody() != nullptr &&
            PhysicsBody_Instance(fixture->GetBody()) == instance)
            return record;
    return nullptr;
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
    const PhysicsContactRecord* record = CollisionOf(instance);
    return record != nullptr ? record->PointCount() : 0;
}

const PhysicsContactRecord* CPhysicsWorld::CollisionPoint(const CInstance* instance, int32_t index,
                                                          int32_t* manifold, int32_t* point) const {
    const PhysicsContactRecord* record = CollisionOf(instance);
    return record != nullptr && record->FindPoint(index, manifold, point) ? record : nullptr;
}

// Points in the same manifold share one normal, so the point number is not used. Both instances
// receive the same direction, not mirrored ones. On false, x and y are left untouched.
bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const {
    int32_t manifold = 0;
    int32_t point = 0;
    const PhysicsContactRecord* record = CollisionPoint(instance, index, &manifold, &point);
    if (record == nullptr) return false;
    *x = record->worldManifolds[manifold].normal.x;
    *y = record->worldManifolds[manifold].normal.y;
    return true;
}

// Stored points are in the physics world's units, and dividing by m_scale undoes the scaling: with
// an m_scale of 0.1, a coordinate of 3.2 is returned as 32. On false, x and y are left untouched.
bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const {
    int32_t manifold = 0;
    int32_t point = 0;
    const PhysicsContactRecord* record = CollisionPoint(instance, index, &manifold, &point);
    if (record == nullptr) return false;
    *x = record->worldManifolds[manifold].points[point].x / m_scale;
    *y = record->worldManifolds[manifold].points[point].y / m_scale;
    return true;
}
