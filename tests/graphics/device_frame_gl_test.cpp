#include <gtest/gtest.h>

#include <dlfcn.h>

#include "assets/textures/device_texture.h"
#include "assets/textures/texture_table.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "foundation/memory/memory_manager.h"
#include "game/lifecycle.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/render_targets.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "platform/gpu/graphics_device_layer.h"
#include "script/gc/script_pointers.h"
#include "script/values/ref_string.h"
#include "support/gl_device_fixture.h"
#include "system/os/os_info_map.h"

namespace {

using DeviceFrame = GlDeviceTest;

TEST_F(DeviceFrame, ClearFillsTheBackBufferTexture) {
    MakeDevice(8, 6, kStartShowOnce);
    ASSERT_TRUE(GR_BeginFrame());
    GR_Clear(Rgba(0, 255, 0), 1.0f, 0, kClearAll);
    CDeviceTexture* frame = GR_BackbufferTexture();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 8);
    EXPECT_EQ(frame->height, 6);
    const std::vector<uint32_t> pixels = Pixels(frame);
    ASSERT_EQ(pixels.size(), 48u);
    for (uint32_t pixel : pixels) ASSERT_EQ(pixel, Rgba(0, 255, 0));
    EXPECT_TRUE(GR_EndFrame(true));
}

