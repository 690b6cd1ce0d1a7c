#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "assets/textures/texture_table.h"
#include "draw/room_draw/app_surface_window.h"
#include "draw/room_draw/room_draw.h"
#include "draw/room_draw/room_draw_state.h"
#include "draw/room_draw_records.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/render_targets.h"
#include "graphics/device/surfaces.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "platform/gpu/gl_device.h"
#include "rooms/room.h"
#include "support/gl_device_fixture.h"
#include "system/window/app_surface.h"
#include "system/window/main_window.h"
#include "system/window/room_draw_values.h"
#include "system/window/view_mappings.h"

namespace {

// Whole frames of a room of the test's own drawn through the application surface, as the frame
// tick draws them, with what each frame asked of GL counted.
class IdleFrame : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        MakeDevice(kWidth, kHeight, kStartShowOnce, false);
        AppSurface_Reset();
        Window_ResetViewMappings();
        RoomDraw_ResetState();
        RoomDrawValues_Reset();
        Window_SetColour(0xFF00FF00u); // green: a clear of the window in its colour would show
        m_savedRoom = Room_Current();
        m_room = std::make_unique<CRoom>();
        m_room->m_width = kWidth;
        m_room->m_height = kHeight;
        m_room->m_showColour = true;
        m_room->m_clearDisplayBuffer = true;
        m_room->m_colour = 0x00402010u; // blue 0x40, green 0x20, red 0x10
        Room_SetCurrent(m_room.get());
    }
    void TearDown() override {
        Room_SetCurrent(m_savedRoom);
        m_room.reset();
        RoomDrawRecords_Reset();
        GlDeviceTest::TearDown();
    }

    // One frame, drawn by `draw` (the room draw unless another is given), and what it asked of GL.
    template <typename Draw>
    GlDeviceWork Frame(Draw draw) {
        const GlDeviceWork before = GlDevice_Work();
        EXPECT_TRUE(GR_BeginFrame());
        draw();
        EXPECT_TRUE(GR_EndFrame(true));
        const GlDeviceWork after = GlDevice_Work();
        return {after.clears - before.clears, after.presentClears - before.presentClears,
                after.blits - before.blits, after.draws - before.draws, after.depthClears - before.depthClears};
    }
    GlDeviceWork Frame() {
        return Frame([] { Room_Draw(); });
    }
    std::vector<uint32_t> Window() {
        std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
        EXPECT_TRUE(GraphicsDeviceLayer_Get()->readWindow(0, 0, kWidth, kHeight, pixels.data()));
        return pixels;
    }

    static constexpr int32_t kWidth = 16;
    static constexpr int32_t kHeight = 12;
    static constexpr uint32_t kRoomColour = Rgba(0x10, 0x20, 0x40);
    std::unique_ptr<CRoom> m_room;
    CRoom* m_savedRoom = nullptr;
};

// A frame that draws nothing costs one clear of the window, in the room's colour: the surface's
// clear, the frame's clear in the window colour and the copies between them are never made.
TEST_F(IdleFrame, AFrameThatDrawsNothingIsOneClearOfTheWindow) {
    Frame(); // the application surface is made
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const GlDeviceWork work = Frame();
        EXPECT_EQ(work.clears, 1);
        EXPECT_EQ(work.presentClears, 1);
        EXPECT_EQ(work.blits, 0);
        EXPECT_EQ(work.draws, 0);
        EXPECT_EQ(Window(), std::vector<uint32_t>(kWidth * kHeight, kRoomColour));
    }
    // What was put off is made when the surface is read: it holds the room's colour.
    EXPECT_EQ(Pixels(Texture_GetDevice(Surface_GetTexture(AppSurface_State().id))),
              std::vector<uint32_t>(kWidth * kHeight, kRoomColour));
}

// Drawing into the application surface makes its clear and one copy to the window, and nothing of
// the frame's own clear; the next frame that draws nothing is one window clear again. The drawn
// frame is the room draw's steps with a rectangle among them. The surface's depth and stencil are
// cleared by the first drawn frame alone: no draw tests or writes them.
TEST_F(IdleFrame, ADrawnFrameIsTheSurfacesClearItsDrawAndOneCopyToTheWindow) {
    Frame();
    const int32_t app = AppSurface_State().id;
    const uint32_t ink = Rgba(200, 100, 0);
    for (int32_t drawnFrame = 0; drawnFrame < 2; ++drawnFrame) {
        SCOPED_TRACE(drawnFrame);
        const GlDeviceWork drawn = Frame([app] {
            ASSERT_TRUE(Surface_SetTarget(0, app));
            GR_Clear(kRoomColour, 1.0f, 0, kClearAll);
            GR_SetMatrixAndInvalidate(kMatrixView, &kMatrixIdentity);
            GR_SetMatrixAndInvalidate(kMatrixProjection, &kMatrixIdentity);
            DrawRect(-1.0f, 1.0f, 0.0f, 0.0f, ink); // the top-left quarter
            ASSERT_TRUE(Surface_ResetTarget());
            GR_Clear(Rgba(0, 255, 0), 1.0f, 0, kClearAll); // the window colour, which the copy covers
            GR_SetViewport(0, 0, kWidth, kHeight);
            AppSurface_DrawToWindow(app, 0, 0, kWidth, kHeight, false, true);
        });
        EXPECT_EQ(drawn.clears, 1) << "the surface's, before the draw";
        EXPECT_EQ(drawn.depthClears, drawnFrame == 0 ? 1 : 0);
        EXPECT_EQ(drawn.presentClears, 0);
        EXPECT_EQ(drawn.draws, 1);
        EXPECT_EQ(drawn.blits, 1) << "the surface onto the window";
        const std::vector<uint32_t> window = Window();
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                ASSERT_EQ(window[y * kWidth + x], x < kWidth / 2 && y < kHeight / 2 ? ink : kRoomColour)
                    << x << "," << y;
    }

    const GlDeviceWork idle = Frame();
    EXPECT_EQ(idle.clears, 1);
    EXPECT_EQ(idle.presentClears, 1);
    EXPECT_EQ(idle.blits + idle.draws, 0);
    EXPECT_EQ(Window(), std::vector<uint32_t>(kWidth * kHeight, kRoomColour));
}

} // namespace
