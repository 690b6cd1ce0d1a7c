#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "assets/textures/device_texture.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/render_targets.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/state_manager.h"
#include "graphics/state/view.h"
#include "graphics/textures/texture_pixels.h"
#include "support/gl_device_fixture.h"

namespace {

constexpr uint32_t kClearBlack = Rgba(0, 0, 0);
constexpr uint32_t kClearPaper = Rgba(30, 60, 90);
constexpr uint32_t kClearInk = Rgba(250, 200, 100);

// A frame open on the 8 x 8 back-buffer texture, cleared to paper, blending off.
class Clears : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        MakeDevice(8, 8, kStartShowOnce);
        GR_BeginFrame();
        GPUState_SetRenderState(RS_BLENDENABLE, 0);
        GR_Clear(kClearPaper, 1.0f, 0, kClearAll);
    }
    void TearDown() override {
        GR_EndFrame(false);
        GlDeviceTest::TearDown();
    }
    std::vector<uint32_t> Screen() { return Pixels(GR_BackbufferTexture()); }
};

bool InViewport(int x, int y) { return x >= 1 && x < 4 && y >= 2 && y < 7; }

// A clear of a viewport smaller than the target changes only the viewport's pixels, and leaves the
// matrices and the device's state values as they were.
TEST_F(Clears, APartialClearChangesOnlyTheViewport) {
    const Matrix44 world = {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 3, 4, 0, 1}};
    GR_SetMatrix(kMatrixWorld, &world);
    GPUState_SetRenderState(RS_CULLMODE, 2);
    GPUState_SetRenderState(RS_COLORWRITEENABLE, 0x3);
    GPUState_SetRenderState(RS_ZTESTENABLE, 1);
    GR_FlushBatch();
    StateValues before;
    std::memcpy(&before, &StateManager_Values(), sizeof before);
    GR_SetViewport(1, 2, 3, 5);
    const int32_t clears = GR_GetClearCount();
    GR_Clear(kClearInk, 1.0f, 0, kClearColour);
    EXPECT_EQ(GR_GetClearCount(), clears + 1);
    EXPECT_EQ(GR_GetClearColour(), kClearPaper) << "only a whole-target clear records its colour";
    const std::vector<uint32_t> pixels = Screen();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(pixels[y * 8 + x], InViewport(x, y) ? kClearInk : kClearPaper) << x << "," << y;
    Matrix44 after;
    GR_GetMatrix(kMatrixWorld, &after);
    EXPECT_EQ(std::memcmp(&after, &world, sizeof world), 0);
    GR_GetMatrix(kMatrixView, &after);
    EXPECT_EQ(std::memcmp(&after, &kMatrixIdentity, sizeof after), 0);
    EXPECT_EQ(std::memcmp(&StateManager_Values(), &before, sizeof before), 0);
    EXPECT_NE(StateManager_DirtyBits() & kStateDirtyAllValues, 0u) << "the states are built again for the next draw";
}

// Flags 2 clear depth only, in both paths: the colours stay, and the depth the clear left is found
// by a depth test. A near quad first leaves depth 0.2 everywhere; the whole-target clear puts 1
// back everywhere, the partial one its depth argument, 0.4, inside the viewport only; a quad at
// 0.3 then passes exactly where the depth is above it.
TEST_F(Clears, ADepthOnlyClearLeavesColoursInBothPaths) {
    for (const bool partial : {false, true}) {
        SCOPED_TRACE(partial ? "partial" : "whole");
        GR_SetViewport(0, 0, 8, 8);
        GR_Clear(kClearPaper, 1.0f, 0, kClearAll);
        GPUState_SetRenderState(RS_ZTESTENABLE, 1);
        GPUState_SetRenderState(RS_ZWRITEENABLE, 1);
        FillQuad(kClearInk, 0.2f);
        if (partial) GR_SetViewport(1, 2, 3, 5);
        GR_Clear(kClearBlack, 0.4f, 0, kClearDepth);
        for (const uint32_t pixel : Screen()) EXPECT_EQ(pixel, kClearInk);
        GR_SetViewport(0, 0, 8, 8);
        FillQuad(kClearBlack, 0.3f);
        GPUState_SetRenderState(RS_ZTESTENABLE, 0);
        const std::vector<uint32_t> pixels = Screen();
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool passes = !partial || InViewport(x, y);
                EXPECT_EQ(pixels[y * 8 + x], passes ? kClearBlack : kClearInk) << x << "," << y;
            }
        }
    }
}

