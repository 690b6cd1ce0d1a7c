/*
 * Carries changes asked of an instance's Box2D body through to the library, turning degrees into
 * radians on the way. Calls that would restructure the world or move a body first ask whether it
 * is unlocked, and changes to a dynamic body's mass are tried out by PhysicsCheck_BodyMassAfter
 * before anything is written. AddFixtures files each bind under an id, and the material calls and
 * RemoveFixture find their fixtures again through that id. When a body is disabled or destroyed,
 * the gear joints that depend on it go first, while the joints they point at still exist.
 */
#include "physics/physics_object.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include "physics/physics_checks.h"
#include "physics/physics_contacts.h"
#include "physics/physics_fixture.h"
#include "physics/physics_world.h"

// The body must exist already, since its position is read here. Starting the previous position at
// the present one means a body that has not been stepped yet shows no movement.
CPhysicsObject::CPhysicsObject(b2Body* body) : m_body(body) {
    const b2Vec2 position = body->GetPosition();
    m_previousX = position.x;
    m_previousY = position.y;
}

// SetTransform replaces position and angle together, so the present angle is passed back in. It
// does not wake a sleeping body, hence the separate call.
void CPhysicsObject::SetPosition(float x, float y) {
    if (!PhysicsCheck_Unlocked(m_body->GetWorld())) return;
    m_body->SetTransform(b2Vec2(x, y), m_body->GetAngle());
    m_body->SetAwake(true);
}

// The counterpart of SetPosition: the position is handed back unchanged and only the angle is new,
// so 90 degrees arrives as about 1.571 radians.
void CPhysicsObject::SetRotation(float degrees) {
    if (!PhysicsCheck_Unlocked(m_body->GetWorld())) return;
    m_body->SetTransform(m_body->GetPosition(), Physics_Radians(degrees));
    m_body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
    // The squared length is enough to tell rest from motion: (3, 4) gives 25 and counts as moving,
    // while (0, 0) leaves a static body static.
    const bool moving = vx * vx + vy * vy > 0.0f;
    // Only the change of type needs an unlocked world, so a body that is already kinematic or
    // dynamic takes its new speed even during a step.
    if (moving && m_body->GetType() == b2_staticBody && !PhysicsCheck_Unlocked(m_body->GetWorld())) return;
    if (moving && m_body->GetType() == b2_staticBody) m_body->SetType(b2_kinematicBody);
    // The type is read again because the line above may have just changed it.
    if (m_body->GetType() != b2_staticBody) m_body->SetLinearVelocity(b2Vec2(vx, vy));
    m_body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
    if (m_body->GetType() != b2_staticBody)
        m_body->SetAngularVelocity(Physics_Radians(degreesPerSecond));
    m_body->SetAwake(true);
}

// A force adds up until the step uses it, and one applied away from the centre of mass also turns
// the body. The last argument wakes a sleeping body, which would otherwise ignore the force.
void CPhysicsObject::ApplyForce(float x, float y, float forceX, float forceY) {
    if (m_body->GetType() == b2_dynamicBody) m_body->ApplyForce(b2Vec2(forceX, forceY), b2Vec2(x, y), true);
}

