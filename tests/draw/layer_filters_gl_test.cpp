#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "draw/room_draw/layer_draw.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/effects/effect_instance.h"
#include "graphics/effects/effects_manager.h"
#include "graphics/state/view.h"
#include "objects/events/event_context.h"
#include "packbuilder/source.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/room_table.h"
#include "support/gl_package_fixture.h"
#include "system/window/app_surface.h"

namespace {

constexpr uint32_t kFiltersPaper = Rgba(200, 100, 50);
constexpr uint32_t kFiltersInk = Rgba(20, 40, 240);
constexpr uint32_t Turned(uint32_t colour) { return (~colour & 0xFFFFFFu) | (colour & 0xFF000000u); }

// tests/packages/filters.kpk loaded with the device in place, its room current and its layers'
// effects made as the game's start makes them.
class LayerFilters : public GlPackageTest {
protected:
    void SetUp() override {
        GlPackageTest::SetUp();
        EffectsManager_ForgetDescriptions();
        Surfaces_Reset();
        MakeDevice(8, 8, kStartShowOnce, false);
        ASSERT_TRUE(LoadPackageFile("tests/packages/filters.kpk"));
        GR_BeginFrame();
        m_savedRoom = Room_Current();
        Room_SetCurrent(Room_Find(0));
        EffectsManager_Init();
    }
    void TearDown() override {
        Room_SetCurrent(m_savedRoom);
        GR_FlushBatch();
        GR_EndFrame(false);
        EffectsManager_Shutdown();
        Surfaces_Reset();
        AppSurface_Reset();
        GlPackageTest::TearDown();
    }

    // The room's layers drawn into a new 800 x 600 surface, as the Draw pass draws them.
    int32_t DrawRoom() {
        const int32_t target = Surface_Create(800, 600, -1);
        Surface_SetTarget(0, target);
        const float cull[4] = {0, 0, 800, 600};
        Room_DrawLayers(cull);
        Surface_ResetTarget();
        return target;
    }

    CRoom* m_savedRoom = nullptr;
};

// The ink goes through the filter twice (its own layer's, then the whole target's) and lands as it
// was; the paper goes through once. A filter not told the target's size would leave black.
TEST_F(LayerFilters, BothModesOverAKnownPicture) {
    const int32_t target = DrawRoom();
    const struct {
        int32_t x, y;
        uint32_t value;
    } cases[] = {
        {1, 1, kFiltersInk},
        {3, 3, kFiltersInk},
        {5, 1, Turned(kFiltersPaper)},
        {700, 500, Turned(kFiltersPaper)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(Surface_GetPixels(target, c.x, c.y, 1, 1).at(0), c.value);
    }
}

// Each layer's filter alone: switched off, a layer draws as one without; the single-layer filter
// alone leaves the paper as it was and turns the ink over.
TEST_F(LayerFilters, EachModeAlone) {
    const struct {
        const char* off;
        uint32_t ink, paper;
    } cases[] = {
        {"Whole", Turned(kFiltersInk), kFiltersPaper},
        {"Ink", Turned(kFiltersInk), Turned(kFiltersPaper)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.off);
        for (const char* name : {"Ink", "Whole"}) Layer_FindByName(Room_Current(), name)->m_fxActive = 1;
        Layer_FindByName(Room_Current(), c.off)->m_fxActive = 0;
        const int32_t target = DrawRoom();
        EXPECT_EQ(Surface_GetPixels(target, 1, 1, 1, 1).at(0), c.ink);
        EXPECT_EQ(Surface_GetPixels(target, 700, 500, 1, 1).at(0), c.paper);
        Surface_Free(target, true);
    }
}

} // namespace
