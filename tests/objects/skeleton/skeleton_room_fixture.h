#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "objects/instances/draw_instance.h"
#include "objects/instances/instance.h"
#include "objects/instances/pending_instances.h"
#include "objects/object_preparation.h"
#include "objects/skeleton/skeleton_fixture.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/gc/collector.h"
#include "support/vm_fixture.h"

// A package's objects, prepared, and a current room of instances that run their events: for tests
// of the code a skeleton's pose runs. The instances (with their skeleton states) and the room go
// when the test ends.
class SkeletonRoomFixture : public SkeletonFixture {
protected:
    explicit SkeletonRoomFixture(const std::string& source) : m_package(source) {}
    void SetUp() override {
        ASSERT_TRUE(m_package.Loaded()) << m_package.Errors();
        ASSERT_TRUE(Object_Prepare());
        SkeletonFixture::SetUp();
        Room_SetCurrent(m_room);
    }
    void TearDown() override {
        Draw_SetCurrentInstance(nullptr);
        Run_PendingActivations().Clear();
        Run_PendingObjectChanges().Clear();
        for (CInstance* instance : m_instances) {
            m_room->RemoveInstance(instance, true);
            GC_FreeObject(instance, false);
        }
        delete m_room;
        Room_SetCurrent(nullptr);
        SkeletonFixture::TearDown();
    }
    // An instance of the package's object at (x, y) in the room, showing the sprite.
    CInstance* AddShowing(int32_t object, int32_t id, int32_t sprite, float x = 0.0f, float y = 0.0f) {
        auto* instance = new CInstance(x, y, id, object, true);
        m_room->AddInstance(instance);
        m_instances.push_back(instance);
        instance->SetSpriteIndex(sprite);
        return instance;
    }

    LoadedPackage m_package;
    CRoom* m_room = new CRoom();
    std::vector<CInstance*> m_instances;
};
