#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "assets/textures/device_texture.h"
#include "assets/textures/texture_table.h"
#include "draw/room_draw/app_surface_window.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/render_targets.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/view.h"
#include "platform/gpu/gl_device.h"
#include "platform/gpu/graphics_device_layer.h"
#include "support/gl_device_fixture.h"

// Render targets are kept in the channel order of the window's own buffer, so that the present and
// copies between targets move rows as they lie; what they hold must be what targets kept red first
// held, pixel for pixel.

namespace {

using TargetStorage = GlDeviceTest;

// The internal format GL reports for level 0 of a texture's storage.
GLint InternalFormat(const GpuTexture* texture) {
    GLint format = 0;
    glBindTexture(GL_TEXTURE_2D, GlDevice_TextureName(texture));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(GL_TEXTURE_2D, 0);
    return format;
}

// Every RGBA8 render target with a depth buffer (multisampled or not, the back buffer) takes the
// unsized format with the window's order; targets without one, textures that are only sampled and
// other formats keep their sized format. A target made red first, as before, fails here.
TEST_F(TargetStorage, RenderTargetsOfEightBitChannelsAreKeptInTheWindowsOrder) {
    MakeDevice(8, 8, kStartShowOnce);
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    const bool multisampling = (layer->sampleCounts() & 4) != 0;
    struct Case {
        const char* name;
        GpuTextureSpec spec;
        GLint format;
    } cases[] = {
        {"a target with depth", {8, 8, 1, GpuFormat::RGBA8, true, true}, GL_RGBA},
        {"a multisampled target with depth", {8, 8, 1, GpuFormat::RGBA8, true, true, multisampling ? 4 : 0}, GL_RGBA},
        {"a target without depth", {8, 8, 1, GpuFormat::RGBA8, true}, GL_RGBA8},
        {"a sampled texture", {8, 8, 1, GpuFormat::RGBA8, false}, GL_RGBA8},
        {"a half-float target", {8, 8, 1, GpuFormat::R16F, true}, GL_R16F},
        {"a 16-bit target", {8, 8, 1, GpuFormat::B5G6R5, true}, GL_RGB565},
    };
    for (const Case& c : cases) {
        GpuTexture* texture = layer->createTexture(c.spec);
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(InternalFormat(texture), c.format) << c.name;
        layer->releaseTexture(texture);
    }
    ASSERT_TRUE(GR_BeginFrame());
    ASSERT_NE(GR_BackbufferTexture()->objects, nullptr);
    EXPECT_EQ(InternalFormat(GR_BackbufferTexture()->objects->gpu), GL_RGBA) << "the back buffer";
    GR_EndFrame(false);
}

// One strip of a colour ramp: the left corners fully transparent, the right ones opaque, so that
// each column of pixels blends another alpha.
void DrawRamp(float top, float bottom, uint32_t colour) {
    auto* v = static_cast<ColourVertex*>(GR_AllocVerts(kPrimitiveTriangleList, nullptr, kVertexFormatColour, 6));
    const uint32_t clear = colour & 0x00FFFFFFu, opaque = colour | 0xFF000000u;
    v[0] = {-1, top, 0, clear};
    v[1] = {1, top, 0, opaque};
    v[2] = {-1, bottom, 0, clear};
    v[3] = {1, top, 0, opaque};
    v[4] = {1, bottom, 0, opaque};
    v[5] = {-1, bottom, 0, clear};
    GR_FlushBatch();
}

// The whole texture over a rectangle of clip space from its top-left corner, tinted.
void DrawQuad(CDeviceTexture* texels, float x, float y, float width, float height, uint32_t tint) {
    TexturedVertex* q = GR_AllocQuads(texels, QuadOrder::Strip, 1);
    q[0] = {0, 0, tint, x, y, 0};
    q[1] = {1, 0, tint, x + width, y, 0};
    q[2] = {0, 1, tint, x, y - height, 0};
    q[3] = {1, 1, tint, x + width, y - height, 0};
}

// A frame of everything that blends into a target: one ramp for each pair of blend factors over a
// half-transparent ground, then a texture of uneven texels, half transparent, stretched over all of
// it through the linear filter.
void DrawScene(CDeviceTexture* texels) {
    GPUState_SetRenderState(RS_BLENDENABLE, 0);
    FillQuad(Rgba(200, 100, 50, 128));
    const int32_t factors[][2] = {{5, 6}, {2, 2}, {3, 4}, {9, 10}, {7, 8}, {11, 2}, {6, 5}, {10, 3}};
    const uint32_t colours[] = {Rgba(64, 128, 255), Rgba(255, 255, 255), Rgba(1, 2, 3), Rgba(250, 7, 129)};
    const int32_t strips = static_cast<int32_t>(std::size(factors));
    GPUState_SetRenderState(RS_BLENDENABLE, 1);
    for (int32_t i = 0; i < strips; ++i) {
        GPUState_SetRenderState(RS_SRCBLEND, factors[i][0]);
        GPUState_SetRenderState(RS_DESTBLEND, factors[i][1]);
        const float top = 1.0f - 2.0f * static_cast<float>(i) / strips;
        DrawRamp(top, top - 2.0f / strips, colours[i % 4]);
    }
    GPUState_SetRenderState(RS_SRCBLEND, 5);
    GPUState_SetRenderState(RS_DESTBLEND, 6);
    GPUState_SetSamplerState(0, SS_MAGFILTER, 1);
    GPUState_SetSamplerState(0, SS_MINFILTER, 1);
    auto* v = static_cast<TexturedVertex*>(GR_AllocVerts(kPrimitiveTriangleStrip, texels, kVertexFormatTextured, 4));
    v[0] = {0, 0, 0xC0FFFFFFu, -1, 1, 0};
    v[1] = {1, 0, 0xC0FFFFFFu, 1, 1, 0};
    v[2] = {0, 1, 0xC0FFFFFFu, -1, -1, 0};
    v[3] = {1, 1, 0xC0FFFFFFu, 1, -1, 0};
    GR_FlushBatch();
    // Then what a 2-D game draws most: unfiltered sprites under the usual blend, tinted and half
    // transparent, at places that fall between pixels, as quads.
    GPUState_SetSamplerState(0, SS_MAGFILTER, 0);
    GPUState_SetSamplerState(0, SS_MINFILTER, 0);
    const uint32_t tints[] = {0xFFFFFFFFu, 0x80FFFFFFu, 0xFF40C0F0u, 0x3320A0FFu};
    for (int32_t i = 0; i < 12; ++i) {
        const float x = -1.0f + 0.137f * static_cast<float>(i), y = 0.9f - 0.151f * static_cast<float>(i);
        DrawQuad(texels, x, y, 0.61f, 0.47f, tints[i % 4]);
    }
    // And the texture one texel to a pixel, as sprites and glyphs are drawn, at whole, half and
    // other fractions of a pixel (in clip space over the 32-pixel target: 1/16 a pixel).
    for (int32_t i = 0; i < 16; ++i) {
        const float x = -1.0f + (static_cast<float>(i * 2) + 0.25f * static_cast<float>(i % 4)) / 16.0f;
        const float y = 1.0f - (static_cast<float>(i * 2 % 28) + 0.5f * static_cast<float>(i % 3)) / 16.0f;
        DrawQuad(texels, x, y, 0.25f, 0.25f, tints[i % 4]);
    }
    GR_FlushBatch();
}

// The same frame drawn into a target kept in the window's order and kept red first (its storage
// made again the older way, through GL) reads back the same, byte for byte: the back buffer (with
// its depth buffer), shown in the window once presented, and surfaces with and without a depth
// buffer.
TEST_F(TargetStorage, TheFrameIsTheSamePixelForPixelInEitherOrder) {
    constexpr int32_t kSide = 32;
    MakeDevice(kSide, kSide, kStartShowOnce);
    const uint32_t texels[16] = {Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 200),  Rgba(0, 0, 255, 150),  Rgba(9, 99, 199, 100),
                                 Rgba(17, 34, 51, 50), Rgba(255, 255, 0, 0),  Rgba(128, 64, 32, 16), Rgba(1, 1, 1, 1),
                                 Rgba(200, 0, 200, 77), Rgba(0, 200, 0, 254), Rgba(3, 5, 7, 9),      Rgba(250, 250, 250, 128),
                                 Rgba(60, 70, 80, 90), Rgba(90, 80, 70, 60),  Rgba(255, 128, 0, 33), Rgba(0, 128, 255, 222)};
    CDeviceTexture* texture = GR_Texture_CreateFromPixels(texels, 4, 4, nullptr);
    ASSERT_NE(texture, nullptr);
    enum class Target { BackBuffer, SurfaceWithDepth, SurfaceWithoutDepth };
    for (const Target kind : {Target::BackBuffer, Target::SurfaceWithDepth, Target::SurfaceWithoutDepth}) {
        SCOPED_TRACE(static_cast<int>(kind));
        std::vector<uint32_t> frames[2], windows[2];
        for (int32_t way = 0; way < 2; ++way) {
            ASSERT_TRUE(GR_BeginFrame());
            int32_t surface = -1;
            CDeviceTexture* target = GR_BackbufferTexture();
            if (kind != Target::BackBuffer) {
                Surface_SetDepthEnabled(kind == Target::SurfaceWithDepth);
                surface = Surface_Create(kSide, kSide, -1);
                Surface_SetDepthEnabled(true);
                ASSERT_GE(surface, 0);
                target = Texture_GetDevice(Surface_GetTexture(surface));
                ASSERT_TRUE(Surface_SetTarget(0, surface));
                GR_SetMatrixAndInvalidate(kMatrixView, &kMatrixIdentity);
                GR_SetMatrixAndInvalidate(kMatrixProjection, &kMatrixIdentity);
            }
            if (way == 1) {
                GR_FlushBatch();
                glBindTexture(GL_TEXTURE_2D, GlDevice_TextureName(target->objects->gpu));
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
                glBindTexture(GL_TEXTURE_2D, 0);
                ASSERT_EQ(InternalFormat(target->objects->gpu), GL_RGBA8);
            }
            DrawScene(texture);
            frames[way] = Pixels(target);
            if (surface >= 0) {
                ASSERT_TRUE(Surface_ResetTarget());
                Surface_Free(surface, true);
            } else {
                GR_D3D_BlitFrame();
                windows[way].resize(kSide * kSide);
                ASSERT_TRUE(GraphicsDeviceLayer_Get()->readWindow(0, 0, kSide, kSide, windows[way].data()));
            }
            GR_EndFrame(false);
        }
        ASSERT_EQ(frames[0].size(), static_cast<size_t>(kSide * kSide));
        for (int32_t i = 0; i < kSide * kSide; ++i)
            ASSERT_EQ(frames[0][i], frames[1][i]) << "pixel " << i % kSide << "," << i / kSide;
        EXPECT_EQ(windows[0], windows[1]) << "the window once presented";
        // The scene is no flat colour: the ramps and the filter gave many values to compare.
        std::vector<uint32_t> distinct(frames[0]);
        std::sort(distinct.begin(), distinct.end());
        EXPECT_GT(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), 200);
    }
    GR_Texture_Free(texture);
}

