#include <gtest/gtest.h>

#include <cstring>

#include "assets/textures/device_texture.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/render_targets.h"
#include "script/errors/runtime_error.h"
#include "support/gl_device_fixture.h"

namespace {

using DeviceTextures = GlDeviceTest;

// Without the exact flag each side rounds up to a power of two, at most the largest side; with it
// the size stays and there is no CPU copy.
TEST_F(DeviceTextures, SizesRoundToPowersOfTwoUnderTheLargestSide) {
    const struct {
        int32_t width, height;
        uint32_t flags;
        int32_t madeWidth, madeHeight;
        bool cpu;
    } cases[] = {
        {300, 200, 0, 512, 256, true},
        {3000, 10, 0, 2048, 16, true},
        {1, 1, 0, 1, 1, true},
        {300, 200, TEXTURE_CREATE_TARGET, 300, 200, false},
        {0, 5, 0, 0, 0, false},
    };
    // No device yet: the largest side is 2048.
    ASSERT_EQ(GR_GetMaxTextureSize(), 2048);
    for (const auto& c : cases) {
        CDeviceTexture* texture = GR_Texture_CreateDevice(c.width, c.height, 0, c.flags, kDeviceFormatRGBA8);
        EXPECT_EQ(texture->width, c.madeWidth) << c.width << " x " << c.height;
        EXPECT_EQ(texture->height, c.madeHeight) << c.width << " x " << c.height;
        EXPECT_EQ(texture->cpuPixels != nullptr, c.cpu) << c.width << " x " << c.height;
        GR_Texture_Free(texture);
    }
    MakeDevice(4, 4, kStartShowOnce);
    EXPECT_EQ(GR_GetMaxTextureSize(), 16384) << "llvmpipe's";
}

// A 3 x 2 image in a 4 x 2 texture repeats its last column in column 3 and writes no row beyond
// the texture; a 2 x 1 image in a 4 x 2 one repeats its row once below and its last pixel at (2, 1).
TEST_F(DeviceTextures, UploadRepeatsTheImagesEdgeOnePixelBeyondIt) {
    const uint32_t image[] = {1, 2, 3, 4, 5, 6};
    CDeviceTexture* texture = GR_Texture_CreateDevice(4, 2, 0, 0, kDeviceFormatRGBA8);
    texture->cpuPixels[7] = 0xEE;
    ASSERT_TRUE(texture->UploadPixels(3, 2, image));
    const uint32_t wide[] = {1, 2, 3, 3, 4, 5, 6, 6};
    EXPECT_EQ(std::memcmp(texture->cpuPixels, wide, sizeof wide), 0);

    const uint32_t row[] = {7, 8};
    CDeviceTexture* tall = GR_Texture_CreateDevice(4, 2, 0, 0, kDeviceFormatRGBA8);
    ASSERT_TRUE(tall->UploadPixels(2, 1, row));
    const uint32_t padded[] = {7, 8, 8, 0, 7, 8, 8, 0};
    EXPECT_EQ(std::memcmp(tall->cpuPixels, padded, sizeof padded), 0) << "the rest stays zero";
    GR_Texture_Free(texture);
    GR_Texture_Free(tall);
}

// A full chain for the longer side, capped by the levels a page asked for; render targets take
// none; a texture is remade when the mip setting disagrees with its objects.
TEST_F(DeviceTextures, MipLevelsFollowTheLongerSideAndTheirCap) {
    MakeDevice(4, 4, kStartShowOnce);
    const struct {
        int32_t width, height, asked;
        uint32_t flags;
        int32_t setting;
        int32_t levels;
    } cases[] = {
        {256, 64, 0, 0, 1, 9},
        {1024, 1024, 2, TEXTURE_CREATE_MIPS, 2, 3},
        {1024, 1024, 2, 0, 2, 1},
        {256, 64, 0, 0, 0, 1},
        {64, 64, 0, TEXTURE_CREATE_TARGET, 1, 1},
    };
    for (const auto& c : cases) {
        CDeviceTexture* texture = GR_Texture_CreateDevice(c.width, c.height, c.asked, c.flags, kDeviceFormatRGBA8);
        GR_Texture_Prepare(texture, false, c.setting);
        ASSERT_NE(texture->objects, nullptr);
        EXPECT_EQ(texture->objects->mipLevels, c.levels) << c.width << " x " << c.height << " setting " << c.setting;
        GR_Texture_Prepare(texture, false, 0);
        EXPECT_EQ(texture->objects->mipLevels, 1) << "mips off remakes it";
        GR_Texture_Free(texture);
    }
}

// A region uploaded from the CPU copy reaches the device; outside the texture it is clipped.
TEST_F(DeviceTextures, UpdateRegionUploadsTheClippedRectangle) {
    MakeDevice(4, 4, kStartShowOnce);
    CDeviceTexture* texture = GR_Texture_CreateDevice(4, 4, 0, 0, kDeviceFormatRGBA8);
    GR_Texture_Prepare(texture, false, -1);
    for (int i = 0; i < 16; ++i) texture->cpuPixels[i] = Rgba(i, 0, 0);
    EXPECT_TRUE(GR_Texture_UpdateRegion(texture, 2, -1, 5, 2));
    const std::vector<uint32_t> pixels = Pixels(texture);
    ASSERT_EQ(pixels.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        const bool inside = i % 4 >= 2 && i / 4 == 0;
        EXPECT_EQ(pixels[i], inside ? Rgba(i, 0, 0) : 0u) << i;
    }
    EXPECT_FALSE(GR_Texture_UpdateRegion(GR_BackbufferTexture(), 0, 0, 1, 1)) << "a target has no CPU copy";
    GR_Texture_Free(texture);
}

TEST_F(DeviceTextures, TheRenderTargetStackHasNineLevelsOfFourSlots) {
    MakeDevice(4, 4, kStartShowOnce);
    GR_BeginFrame();
    EXPECT_EQ(GR_GetRenderTarget(0, 0), GR_BackbufferTexture());
    EXPECT_TRUE(GR_PopRenderTarget());
    EXPECT_EQ(GR_GetRenderTargetLevel(), 0) << "popping at level 0 stays there";
    for (int level = 1; level <= 8; ++level) ASSERT_TRUE(GR_PushRenderTarget());
    EXPECT_EQ(GR_GetRenderTarget(8, 0), GR_BackbufferTexture()) << "a level starts as a copy";
    EXPECT_FALSE(GR_PushRenderTarget()) << "no tenth level";
    CDeviceTexture* surface = GR_Texture_CreateDevice(4, 4, 0, TEXTURE_CREATE_TARGET, kDeviceFormatRGBA8);
    EXPECT_FALSE(GR_SetRenderTarget(4, surface));
    EXPECT_EQ(GR_GetRenderTarget(8, 3), nullptr) << "nothing stored";
    for (int level = 8; level > 0; --level) GR_PopRenderTarget();
    GR_Texture_Free(surface);
    GR_EndFrame(false);
}

// Drawing goes into a surface pushed on the stack; the surface cannot be sampled while it is a
// target, nor freed; the back-buffer texture may be freed while it is one.
TEST_F(DeviceTextures, ASurfaceBeingDrawnIntoIsNeitherSampledNorFreed) {
    MakeDevice(4, 4, kStartShowOnce);
    GR_BeginFrame();
    CDeviceTexture* surface = GR_Texture_CreateDevice(2, 2, 0, TEXTURE_CREATE_TARGET, kDeviceFormatRGBA8);
    ASSERT_TRUE(GR_PushRenderTarget());
    ASSERT_TRUE(GR_SetRenderTarget(0, surface));
    GR_Clear(Rgba(7, 8, 9), 1.0f, 0, kClearAll);
    GR_SetTexture(1, surface);
    EXPECT_EQ(GR_GetStageTexture(1), nullptr) << "refused while it is a target";
    EXPECT_THROW(GR_Texture_Free(surface), CVVTLException);
    GR_PopRenderTarget();
    const std::vector<uint32_t> pixels = Pixels(surface);
    for (uint32_t pixel : pixels) EXPECT_EQ(pixel, Rgba(7, 8, 9));
    GR_SetTexture(1, surface);
    EXPECT_EQ(GR_GetStageTexture(1), surface);
    EXPECT_TRUE(GR_Texture_Free(surface));
    EXPECT_EQ(GR_GetStageTexture(1), nullptr) << "a freed texture leaves its stage";
    GR_EndScene();
    GR_BeginScene();
    EXPECT_EQ(GR_GetRenderTarget(0, 0), GR_BackbufferTexture());
    GR_RecreateBackbufferTexture();
    EXPECT_EQ(GR_GetRenderTarget(0, 0), nullptr) << "freed while it was the target";
    GR_EndFrame(false);
}

} // namespace
