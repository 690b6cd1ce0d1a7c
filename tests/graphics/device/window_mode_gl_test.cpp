/*
 * Takes a GL window through a whole resize twice on one device, once for each package format. Each
 * pass presents a red frame, asks for a new size, runs the display-change countdown by hand,
 * applies the change, then checks the remade frame and presents a blue one. The second pass starts
 * from the window the first one left.
 */
#include <gtest/gtest.h>

#include "assets/textures/device_texture.h"
#include "foundation/run/run_settings.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/window_mode.h"
#include "graphics/state/gpu_state.h"
#include "platform/gpu/graphics_device_layer.h"
#include "support/gl_device_fixture.h"
#include "system/window/main_window.h"

namespace {

using WindowModeGl = GlDeviceTest;

// A size change on the GL device: the window and the frame take the new size, the new frame starts
// cleared, the window's buffer shows the next frame at that size, and the GPU state is handed down
// again as each package format says.
TEST_F(WindowModeGl, ASizeChangeMakesTheFrameAgainAtTheNewSize) {
    struct Case {
        bool newer;
        uint32_t blend;
    } cases[] = {{false, 1}, {true, 0}};
    MakeDevice(8, 6, kStartShowOnce);
    int32_t width = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newer ? "newer format" : "older format");
        RunSettings_SetNewPackageFormat(c.newer);
        ASSERT_TRUE(GR_BeginFrame());
        GR_Clear(Rgba(255, 0, 0), 1.0f, 0, kClearAll);
        ASSERT_TRUE(GR_EndFrame(true));
        // Zero differs from the start-up value of 1, so the value read after the change tells a
        // reset state (1) from a kept one (0).
        GPUState_SetRenderState(RS_BLENDENABLE, 0);

        // Widths run 8, 5, 6, so both passes ask for a real change of size.
        width = width == 6 ? 5 : 6;
        Window_SetSize(width, 4);
        // Starting at Follow enters the loop; None also ends it, and the assertion below then
        // fails.
        DisplayChangeStep step = DisplayChangeStep::Follow;
        while (step == DisplayChangeStep::Follow) {
            step = Window_CountDisplayChange();
            if (step == DisplayChangeStep::Follow) GR_StepWindowResize();
        }
        ASSERT_EQ(step, DisplayChangeStep::Apply);
        GR_ApplyWindowChange();
        EXPECT_EQ(Window_GetClientWidth(), width);
        EXPECT_EQ(Window_GetClientHeight(), 4);
        CDeviceTexture* frame = GR_BackbufferTexture();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->width, width);
        EXPECT_EQ(frame->height, 4);
        // The last frame was red, so zeros cannot be its leftover pixels.
        for (uint32_t pixel : Pixels(frame)) ASSERT_EQ(pixel, 0u);
        EXPECT_EQ(GPUState_GetRenderState(RS_BLENDENABLE), c.blend);
        EXPECT_EQ(GraphicsDeviceLayer_Get()->takeError(), 0u);

        ASSERT_TRUE(GR_BeginFrame());
        GR_Clear(Rgba(0, 0, 255), 1.0f, 0, kClearAll);
        ASSERT_TRUE(GR_EndFrame(true));
        std::vector<uint32_t> shown(static_cast<size_t>(width) * 4);
        ASSERT_TRUE(GraphicsDeviceLayer_Get()->readWindow(0, 0, width, 4, shown.data()));
        for (uint32_t pixel : shown) ASSERT_EQ(pixel, Rgba(0, 0, 255));
    }
    // The setting outlives the test, and the last case turned it on.
    RunSettings_SetNewPackageFormat(false);
}

} // namespace