// Unlike a force, an impulse changes the velocities at once. The outcome is not tested here;
// ImpulseUsable answers that beforehand.
void CPhysicsObject::ApplyImpulse(float x, float y, float impulseX, float impulseY) {
    if (m_body->GetType() == b2_dynamicBody) m_body->ApplyLinearImpulse(b2Vec2(impulseX, impulseY), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyTorque(float torque) {
    if (m_body->GetType() == b2_dynamicBody) m_body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
    if (m_body->GetType() == b2_dynamicBody) m_body->ApplyAngularImpulse(impulse, true);
}

float CPhysicsObject::GetMaterial(int32_t id, Material material) const {
    const std::vector<b2Fixture*>* run = Fixtures(id);
    // The first fixture can speak for the whole run because SetMaterial writes the same value to
    // each of them.
    if (run == nullptr || run->empty()) return 0.0f;
    const b2Fixture* fixture = run->front();
    switch (material) {
    case Material::Density:
        return fixture->GetDensity();
    case Material::Friction:
        return fixture->GetFriction();
    case Material::Restitution:
        return fixture->GetRestitution();
    }
    return 0.0f;
}

// Works out the velocities an impulse would give without touching the body. Bodies that are not
// dynamic ignore impulses, so for them the answer is true.
bool CPhysicsObject::ImpulseUsable(b2Vec2 point, b2Vec2 impulse, float angularImpulse) const {
    if (m_body->GetType() != b2_dynamicBody) return true;
    // The body's inverse mass and inverse inertia about its centre, as the library keeps them.
    const float mass = m_body->GetMass();
    const float inverseMass = mass > 0.0f ? 1.0f / mass : 0.0f;
    const b2Vec2 local = m_body->GetLocalCenter();
    // GetInertia measures about the body's origin, so the share due to the centre's offset is
    // taken off. With mass 2, centre (3, 0) and inertia 20, that leaves 20 - 2 x 9 = 2, and an
    // inverse of 0.5.
    const float inertia = m_body->GetInertia() - mass * b2Dot(local, local);
    // A body with fixed rotation has no inertia about its centre, so its inverse is 0 and the
    // impulse adds no turning.
    const float inverseInertia = inertia > 0.0f ? 1.0f / inertia : 0.0f;
    const b2Vec2 velocity = m_body->GetLinearVelocity() + inverseMass * impulse;
    // The lever arm runs from the centre of mass to the point. An impulse (0, 4) applied 3 metres
    // to the right gives 3 x 4 = 12, which at an inverse inertia of 0.5 adds 6 radians per second.
    const float turning = m_body->GetAngularVelocity() +
                          inverseInertia * (b2Cross(point - m_body->GetWorldCenter(), impulse) + angularImpulse);
    return PhysicsCheck_Vector("velocity the impulse gives", velocity.x, velocity.y, velocity) &&
           PhysicsCheck_Number("angular velocity the impulse gives", turning, turning);
}

// The value is judged before the id is looked up, so a bad value is refused even for an unknown
// id, while a good value for an unknown id returns true and changes nothing.
bool CPhysicsObject::SetMaterial(int32_t id, Material material, float value) {
    bool usable = false;
    switch (material) {
    case Material::Density:
        usable = PhysicsFixture_CheckDensity(value);
        break;
    case Material::Friction:
        usable = PhysicsCheck_Number("friction", value, value, PhysicsRange::NotNegative);
        break;
    case Material::Restitution:
        usable = PhysicsCheck_Number("restitution", value, value);
        break;
    }
    if (!usable) return false;
    const std::vector<b2Fixture*>* run = Fixtures(id);
    if (run == nullptr) return true;
    // Only a dynamic body takes its mass from its fixtures. The check sees the run as if it
    // already had the new density, so a refusal leaves every fixture as it was.
    if (material == Material::Density && m_body->GetType() == b2_dynamicBody) {
        PhysicsMassChange change;
        change.run = run;
        change.runDensity = value;
        if (!PhysicsCheck_BodyMassAfter(m_body, change, m_body->IsFixedRotation())) return false;
    }
    for (b2Fixture* fixture : *run) {
        if (material == Material::Density) fixture->SetDensity(value);
        else if (material == Material::Friction) fixture->SetFriction(value);
        else fixture->SetRestitution(value);
    }
    // SetDensity alone leaves the body's mass stale. Summing once after the loop covers the whole
    // run.
    if (material == Material::Density) m_body->ResetMassData();
    return true;
}

bool CPhysicsObject::SetFixedRotation(bool fixed) {
    // Leaving early when nothing changes spares the mass check and the library's recomputation.
    if (fixed == m_body->IsFixedRotation()) return true;
    if (m_body->GetType() == b2_dynamicBody && !PhysicsCheck_BodyMassAfter(m_body, PhysicsMassChange{}, fixed))
        return false;
    m_body->SetFixedRotation(fixed);
    return true;
}

void CPhysicsObject::SetEnabled(bool enabled) {
    b2World* world = m_body->GetWorld();
    // The library cannot change a body's state inside a step.
    if (!PhysicsCheck_Unlocked(world)) return;
    // Only the change from enabled to disabled removes gears; disabling twice does nothing more,
    // and enabling again does not bring them back.
    if (!enabled && m_body->IsEnabled()) PhysicsJoint_DestroyGearsOfBody(world, m_body);
    m_body->SetEnabled(enabled);
}

// The id is used up even when nothing is recorded. If the second bind's fixtures sit on another
// body, it still gets id 1, Fixtures(1) returns null, and the next bind gets 2. The first
// fixture's body decides for the whole run.
int32_t CPhysicsObject::AddFixtures(std::vector<b2Fixture*> fixtures) {
    const int32_t id = m_nextFixtureId++;
    if (!fixtures.empty() && fixtures.front()->GetBody() == m_body) m_fixtures.emplace(id, std::move(fixtures));
    return id;
}

// Every reason to refuse is tested before the first fixture is destroyed, so a false result means
// the bind is still whole.
bool CPhysicsObject::RemoveFixture(int32_t id) {
    auto entry = m_fixtures.find(id);
    if (entry == m_fixtures.end()) return false;
    if (!PhysicsCheck_Unlocked(m_body->GetWorld())) return false;
    if (m_body->GetType() == b2_dynamicBody) {
        PhysicsMassChange change;
        change.run = &entry->second;
        change.runRemoved = true;
        if (!PhysicsCheck_BodyMassAfter(m_body, change, m_body->IsFixedRotation())) return false;
    }
    CPhysicsWorld* owner = PhysicsWorld_Owning(m_body->GetWorld());
    for (b2Fixture* fixture : entry->second) {
        // The world drops its references first, while the fixture pointer is still valid.
        if (owner != nullptr) owner->ForgetFixture(fixture);
        m_body->DestroyFixture(fixture);
    }
    // Erased last, because the loop and the mass change both read the list held in this entry.
    m_fixtures.erase(entry);
    return true;
}

// The pointer leads into the map itself: it survives later binds but not the removal of that id or
// Destroy.
const std::vector<b2Fixture*>* CPhysicsObject::Fixtures(int32_t id) const {
    auto entry = m_fixtures.find(id);
    return entry != m_fixtures.end() ? &entry->second : nullptr;
}

void CPhysicsObject::Destroy(b2World* world) {
    m_fixtures.clear();
    if (m_body == nullptr || world == nullptr || m_body->GetWorld() != world) return;
    if (!PhysicsCheck_Unlocked(world) || !PhysicsCheck_HasBodies(world)) return;
    // The owning world and the gears let go of the body before DestroyBody frees it along with its
    // fixtures and attached joints.
    if (CPhysicsWorld* owner = PhysicsWorld_Owning(world)) owner->ForgetBody(m_body);
    PhysicsJoint_DestroyGearsOfBody(world, m_body);
    world->DestroyBody(m_body);
    // A second Destroy now stops at the null test above. The other methods use the body without
    // such a test, so the record is then fit only to be freed.
    m_body = nullptr;
}

CInstance* PhysicsBody_Instance(b2Body* body) {
    return reinterpret_cast<CInstance*>(body->GetUserData().pointer);
}

// Deleting null is harmless, so an instance without a physics object may be passed, but the
// instance itself must exist.
void PhysicsObject_Forget(CInstance* instance) {
    delete PhysicsObject_Of(instance);
    instance->m_physicsObject = nullptr;
}
