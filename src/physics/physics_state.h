#pragma once

#include <cstdint>

class CPhysicsFixture;

// The physics subsystem's record: the fixture templates by id and the id counter, and the error
// context that follows the library's check texts in a report. Worlds belong to their rooms.
struct PhysicsState {
    static constexpr int32_t kFixtureBuckets = 1024;
    struct FixtureBucket {
        CPhysicsFixture* first;
        CPhysicsFixture* last;
    };
    FixtureBucket fixtures[kFixtureBuckets] = {};
    int32_t nextFixtureId = 1;
    char errorContext[512] = "";
};

extern PhysicsState g_Physics;

// Every template is deleted and the counters go back, so the first template of the next package
// gets id 1 as in a fresh process; the error context is cleared. Run as each pass starts and when
// the package goes.
void Physics_ResetState();