// A read-back of a rectangle reaching outside the texture holds zeros where it does.
TEST_F(DeviceFrame, ReadPixelsOutsideTheTextureReadsZero) {
    MakeDevice(4, 4, kStartShowOnce);
    GR_BeginFrame();
    GR_Clear(Rgba(10, 20, 30), 1.0f, 0, kClearAll);
    uint32_t* block = GR_Texture_ReadPixels(GR_BackbufferTexture(), -1, 3, 3, 2);
    ASSERT_NE(block, nullptr);
    const uint32_t expected[] = {0, Rgba(10, 20, 30), Rgba(10, 20, 30), 0, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(block[i], expected[i]) << i;
    MemoryManager_Free(block);
    EXPECT_EQ(GR_Texture_ReadPixels(GR_BackbufferTexture(), 4, 0, 2, 2), nullptr);
    GR_EndFrame(false);
}

// What is drawn at the top-left of the frame is at the top-left of the window after the copy,
// although the window's own buffer keeps its rows the other way up.
TEST_F(DeviceFrame, TheFrameCopyKeepsTheTopLeftPixelTopLeft) {
    MakeDevice(8, 8, kStartShowOnce);
    GR_BeginFrame();
    GR_Clear(Rgba(0, 0, 255), 1.0f, 0, kClearAll);
    DrawRect(-1.0f, 1.0f, 0.0f, 0.0f, Rgba(255, 0, 0));
    GR_EndScene();
    const std::vector<uint32_t> frame = Pixels(GR_BackbufferTexture());
    ASSERT_EQ(frame.size(), 64u);
    EXPECT_EQ(frame[0], Rgba(255, 0, 0));
    EXPECT_EQ(frame[63], Rgba(0, 0, 255));
    GR_D3D_BlitFrame();
    std::vector<uint32_t> window(64);
    ASSERT_TRUE(GraphicsDeviceLayer_Get()->readWindow(0, 0, 8, 8, window.data()));
    EXPECT_EQ(window, frame);
}

// A surface copied whole onto the frame is a device copy, no draw: what the frame holds is the
// surface as it was at the copy, even when the surface changes before anything reads the frame,
// and the present shows it the right way up. Only textures of the same size are copied.
TEST_F(DeviceFrame, ASurfaceCopiedOntoTheFrameIsTheSurfaceAsItWasAndReachesTheWindowWithoutADraw) {
    MakeDevice(8, 8, kStartShowOnce);
    GR_BeginFrame();
    const int32_t surface = Surface_Create(8, 8, -1);
    ASSERT_GE(surface, 0);
    CDeviceTexture* source = Texture_GetDevice(Surface_GetTexture(surface));
    CDeviceTexture* frame = GR_BackbufferTexture();
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    GR_Clear(Rgba(255, 0, 0), 1.0f, 0, kClearAll);
    // The surface's own view is set with it: the rectangle is given in clip space.
    GR_SetMatrixAndInvalidate(kMatrixView, &kMatrixIdentity);
    GR_SetMatrixAndInvalidate(kMatrixProjection, &kMatrixIdentity);
    DrawRect(-1.0f, 1.0f, 0.0f, 0.0f, Rgba(0, 255, 0)); // the top-left quarter
    ASSERT_TRUE(Surface_ResetTarget());
    GR_Clear(Rgba(0, 0, 255), 1.0f, 0, kClearAll);
    const std::vector<uint32_t> drawn = Pixels(source);
    ASSERT_EQ(drawn[0], Rgba(0, 255, 0));
    ASSERT_EQ(drawn[63], Rgba(255, 0, 0));

    const int32_t before = VertexBatch_Figures().draws;
    ASSERT_TRUE(GR_D3D_CopyTexture(source, frame));
    EXPECT_EQ(VertexBatch_Figures().draws, before);
    EXPECT_TRUE(GR_EndFrame(true));
    EXPECT_EQ(VertexBatch_Figures().draws, before) << "the present copies the frame without a draw";
    std::vector<uint32_t> window(64);
    ASSERT_TRUE(GraphicsDeviceLayer_Get()->readWindow(0, 0, 8, 8, window.data()));
    EXPECT_EQ(window, drawn);

    // The surface changes after the copy: the frame keeps what was copied.
    GR_BeginFrame();
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    GR_Clear(Rgba(255, 255, 0), 1.0f, 0, kClearAll);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Pixels(frame), drawn);
    EXPECT_EQ(Pixels(source), std::vector<uint32_t>(64, Rgba(255, 255, 0)));

    // Drawing onto the surface after a copy leaves the frame as copied, as a whole clear did.
    ASSERT_TRUE(GR_D3D_CopyTexture(source, frame));
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    GR_SetMatrixAndInvalidate(kMatrixView, &kMatrixIdentity);
    GR_SetMatrixAndInvalidate(kMatrixProjection, &kMatrixIdentity);
    DrawRect(-1.0f, 1.0f, 0.0f, 0.0f, Rgba(0, 255, 255));
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Pixels(frame), std::vector<uint32_t>(64, Rgba(255, 255, 0)));
    EXPECT_EQ(Pixels(source)[0], Rgba(0, 255, 255));
    GR_Clear(Rgba(255, 255, 0), 1.0f, 0, kClearAll);
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    GR_Clear(Rgba(255, 255, 0), 1.0f, 0, kClearAll);
    ASSERT_TRUE(Surface_ResetTarget());

    // Drawing onto the frame after a copy draws over the copied pixels.
    ASSERT_TRUE(GR_D3D_CopyTexture(source, frame));
    GR_SetMatrixAndInvalidate(kMatrixView, &kMatrixIdentity);
    GR_SetMatrixAndInvalidate(kMatrixProjection, &kMatrixIdentity);
    DrawRect(0.0f, 0.0f, 1.0f, -1.0f, Rgba(0, 0, 0)); // the bottom-right quarter
    GR_EndFrame(true);
    ASSERT_TRUE(GraphicsDeviceLayer_Get()->readWindow(0, 0, 8, 8, window.data()));
    EXPECT_EQ(window[0], Rgba(255, 255, 0));
    EXPECT_EQ(window[63], Rgba(0, 0, 0));
    EXPECT_EQ(Pixels(frame), window);

    // Clears and copies of the frame in every order leave what the last of them asked for.
    struct Step {
        bool copy;           // else a clear to `colour`
        uint32_t colour;
    };
    const std::vector<std::vector<Step>> orders = {
        {{false, Rgba(1, 2, 3)}, {true, 0}},
        {{true, 0}, {false, Rgba(4, 5, 6)}},
        {{false, Rgba(7, 8, 9)}, {true, 0}, {false, Rgba(10, 11, 12)}},
        {{true, 0}, {false, Rgba(13, 14, 15)}, {true, 0}},
        {{false, Rgba(16, 17, 18)}, {false, Rgba(19, 20, 21)}},
    };
    for (const std::vector<Step>& order : orders) {
        GR_BeginFrame();
        for (const Step& step : order) {
            if (step.copy) {
                ASSERT_TRUE(GR_D3D_CopyTexture(source, frame));
            } else {
                GR_Clear(step.colour, 1.0f, 0, kClearAll);
            }
        }
        const std::vector<uint32_t> expected =
            order.back().copy ? Pixels(source) : std::vector<uint32_t>(64, order.back().colour);
        GR_EndFrame(true);
        ASSERT_TRUE(GraphicsDeviceLayer_Get()->readWindow(0, 0, 8, 8, window.data()));
        EXPECT_EQ(window, expected) << order.size() << " steps";
        EXPECT_EQ(Pixels(frame), expected) << order.size() << " steps";
    }

    const int32_t other = Surface_Create(4, 8, -1);
    EXPECT_FALSE(GR_D3D_CopyTexture(Texture_GetDevice(Surface_GetTexture(other)), frame)) << "sizes differ";
    Surface_Free(other, true);
    Surface_Free(surface, true);
}