// A read hanging over the left and top edges gives a block of the size asked for, zero where
// nothing was read; a read larger than any texture can be gives nothing.
TEST_F(Clears, AReadOverTheLeftAndTopEdgesGivesZeros) {
    GR_SetViewport(0, 0, 2, 2);
    GR_Clear(kClearInk, 1.0f, 0, kClearColour);
    uint32_t* block = GR_Texture_ReadPixels(GR_BackbufferTexture(), -1, -2, 4, 4);
    ASSERT_NE(block, nullptr);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int tx = x - 1, ty = y - 2;
            const uint32_t expected = tx < 0 || ty < 0 ? 0u : tx < 2 && ty < 2 ? kClearInk : kClearPaper;
            EXPECT_EQ(block[y * 4 + x], expected) << x << "," << y;
        }
    }
    MemoryManager_Free(block);
    EXPECT_EQ(GR_Texture_ReadPixels(GR_BackbufferTexture(), -8, -8, 8, 8), nullptr) << "nothing inside";
    EXPECT_EQ(GR_Texture_ReadPixels(GR_BackbufferTexture(), 0, 0, GR_GetMaxTextureSize() + 1, 1), nullptr);
    EXPECT_EQ(GR_Texture_ReadPixels(GR_BackbufferTexture(), -2000000000, 0, 0x7FFFFFFF, 1), nullptr);
    EXPECT_EQ(GR_GetPixel(1, 1), kClearInk);
    EXPECT_EQ(GR_GetPixel(5, 5), kClearPaper);
    EXPECT_EQ(GR_GetPixel(8, 0), 0u);
    EXPECT_EQ(GR_GetPixel(-1, 0), 0u);
}

// Pixels written over the texture's edges land where they fall inside, the rest skipped.
TEST_F(Clears, WrittenPixelsAreClippedToTheTexture) {
    CDeviceTexture* target = GR_Texture_CreateDevice(4, 4, 0, TEXTURE_CREATE_TARGET, kDeviceFormatRGBA8);
    ASSERT_NE(target, nullptr);
    const uint32_t zero[16] = {};
    GR_Texture_WritePixels(zero, target, 0, 0, 4, 4);
    uint32_t block[9];
    for (int i = 0; i < 9; ++i) block[i] = Rgba(i, 10 * i, 0);
    GR_Texture_WritePixels(block, target, -1, 2, 3, 3);
    const std::vector<uint32_t> pixels = Pixels(target);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int bx = x + 1, by = y - 2;
            const uint32_t expected = bx < 3 && by >= 0 && by < 3 ? block[by * 3 + bx] : 0u;
            EXPECT_EQ(pixels[y * 4 + x], expected) << x << "," << y;
        }
    }
    GR_Texture_Free(target);
}

// A rectangle of one texture copied onto the current target lands at the place asked for, texel
// for pixel, and the matrices and the device's viewport stay.
TEST_F(Clears, CopyRegionPutsThePatternInPlace) {
    GPUState_SetTextureInterpolation(false);
    CDeviceTexture* source = GR_Texture_CreateDevice(4, 4, 0, TEXTURE_CREATE_TARGET, kDeviceFormatRGBA8);
    ASSERT_NE(source, nullptr);
    uint32_t pattern[16];
    for (int i = 0; i < 16; ++i) pattern[i] = Rgba(16 * i, 255 - 16 * i, i, 255);
    GR_Texture_WritePixels(pattern, source, 0, 0, 4, 4);
    GR_SetViewport(0, 0, 8, 8);
    Matrix44 view;
    GR_GetMatrix(kMatrixView, &view);
    GR_Texture_CopyRegion(GR_BackbufferTexture(), 5, 3, source, 1, 2, 2, 2);
    const std::vector<uint32_t> pixels = Screen();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 5 && x < 7 && y >= 3 && y < 5;
            const uint32_t expected = inside ? pattern[(y - 3 + 2) * 4 + (x - 5 + 1)] : kClearPaper;
            EXPECT_EQ(pixels[y * 8 + x], expected) << x << "," << y;
        }
    }
    Matrix44 after;
    GR_GetMatrix(kMatrixView, &after);
    EXPECT_EQ(std::memcmp(&after, &view, sizeof view), 0);
    int32_t viewport[4];
    GR_GetDeviceViewport(viewport);
    EXPECT_EQ(viewport[2], 8);
    GR_Texture_Free(source);
}

} // namespace
