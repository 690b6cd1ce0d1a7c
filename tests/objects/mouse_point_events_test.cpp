/*
 * Plays mouse events at chosen points and checks which instances hear them. The objects' event
 * code calls a native function that appends the running instance's id and the event number to a
 * global list; the helpers clear that list, ask the installed delivery to act at a point and
 * return what was heard. Expected lists therefore check the instances, the events and their order
 * together. Enter and leave also depend on where the mouse was in the previous call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/events/event_context.h"
#include "objects/events/input_event_delivery.h"
#include "objects/events/input_event_passes.h"
#include "objects/events/object_event_lists.h"
#include "objects/instances/instance.h"
#include "objects/object_preparation.h"
#include "rooms/room.h"
#include "script/builtins/builtin_routine.h"
#include "script/gc/collector.h"
#include "support/instance_fixture.h"
#include "support/test_sprites.h"
#include "support/vm_fixture.h"

namespace {

struct Heard {
    int32_t id;
    int32_t subtype;
    bool operator==(const Heard&) const = default;
};
// Shared by the native callback and the fixture, since the callback has no access to the fixture
// object.
std::vector<Heard> g_heard;

// Reads the event number while the event is running, so it records the event being delivered and
// not the one that was asked for.
BUILTIN(TestHeard, 0) { g_heard.push_back({static_cast<CInstance*>(self)->i_id, CurrentEvent.number}); }

// The script calls the recorder without arguments, discards its result and ends.
std::string Listener(const char* name) { return std::string("code ") + name + " {\n call test_heard 0\n popz.v\n exit\n}\n"; }

// Two objects with mouse events: obj_button (left pressed, enter, leave) and obj_label (enter
// only), with instances on a 16 x 16 sprite and an 8 x 8 one whose only solid pixel is (4, 4).
class MouseWorld : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t index;
        // The recorder is added before loading the package whose code calls it, and only once,
        // because the function table outlives a single test.
        if (!Function_Find("test_heard", &index)) Function_Add("test_heard", TestHeard, 0);
        m_package = std::make_unique<LoadedPackage>(WithTestVariables(
            Listener("heard") + "object obj_button {\n event 6 4 heard\n event 6 10 heard\n event 6 11 heard\n}\n" +
            "object obj_label {\n event 6 10 heard\n}\n"));
        ASSERT_TRUE(m_package->Loaded()) << m_package->Errors();
        ASSERT_TRUE(Object_Prepare());
        Object_BuildEventLists();
        g_heard.clear();
        // The room becomes current before instances are made and before any event is delivered.
        Room_SetCurrent(m_room);
        const int32_t square = m_sprites.AddBox(16, 16, 0, 0, 15, 15, 0, 0);
        const int32_t dot = m_sprites.Add({"........", "........", "........", "........", "....#...", "........",
                                           "........", "........"});
        // The button covers 0 to 15 and the label 8 to 23 on both axes, so they overlap from 8 to
        // 15. The dot sprite at (40, 0) puts its solid pixel at (44, 4).
        m_plain = Add(0, 100001, square, 0, 0);
        m_precise = Add(0, 100002, dot, 40, 0);
        m_label = Add(1, 100003, square, 8, 8);
    }
    void TearDown() override {
        for (CInstance* instance : m_instances) {
            // Each instance leaves the room before it is freed, so the room never lists a freed
            // one. Package and sprites are fixture members and go only after this function.
            m_room->RemoveInstance(instance, true);
            GC_FreeObject(instance, false);
        }
        delete m_room;
        Room_SetCurrent(nullptr);
        Object_FreeEventLists();
    }
    // The object number follows the order in the package text: 0 is obj_button and 1 is obj_label.
    // The instance is also noted in m_instances, which TearDown uses to free it.
    CInstance* Add(int32_t object, int32_t id, int32_t sprite, float x, float y) {
        auto* instance = new CInstance(x, y, id, object, true);
        instance->SetSpriteIndex(sprite);
        m_room->AddInstance(instance);
        m_instances.push_back(instance);
        return instance;
    }
    static std::vector<Heard> Pressed(float x, float y) {
        g_heard.clear();
        InputEventDelivery_Get()->performAtPoint(4, x, y);
        return g_heard;
    }
    static std::vector<Heard> EnterLeave(int32_t x, int32_t y) {
        g_heard.clear();
        InputEventDelivery_Get()->enterLeave(x, y);
        return g_heard;
    }

    TestSprites m_sprites;
    std::unique_ptr<LoadedPackage> m_package;
    CRoom* m_room = new CRoom();
    std::vector<CInstance*> m_instances;
    CInstance* m_plain = nullptr;
    CInstance* m_precise = nullptr;
    CInstance* m_label = nullptr;
};

TEST_F(MouseWorld, PressesReachOnlyTheInstancesWhoseShapeHoldsThePoint) {
    Objects_InstallInputDelivery();
    EXPECT_EQ(Pressed(5, 5), (std::vector<Heard>{{100001, 4}}));
    EXPECT_EQ(Pressed(44, 4), (std::vector<Heard>{{100002, 4}})) << "the solid pixel";
    EXPECT_EQ(Pressed(43, 4), std::vector<Heard>{}) << "inside the box, not on the mask";
    EXPECT_EQ(Pressed(16, 5), std::vector<Heard>{}) << "the right edge is outside";
    // The point is still inside the shape, so only the flag can silence this press.
    m_plain->m_instanceFlags |= INSTANCE_DEACTIVATED;
    EXPECT_EQ(Pressed(5, 5), std::vector<Heard>{});
    m_plain->m_instanceFlags &= ~INSTANCE_DEACTIVATED;
}

// The calls form one mouse journey and cannot be reordered: each result is the difference between
// the instances under the old point and those under the new one.
TEST_F(MouseWorld, EnterAndLeaveFollowTheMouseAcrossInstances) {
    Objects_InstallInputDelivery();
    EXPECT_EQ(EnterLeave(100, 100), std::vector<Heard>{}) << "made elsewhere: no leave";
    EXPECT_EQ(EnterLeave(10, 10), (std::vector<Heard>{{100001, 10}, {100003, 10}})) << "over both at once";
    EXPECT_EQ(EnterLeave(10, 10), std::vector<Heard>{}) << "still over: nothing";
    EXPECT_EQ(EnterLeave(20, 20), (std::vector<Heard>{{100001, 11}})) << "left the button, still on the label";
    EXPECT_EQ(EnterLeave(44, 4), (std::vector<Heard>{{100002, 10}})) << "the label has no leave event";
    EXPECT_EQ(EnterLeave(45, 4), (std::vector<Heard>{{100002, 11}})) << "off the solid pixel";
}

} // namespace