TEST_F(DeviceFrame, TheFirstPresentShowsTheWindowOnceWithBit14AndTenTimesWithout) {
    const struct {
        uint32_t flags;
        int32_t shows;
    } cases[] = {{kStartShowOnce, 1}, {0, 10}};
    for (const auto& c : cases) {
        MakeDevice(4, 4, c.flags);
        EXPECT_EQ(Shows(), 0) << "made hidden";
        GR_BeginFrame();
        GR_EndFrame(true);
        EXPECT_EQ(Shows(), c.shows);
        GR_BeginFrame();
        GR_EndFrame(true);
        EXPECT_EQ(Shows(), c.shows) << "only the first present shows it";
        TearDown();
        SetUp();
    }
}

// llvmpipe takes 2 and 4 samples for colour and depth.
TEST_F(DeviceFrame, TheMultisampleCountsAreWhatTheDeviceTakes) {
    MakeDevice(4, 4, kStartShowOnce);
    EXPECT_EQ(GR_D3D_GetMultisampleSupport(), 6u);
    GR_D3D_SetMultisampleLevel(4);
    EXPECT_EQ(GR_D3D_GetMultisampleLevel(), 4);
    GR_D3D_SetMultisampleLevel(8);
    EXPECT_EQ(GR_D3D_GetMultisampleLevel(), 0);
}

// A multisampled back buffer is resolved before it is read.
TEST_F(DeviceFrame, AMultisampledTargetIsResolvedWhenRead) {
    MakeDevice(4, 4, kStartShowOnce);
    GR_D3D_SetMultisampleLevel(4);
    GR_RecreateBackbufferTexture();
    GR_BeginFrame();
    GR_Clear(Rgba(1, 2, 3), 1.0f, 0, kClearAll);
    DrawRect(-1.0f, 1.0f, 1.0f, 0.0f, Rgba(200, 100, 50));
    ASSERT_NE(GR_BackbufferTexture()->objects, nullptr);
    EXPECT_NE(GR_BackbufferTexture()->objects->flags & DEVICE_OBJECTS_MULTISAMPLED, 0u);
    const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
    ASSERT_EQ(pixels.size(), 16u);
    EXPECT_EQ(pixels[0], Rgba(200, 100, 50));
    EXPECT_EQ(pixels[15], Rgba(1, 2, 3));
    GR_EndFrame(false);
}

