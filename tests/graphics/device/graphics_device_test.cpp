#include <gtest/gtest.h>

#include "graphics/device/graphics_device.h"
#include "platform/gpu/graphics_device_layer.h"
#include "platform/window/window_layer.h"
#include "system/window/main_window.h"

namespace {

int g_shown = 0;

// The device records its back buffer's size with the window, where the window's code and the
// browser size variables read it. A device that draws shows the window at its first present; the
// null device, which never presents anything, shows it as soon as it exists.
TEST(GraphicsDevice, TheBackBufferSizeLivesWithTheWindowAndTheNullDeviceShowsIt) {
    WindowLayer layer = NullWindowLayer;
    layer.show = [] { ++g_shown; };
    WindowLayer_Install(&layer);
    WindowState_Reset();
    g_shown = 0;
    ASSERT_TRUE(Window_Create(320, 200));
    EXPECT_EQ(g_shown, 0) << "created hidden";

    ASSERT_TRUE(GR_D3D_Init(320, 200, 0));
    int32_t width = 0, height = 0;
    Window_GetBackBufferSize(&width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    EXPECT_EQ(g_shown, 1);
    GR_D3D_Finish();
    Window_GetBackBufferSize(&width, &height);
    EXPECT_EQ(width, 0) << "no device, no back buffer";
    EXPECT_EQ(height, 0);

    GraphicsDeviceLayer drawing = NullGraphicsDeviceLayer;
    drawing.name = "drawing";
    GraphicsDeviceLayer_Install(&drawing);
    ASSERT_TRUE(GR_D3D_Init(640, 480, 0));
    EXPECT_EQ(g_shown, 1) << "a device that presents shows the window itself";
    GR_GetBackBufferSize(&width, &height);
    EXPECT_EQ(width, 640);
    GR_D3D_Finish();
    GraphicsDeviceLayer_Install(nullptr);

    Window_Destroy();
    WindowLayer_Install(nullptr);
    WindowState_Reset();
}

} // namespace