// A frame drawn into a surface without a depth buffer (kept red first), put on the back buffer as
// the application surface is each frame (kept blue first), lands there byte for byte: where the two
// are kept alike the device copies it, else it is drawn with the copy's states. A copy that turned
// the channels round changed pixels of partial alpha.
TEST_F(TargetStorage, ASurfaceWithoutDepthReachesTheBackBufferByteForByte) {
    constexpr int32_t kSide = 32;
    MakeDevice(kSide, kSide, kStartShowOnce);
    const uint32_t texels[4] = {Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 20), Rgba(0, 0, 255, 150), Rgba(9, 99, 199, 0)};
    CDeviceTexture* texture = GR_Texture_CreateFromPixels(texels, 2, 2, nullptr);
    ASSERT_NE(texture, nullptr);
    for (const bool depth : {false, true}) {
        SCOPED_TRACE(depth ? "with depth" : "without depth");
        ASSERT_TRUE(GR_BeginFrame());
        Surface_SetDepthEnabled(depth);
        const int32_t surface = Surface_Create(kSide, kSide, -1);
        Surface_SetDepthEnabled(true);
        ASSERT_GE(surface, 0);
        ASSERT_TRUE(Surface_SetTarget(0, surface));
        GR_SetMatrixAndInvalidate(kMatrixView, &kMatrixIdentity);
        GR_SetMatrixAndInvalidate(kMatrixProjection, &kMatrixIdentity);
        DrawScene(texture);
        ASSERT_TRUE(Surface_ResetTarget());
        const std::vector<uint32_t> drawn = Pixels(Texture_GetDevice(Surface_GetTexture(surface)));
        GR_SetViewport(0, 0, kSide, kSide);
        GR_SetView2D(0.0f, 0.0f, static_cast<float>(kSide), static_cast<float>(kSide), 0.0f);
        AppSurface_DrawToWindow(surface, 0, 0, kSide, kSide, false, true);
        const std::vector<uint32_t> frame = Pixels(GR_BackbufferTexture());
        ASSERT_EQ(frame.size(), drawn.size());
        for (size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(frame[i], drawn[i]) << "pixel " << i % kSide << "," << i / kSide;
        Surface_Free(surface, true);
        GR_EndFrame(false);
    }
    GR_Texture_Free(texture);
}

} // namespace