// The device is made again as it was: the built-in textures at their sizes, the shaders drawing the
// same pixels; the white texture of the primitives keeps its id.
TEST_F(DeviceFrame, ALostDeviceIsMadeAgainAndTheNextFrameGivesTheSamePixels) {
    MakeDevice(8, 4, kStartShowOnce);
    auto drawFrame = [this] {
        GR_BeginFrame();
        GR_Clear(Rgba(0, 64, 0), 1.0f, 0, kClearAll);
        DrawRect(-1.0f, 1.0f, 0.0f, -1.0f, Rgba(255, 255, 0));
        GR_EndScene();
        std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
        GR_EndFrame(true);
        return pixels;
    };
    const std::vector<uint32_t> before = drawFrame();
    const int32_t white = GR_GetDisplay().whiteTexture;
    GR_D3D_RecreateDevice();
    ASSERT_TRUE(GR_D3D_HasDevice());
    EXPECT_EQ(GR_BackbufferTexture()->width, 8);
    EXPECT_EQ(GR_BackbufferTexture()->height, 4);
    EXPECT_EQ(GR_DefaultTexture()->width, 16);
    EXPECT_EQ(GR_GetDisplay().whiteTexture, white);
    EXPECT_TRUE(Texture_Exists(white));
    EXPECT_EQ(drawFrame(), before);
    EXPECT_EQ(before[0], Rgba(255, 255, 0));
    EXPECT_EQ(before[7], Rgba(0, 64, 0));
}

// The engine's own texture outlives the game's textures; the device frees it when it ends.
TEST_F(DeviceFrame, TheEnginesTextureSurvivesThePackageAndGoesWithTheDevice) {
    MakeDevice(4, 4, kStartShowOnce);
    const int32_t white = GR_GetDisplay().whiteTexture;
    ASSERT_TRUE(Texture_Exists(white));
    const int32_t game = Texture_AddDevice(GR_Texture_CreateDevice(4, 4, 0, 0, kDeviceFormatRGBA8), false);
    Lifecycle_PackageGone();
    EXPECT_TRUE(Texture_Exists(white));
    EXPECT_FALSE(Texture_Exists(game));
    EXPECT_EQ(Texture_AddDevice(nullptr, false), game) << "the game's slot is taken again first";
    Texture_Free(game);
    GR_D3D_Finish();
    EXPECT_FALSE(Texture_Exists(white));
    EXPECT_EQ(TextureTable_Count(), 0);
    EXPECT_EQ(DeviceTexture_First(), nullptr) << "every device texture freed";
}

// The adapter the device reports is the driver's own renderer, read here through GL itself, and
// the context os_get_info hands a script is registered as a handle until the device goes.
TEST_F(DeviceFrame, TheAdapterIsTheDriversRendererAndItsContextAHandle) {
    MakeDevice(4, 4, kStartShowOnce);
    GpuAdapter adapter;
    ASSERT_TRUE(GraphicsDeviceLayer_Get()->adapter(&adapter));
    void* gl = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(gl, nullptr) << dlerror();
    using GetString = const unsigned char* (*)(unsigned int);
    const auto getString = reinterpret_cast<GetString>(dlsym(gl, "glGetString"));
    ASSERT_NE(getString, nullptr);
    const unsigned char* renderer = getString(0x1F01); // GL_RENDERER
    ASSERT_NE(renderer, nullptr);
    EXPECT_STREQ(adapter.description, reinterpret_cast<const char*>(renderer));
    EXPECT_NE(adapter.context, nullptr);
    EXPECT_EQ(adapter.surface, nullptr) << "the off-screen driver has no window-system drawable";

    const int32_t map = OSInfo_CreateMap();
    {
        DsMutexGuard lock;
        CDS_Map* info = DS_GetMap(map);
        ASSERT_NE(info, nullptr);
        RValue key{};
        RValue_InitString(&key, "video_d3d11_context");
        const DsMapEntry* context = info->Find(&key);
        RValue_SetUndefined(&key);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->value.ptr, adapter.context);
        RValue_InitString(&key, "video_adapter_description");
        const DsMapEntry* description = info->Find(&key);
        RValue_SetUndefined(&key);
        ASSERT_NE(description, nullptr);
        EXPECT_STREQ(description->value.str->text, adapter.description);
    }
    DS_DestroyMap(map);
    EXPECT_TRUE(ScriptRecords_Has(adapter.context, ScriptRecordKind::NativeHandle));
    GR_D3D_Finish();
    EXPECT_FALSE(ScriptRecords_Has(adapter.context, ScriptRecordKind::NativeHandle)) << "withdrawn with the device";
    dlclose(gl);
}

} // namespace
