#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/texture_table.h"
#include "game/splash.h"
#include "graphics/device_textures.h"
#include "graphics/frame_clear.h"
#include "graphics/graphics_device.h"
#include "packbuilder/png_page.h"
#include "support/file_area_tree.h"
#include "support/gl_device_fixture.h"

namespace {

using Splash = GlDeviceTest;

// "splash.png" in the game's folder, 2 x 1 (red, blue), fills the width of an 8 x 8 window and is
// centred in its height: rows 2 to 5, red on the left, blue on the right, black around it. The
// image goes when the splash is done.
TEST_F(Splash, TheGamesImageIsFittedIntoTheWindow) {
    FileAreaTree tree;
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(packbuilder::EncodePixelsPng(2, 1, {Rgba(255, 0, 0), Rgba(0, 0, 255)}, true, &png, &error)) << error;
    tree.Write("game/splash.png", std::string(png.begin(), png.end()));
    ASSERT_TRUE(Splash_IsWanted());
    MakeDevice(8, 8, kStartShowOnce, false);
    GR_BeginFrame();
    GR_Clear(Rgba(0, 0, 0), 1.0f, 0, kClearAll);
    const int32_t before = TextureTable_Count();
    Splash_DrawFrame(0);
    ASSERT_TRUE(Texture_Exists(before)) << "the splash takes the next slot";
    const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t expected = y < 2 || y >= 6 ? Rgba(0, 0, 0) : x < 4 ? Rgba(255, 0, 0) : Rgba(0, 0, 255);
            EXPECT_EQ(pixels[y * 8 + x], expected) << x << "," << y;
        }
    Splash_DrawFrame(-1);
    GR_EndFrame(false);
    EXPECT_FALSE(Texture_Exists(before)) << "the splash's texture is freed";
}

} // namespace
