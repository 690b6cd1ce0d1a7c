#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "assets/textures/device_texture.h"
#include "assets/textures/texture_table.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/view.h"
#include "platform/gpu/gl_device.h"
#include "support/gl_device_fixture.h"

// A depth and stencil buffer that nothing wrote since its last clear is not cleared again: the
// frames of a 2-D game, which clear the application surface's depth with its colour and never test
// it, clear it once. Every frame must read back as it does from a surface made for it alone, whose
// buffer is cleared, whatever the frames before it wrote.

namespace {

constexpr int32_t kClearedSide = 16;
constexpr uint32_t kClearedPaper = Rgba(30, 60, 90);

// What a frame draws after its whole clear of colour, depth and stencil.
enum class ClearedScene {
    Plain,       // rectangles, the depth and stencil tests off
    Depth,       // a near rectangle that writes depth, then a far one over all that tests it
    Stencil,     // a rectangle that writes the stencil, then one over all where the stencil is still 0
    PartialClear // a clear of a smaller viewport leaves its depth there; a far rectangle tests it
};

bool WritesDepthOrStencil(ClearedScene scene) { return scene != ClearedScene::Plain; }

// The scene of frame `frame`: the places written move from frame to frame, so that depth or
// stencil left from an earlier frame would show.
void DrawClearedScene(ClearedScene scene, int32_t frame) {
    const float shift = 0.125f * static_cast<float>(frame);
    switch (scene) {
    case ClearedScene::Plain:
        DrawRect(-0.75f + shift, 0.5f, 0.25f + shift, -0.5f, Rgba(200, 10, 10));
        DrawRect(-0.25f, 0.75f - shift, 0.5f, -0.25f - shift, Rgba(10, 200, 10, 128));
        GR_FlushBatch();
        break;
    case ClearedScene::Depth:
        GPUState_SetRenderState(RS_ZTESTENABLE, 1);
        GPUState_SetRenderState(RS_ZWRITEENABLE, 1);
        GPUState_SetRenderState(RS_ZFUNC, 2); // less
        DrawRect(-1.0f + shift, 1.0f, -0.25f + shift, -0.25f, Rgba(250, 200, 100), 0.3f);
        FillQuad(Rgba(10, 10, 200), 0.6f);
        GPUState_SetRenderState(RS_ZTESTENABLE, 0);
        GPUState_SetRenderState(RS_ZWRITEENABLE, 0);
        break;
    case ClearedScene::Stencil:
        GPUState_SetRenderState(RS_STENCILENABLE, 1);
        GPUState_SetRenderState(RS_STENCILFUNC, 8); // always
        GPUState_SetRenderState(RS_STENCILPASS, 3); // replace
        GPUState_SetRenderState(RS_STENCILREF, 1);
        DrawRect(-0.5f, 1.0f - shift, 0.5f, 0.25f - shift, Rgba(90, 90, 90));
        GR_FlushBatch();
        GPUState_SetRenderState(RS_STENCILPASS, 1); // keep
        GPUState_SetRenderState(RS_STENCILFUNC, 3); // equal
        GPUState_SetRenderState(RS_STENCILREF, 0);
        FillQuad(Rgba(10, 200, 200));
        GPUState_SetRenderState(RS_STENCILENABLE, 0);
        break;
    case ClearedScene::PartialClear:
        GR_SetViewport(1 + frame % 4, 2, 5, 6);
        GR_Clear(Rgba(0, 0, 0), 0.4f, 0, kClearAll);
        GR_SetViewport(0, 0, kClearedSide, kClearedSide);
        GPUState_SetRenderState(RS_ZTESTENABLE, 1);
        GPUState_SetRenderState(RS_ZFUNC, 2);
        FillQuad(Rgba(200, 200, 10), 0.7f);
        GPUState_SetRenderState(RS_ZTESTENABLE, 0);
        break;
    }
}

class DepthClears : public GlDeviceTest {
protected:
    // One frame into `surface`: its whole clear, then the scene, read back.
    std::vector<uint32_t> DrawFrame(int32_t surface, ClearedScene scene, int32_t frame) {
        EXPECT_TRUE(Surface_SetTarget(0, surface));
        GR_SetMatrixAndInvalidate(kMatrixView, &kMatrixIdentity);
        GR_SetMatrixAndInvalidate(kMatrixProjection, &kMatrixIdentity);
        GR_Clear(kClearedPaper, 1.0f, 0, kClearAll);
        DrawClearedScene(scene, frame);
        std::vector<uint32_t> pixels = Pixels(Texture_GetDevice(Surface_GetTexture(surface)));
        EXPECT_TRUE(Surface_ResetTarget());
        return pixels;
    }
};

// Frames of every scene in turn, each after each other kind, into one surface kept from frame to
// frame: each reads back as the same frame drawn into a surface of its own, and the kept surface's
// depth and stencil are cleared by the first frame and after a frame that wrote them, never else.
TEST_F(DepthClears, AreMadeOnlyAfterSomethingWroteDepthOrStencilAndFramesStayTheSame) {
    MakeDevice(kClearedSide, kClearedSide, kStartShowOnce);
    const ClearedScene frames[] = {
        ClearedScene::Plain,        ClearedScene::Plain, ClearedScene::Depth,   ClearedScene::Depth,
        ClearedScene::Plain,        ClearedScene::Plain, ClearedScene::Stencil, ClearedScene::Stencil,
        ClearedScene::Plain,        ClearedScene::Depth, ClearedScene::Stencil, ClearedScene::Depth,
        ClearedScene::PartialClear, ClearedScene::Depth, ClearedScene::Plain,   ClearedScene::PartialClear,
        ClearedScene::PartialClear, ClearedScene::Plain, ClearedScene::Plain};
    ASSERT_TRUE(GR_BeginFrame());
    GPUState_SetRenderState(RS_BLENDENABLE, 0);
    const int32_t kept = Surface_Create(kClearedSide, kClearedSide, -1);
    ASSERT_GE(kept, 0);
    int32_t frame = 0;
    bool written = true; // a new buffer holds whatever it holds
    for (const ClearedScene scene : frames) {
        SCOPED_TRACE(frame);
        const int64_t before = GlDevice_Work().depthClears;
        const std::vector<uint32_t> drawn = DrawFrame(kept, scene, frame);
        const int64_t cleared = GlDevice_Work().depthClears - before;
        // A partial clear is a draw that writes depth, not a clear of the buffer.
        EXPECT_EQ(cleared, written ? 1 : 0);
        const int32_t fresh = Surface_Create(kClearedSide, kClearedSide, -1);
        ASSERT_GE(fresh, 0);
        const std::vector<uint32_t> expected = DrawFrame(fresh, scene, frame);
        Surface_Free(fresh, true);
        ASSERT_EQ(drawn.size(), static_cast<size_t>(kClearedSide * kClearedSide));
        for (size_t i = 0; i < drawn.size(); ++i)
            ASSERT_EQ(drawn[i], expected[i]) << "pixel " << i % kClearedSide << "," << i / kClearedSide;
        written = WritesDepthOrStencil(scene);
        ++frame;
    }
    Surface_Free(kept, true);
    GR_EndFrame(false);
}

} // namespace
