#include <gtest/gtest.h>

#include "draw/draw_registrars.h"
#include "graphics/device/frame_pacer.h"
#include "graphics/device/graphics_device.h"
#include "script/builtins/builtin_functions.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/gl_device_fixture.h"

namespace {

using FramePacingGl = GlDeviceTest;

// The GL device has no wait for the vertical blank of its own: the first paced present falls back,
// with its line, to the vsync setting as the swap interval. SDL tells no refresh rate for the
// window here, so the rate stays 60 and presents are never taken to wait for the blank.
TEST_F(FramePacingGl, TheFirstPacedPresentFallsBackAndTheRateStays60) {
    MakeDevice(8, 8, kStartShowOnce | kStartVsync);
    int32_t index;
    if (!Function_Find("display_get_frequency", &index)) RegisterGraphicsFunctions();
    EXPECT_EQ(CallBuiltinReal("display_get_frequency", {}), 60.0);

    ConsoleCapture console;
    GR_FramePacer_SetTarget(60, 1);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(GR_BeginFrame());
        ASSERT_TRUE(GR_EndFrame(true));
    }
    EXPECT_EQ(console.Output(),
              "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
    EXPECT_TRUE(GR_GetFramePacer().vsyncTimingFailed);
    EXPECT_EQ(GR_GetFramePacer().swapInterval, 1);
    EXPECT_FALSE(GR_FramePacer_PresentWaitsForBlank());
    EXPECT_EQ(CallBuiltinReal("display_get_frequency", {}), 60.0);
}

} // namespace
