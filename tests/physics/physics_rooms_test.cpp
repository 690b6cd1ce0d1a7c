#include <gtest/gtest.h>

#include <box2d/b2_world.h>

#include <memory>
#include <string>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "objects/saves/save_record.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "rooms/room_table.h"
#include "script/errors/runtime_error.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"

// The rooms own their worlds: made from the room record, copied with a room, gone with it, and
// refused by a game save.

namespace {

const char kRooms[] = R"(
room "rm_world" {
    speed 45
    physics 1 3 -10 0.1
}
room "rm_plain" {
    speed 30
}
room "rm_unscaled" {
    physics 1 0 10 0
}
)";

TEST(PhysicsRooms, ARoomRecordWithPhysicsGetsItsWorld) {
    struct Case {
        const char* header;
        int32_t updateSpeed;
    };
    const Case cases[] = {
        {"gen8 {\n rooms 0 1 2\n game_speed 50.75\n}\n", 50}, // the newer format: the game speed, truncated
        {"gen8 {\n rooms 0 1 2\n format 1\n}\n", 45},          // the older: the room speed
    };
    for (const Case& c : cases) {
        LoadedPackage p(std::string(c.header) + kRooms);
        ASSERT_TRUE(p.Loaded()) << p.Errors();
        const CPhysicsWorld* world = Room_Find(0)->m_physicsWorld;
        ASSERT_NE(world, nullptr) << c.header;
        EXPECT_EQ(world->m_scale, 0.1f);
        EXPECT_EQ(world->m_updateSpeed, c.updateSpeed) << c.header;
        EXPECT_EQ(world->m_iterations, 10);
        EXPECT_EQ(world->m_world->GetGravity().x, 3.0f);
        EXPECT_EQ(world->m_world->GetGravity().y, -10.0f);
        EXPECT_EQ(Room_Find(1)->m_physicsWorld, nullptr);
        // A scale of 0 would divide every position by it: no world, and one line says why.
        EXPECT_EQ(Room_Find(2)->m_physicsWorld, nullptr);
        EXPECT_TRUE(Room_Find(2)->m_physicsEnabled);
        EXPECT_NE(p.Fixture().Consoles().Output().find("Room rm_unscaled: its physics scale 0 cannot convert positions"),
                  std::string::npos)
            << p.Fixture().Consoles().Output();
    }
}

// A copy gets a world of its own with the source's settings; copying a room without one over a
// room with one takes it away. The worlds go with their rooms.
TEST(PhysicsRooms, ARoomCopyClonesTheWorld) {
    LoadedPackage p(std::string("gen8 {\n rooms 0 1 2\n}\n") + kRooms);
    ASSERT_TRUE(p.Loaded()) << p.Errors();
    CRoom* source = Room_Find(0);
    source->m_physicsWorld->m_iterations = 3;
    source->m_physicsWorld->SetGravity(0.0f, 2.0f);
    CRoom copy;
    copy.CopyFrom(source, true, false);
    ASSERT_NE(copy.m_physicsWorld, nullptr);
    EXPECT_NE(copy.m_physicsWorld, source->m_physicsWorld);
    EXPECT_EQ(copy.m_physicsWorld->m_iterations, 3);
    EXPECT_EQ(copy.m_physicsWorld->m_world->GetGravity().y, 2.0f);
    EXPECT_EQ(copy.m_physicsWorld->m_scale, 0.1f);
    copy.CopyFrom(Room_Find(1), false, false);
    EXPECT_EQ(copy.m_physicsWorld, nullptr);
    copy.CopyFrom(source, false, false);
    EXPECT_NE(copy.m_physicsWorld, nullptr);
    copy.Clear();
    EXPECT_EQ(copy.m_physicsWorld, nullptr);
}

// A room with a world cannot be saved: the save stops with the error; while errors are captured
// the room is written on without its world.
TEST(PhysicsRooms, SavingARoomWithAWorldIsRefused) {
    LoadedPackage p(std::string("gen8 {\n rooms 0 1 2\n}\n") + kRooms);
    ASSERT_TRUE(p.Loaded()) << p.Errors();
    const int32_t index = Buffer_Create(1024, 1, 1);
    IBuffer* buffer = Buffer_Get(index);
    std::string raised;
    try {
        SaveWriter out(buffer);
        Room_Find(0)->Serialise(out);
    } catch (const CVVTLException& e) {
        raised = e.Message();
    }
    EXPECT_EQ(raised, "ERROR: game_save unavailable for rooms using physics");
    {
        SaveWriter out(buffer);
        ErrorCaptureScope capture;
        Room_Find(0)->Serialise(out);
        EXPECT_TRUE(capture.Failed());
    }
    EXPECT_GT(buffer->position, 0);
    SaveWriter plain(buffer);
    Room_Find(1)->Serialise(plain);
    Buffer_Free(index);
}

} // namespace
