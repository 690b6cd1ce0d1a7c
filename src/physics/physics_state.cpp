#include "physics/physics_state.h"

#include "physics/physics_fixture.h"
#include "physics/physics_joints.h"

PhysicsState g_Physics;

namespace {

// Deletes every record chained through `m_next` in the buckets and empties them.
template <typename Bucket, int32_t N>
void DeleteChains(Bucket (&buckets)[N]) {
    for (Bucket& bucket : buckets) {
        for (auto* record = bucket.first; record != nullptr;) {
            auto* next = record->m_next;
            delete record;
            record = next;
        }
        bucket = {};
    }
}

} // namespace

void Physics_ResetState() {
    DeleteChains(g_Physics.fixtures);
    g_Physics.nextFixtureId = 1;
    // Each record is taken off its library joint too, whose world may outlive the package.
    PhysicsJoint_ForgetWorld(nullptr);
    g_Physics.nextJointId = 1;
    g_Physics.errorContext[0] = '\0';
}
