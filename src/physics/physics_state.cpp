#include "physics/physics_state.h"

#include "physics/physics_fixture.h"
#include "physics/physics_joints.h"

PhysicsState g_Physics;

void Physics_ResetState() {
    for (PhysicsState::FixtureBucket& bucket : g_Physics.fixtures) {
        CPhysicsFixture* next = nullptr;
        for (CPhysicsFixture* fixture = bucket.first; fixture != nullptr; fixture = next) {
            next = fixture->m_next;
            delete fixture;
        }
        bucket = {};
    }
    g_Physics.nextFixtureId = 1;
    PhysicsJoint_ResetTable();
    g_Physics.errorContext[0] = '\0';
}
