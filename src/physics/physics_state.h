#pragma once

#include <cstdint>

class CPhysicsFixture;
class CPhysicsJoint;

// The physics subsystem's record: the fixture templates and the joint records by id with their id
// counters, and the error context that follows the library's check texts in a report. Worlds
// belong to their rooms.
struct PhysicsState {
    static constexpr int32_t kFixtureBuckets = 1024;
    struct FixtureBucket {
        CPhysicsFixture* first;
        CPhysicsFixture* last;
    };
    FixtureBucket fixtures[kFixtureBuckets] = {};
    int32_t nextFixtureId = 1;
    static constexpr int32_t kJointBuckets = 512;
    struct JointBucket {
        CPhysicsJoint* first;
        CPhysicsJoint* last;
    };
    JointBucket joints[kJointBuckets] = {};
    int32_t nextJointId = 1;
    char errorContext[512] = "";
};

extern PhysicsState g_Physics;

// Every template and joint record is deleted and the counters go back, so the first template and
// joint of the next package get id 1 as in a fresh process; the error context is cleared. Run as
// each pass starts and when the package goes.
void Physics_ResetState();
