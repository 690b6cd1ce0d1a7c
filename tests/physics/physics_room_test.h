#pragma once

#include <gtest/gtest.h>

#include "physics/physics_state.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "support/instance_fixture.h"

// A current room whose world has scale 0.1 and 60 steps a second, over empty template and joint
// tables; the world and the tables go again after each test.
class PhysicsRoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        Physics_ResetState();
        m_world.Room().m_physicsWorld = new CPhysicsWorld(0.1f, 60);
    }
    void TearDown() override {
        delete m_world.Room().m_physicsWorld;
        m_world.Room().m_physicsWorld = nullptr;
        Physics_ResetState();
    }

    InstanceFixture m_world;
};
