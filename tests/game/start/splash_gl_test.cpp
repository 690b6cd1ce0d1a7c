#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/png_reader.h"
#include "assets/textures/embedded_textures.h"
#include "assets/textures/texture_table.h"
#include "game/start/splash.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/state/gpu_state.h"
#include "graphics/textures/page_decode.h"
#include "packbuilder/png_page.h"
#include "script/package/game_header.h"
#include "support/file_area_tree.h"
#include "support/gl_device_fixture.h"

namespace {

// Each case says whether the header asks for the built-in image, and takes the flag off again.
class Splash : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        g_GameHeader.infoFlags = 0;
        EmbeddedTextures_InitProgram();
        PageDecode_Reset();
    }
    void TearDown() override {
        g_GameHeader.infoFlags = 0;
        GlDeviceTest::TearDown();
    }
};

// Within `tolerance` on each of red, green and blue.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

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

// With the header's flag the built-in 1920 x 1080 loading image fills a 16 x 9 window: each pixel
// away from the lettering shows the image's colour where its centre falls.
TEST_F(Splash, TheHeaderFlagShowsTheBuiltInImage) {
    FileAreaTree tree;
    g_GameHeader.infoFlags = INFO_SPLASH;
    ASSERT_TRUE(Splash_IsWanted());
    MakeDevice(16, 9, kStartShowOnce, false);
    PNGReadState image;
    image.data = EmbeddedTextures_GetData(kEmbeddedLoadingImage);
    image.size = EmbeddedTextures_GetSize(kEmbeddedLoadingImage);
    ASSERT_TRUE(ReadPNG(&image));
    ASSERT_EQ(image.width, 1920);
    GR_BeginFrame();
    GR_Clear(Rgba(255, 0, 255), 1.0f, 0, kClearAll);
    const int32_t before = TextureTable_Count();
    Splash_DrawFrame(0);
    ASSERT_TRUE(Texture_Exists(before));
    EXPECT_EQ(Texture_GetEntry(before)->engineOwned, 1);
    const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
    for (int y : {0, 1, 7, 8})
        for (int x = 0; x < 16; ++x) {
            const uint32_t texel = image.pixels[static_cast<size_t>((y * 2 + 1) * 60) * 1920 + (x * 2 + 1) * 60];
            EXPECT_TRUE(Near(pixels[y * 16 + x], texel, 2)) << x << "," << y << ": " << std::hex << pixels[y * 16 + x] << " vs " << texel;
        }
    PNGReadState_Free(&image);
    Splash_DrawFrame(-1);
    GR_EndFrame(false);
    EXPECT_FALSE(Texture_Exists(before));
}

// The five frames filter the image (the two texels of a 2 x 1 image blend where the halves meet),
// and the game's filtering setting is back afterwards.
TEST_F(Splash, TheFramesFilterAndPutTheSettingBack) {
    FileAreaTree tree;
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(packbuilder::EncodePixelsPng(2, 1, {Rgba(255, 0, 0), Rgba(0, 0, 255)}, true, &png, &error)) << error;
    tree.Write("game/splash.png", std::string(png.begin(), png.end()));
    MakeDevice(8, 8, kStartShowOnce, false);
    GPUState_SetTextureInterpolation(false);
    const int32_t before = TextureTable_Count();
    ShowSplash();
    EXPECT_FALSE(GR_GetTextureInterpolation());
    EXPECT_FALSE(Texture_Exists(before));
    const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
    const uint32_t left = pixels[3 * 8 + 3], right = pixels[3 * 8 + 4];
    for (uint32_t middle : {left, right}) {
        EXPECT_GT(middle & 0xFF, 0u) << std::hex << middle;
        EXPECT_GT(middle >> 16 & 0xFF, 0u) << std::hex << middle;
    }
    EXPECT_GT(left & 0xFF, right & 0xFF) << "more red left of the middle";
}

} // namespace
