#include <gtest/gtest.h>

#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "objects/instances/instance.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_pools.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "support/instance_fixture.h"
#include "support/scope_end.h"

namespace {

// A layer of the fixture's room with a sprite element (of no sprite: no frames to wrap around) and
// a tilemap of no tile set, in the layer model.
class LayerUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        newerBefore = RunSettings_NewPackageFormat();
        timerBefore = GameSpeedTimer;
        RunSettings_SetNewPackageFormat(true);
        Layer_ResetState();
        object = world.AddObject("obj");
        layer = Layer_Create(Room(), 10, "Moving");
        sprite = Layer_NewSpriteElement();
        sprite->m_spriteIndex = -1;
        sprite->m_imageSpeed = 2.0f;
        sprite->m_speedType = 1;
        Layer_AddElement(Room(), layer, sprite, true);
    }
    void TearDown() override {
        GameSpeedTimer = timerBefore;
        RunSettings_SetNewPackageFormat(newerBefore);
    }
    CRoom* Room() { return &world.Room(); }

    bool newerBefore = false;
    CFrameTimer timerBefore{};
    InstanceFixture world;
    int32_t object = 0;
    CLayer* layer = nullptr;
    CLayerSpriteElement* sprite = nullptr;
};

// Per step and per second: a second's speed is shared out over the game's rate; the layer itself
// moves by its speeds either way.
TEST_F(LayerUpdate, ImagesAdvanceByTheirUnitAndLayersByTheirSpeeds) {
    struct Case {
        int32_t speedType;
        double fps;
        float expected;
    };
    for (const Case& c : {Case{1, 60.0, 2.0f}, Case{0, 4.0, 0.5f}, Case{0, 40.0, 0.05f}}) {
        SCOPED_TRACE(c.speedType * 1000 + c.fps);
        FrameTimer_SetFPS(&GameSpeedTimer, c.fps);
        sprite->m_imageIndex = 0.0f;
        sprite->m_speedType = c.speedType;
        layer->m_x = layer->m_y = 0.0f;
        layer->m_hspeed = 1.5f;
        layer->m_vspeed = -2.0f;
        Room()->UpdateLayers();
        EXPECT_EQ(sprite->m_imageIndex, c.expected);
        EXPECT_EQ(layer->m_x, 1.5f);
        EXPECT_EQ(layer->m_y, -2.0f);
    }
}

// Elements behind a deactivated instance's element wait for that step.
TEST_F(LayerUpdate, ADeactivatedInstanceStopsTheElementsBehindIt) {
    FrameTimer_SetFPS(&GameSpeedTimer, 60.0);
    CInstance* sleeper = world.AddInstance(object, 100001, 10.0f);
    Layer_AddInstance(Room(), layer, sleeper);
    sleeper->m_instanceFlags |= INSTANCE_DEACTIVATED;
    Layer_UpdateInstanceOrder(Room(), sleeper);
    CLayerSpriteElement* behind = Layer_NewSpriteElement();
    behind->m_spriteIndex = -1;
    behind->m_imageSpeed = 1.0f;
    behind->m_speedType = 1;
    Layer_AddElement(Room(), layer, behind, true);
    LayerList_Unlink(&layer->m_elements, behind);
    LayerList_Append(&layer->m_elements, behind);
    Room()->UpdateLayers();
    EXPECT_EQ(sprite->m_imageIndex, 2.0f);
    EXPECT_EQ(behind->m_imageIndex, 0.0f);
}

// A layer keeps count of the elements the step animates as they join and leave it, so that a layer
// of instances alone is passed over; one animated element behind live instances still advances.
TEST_F(LayerUpdate, TheAnimatedElementsOfALayerAreCountedAsTheyComeAndGo) {
    FrameTimer_SetFPS(&GameSpeedTimer, 60.0);
    CLayer* crowd = Layer_Create(Room(), 20, "Crowd");
    for (int32_t i = 0; i < 3; ++i) Layer_AddInstance(Room(), crowd, world.AddInstance(object, 100010 + i, 0.0f));
    EXPECT_EQ(crowd->m_elements.count, 3);
    EXPECT_EQ(crowd->m_elements.animated, 0) << "instances are not animated by the layer";
    CLayerSpriteElement* behind = Layer_NewSpriteElement();
    behind->m_spriteIndex = -1;
    behind->m_imageSpeed = 1.0f;
    behind->m_speedType = 1;
    CLayerElementBase* tilemap = Layer_NewElement(LAYER_ELEMENT_TILEMAP);
    CLayerElementBase* background = Layer_NewElement(LAYER_ELEMENT_BACKGROUND);
    // Each goes behind the leading run of active instances.
    for (CLayerElementBase* element : {static_cast<CLayerElementBase*>(behind), tilemap, background})
        Layer_AddElement(Room(), crowd, element, true);
    ASSERT_EQ(crowd->m_elements.first->m_type, static_cast<uint32_t>(LAYER_ELEMENT_INSTANCE));
    EXPECT_EQ(crowd->m_elements.animated, 3);
    crowd->m_hspeed = 1.0f;
    Room()->UpdateLayers();
    EXPECT_EQ(behind->m_imageIndex, 1.0f) << "walked to behind the instances";
    EXPECT_EQ(crowd->m_x, 1.0f);
    for (CLayerElementBase* gone : {tilemap, background, static_cast<CLayerElementBase*>(behind)})
        Layer_RemoveElement(Room(), crowd, gone, false);
    EXPECT_EQ(crowd->m_elements.animated, 0);
    EXPECT_EQ(crowd->m_elements.count, 3);
    Room()->UpdateLayers();
    EXPECT_EQ(crowd->m_x, 2.0f) << "the layer itself still moves";
}

// Legacy background slots scroll by their speeds, once a call, in either package format.
TEST_F(LayerUpdate, BackgroundSlotsScrollByTheirSpeeds) {
    RunSettings_SetNewPackageFormat(false);
    CRoomBackground& slot = Room()->m_backgrounds[3];
    slot.x = 1.0f;
    slot.hspeed = 2.5f;
    slot.vspeed = -1.0f;
    Room()->ScrollBackgrounds();
    Room()->ScrollBackgrounds();
    EXPECT_EQ(slot.x, 6.0f);
    EXPECT_EQ(slot.y, -2.0f);
    Room()->UpdateLayers();
    EXPECT_EQ(layer->m_x, 0.0f) << "the older format has no layers to move";
}

} // namespace
