/*
 * Sets up an offscreen window and GL device for a test, and draws simple rectangles through the
 * vertex batch. SetUp installs the layers and resets state, but the test itself calls MakeDevice
 * before it draws. FinishDevice takes things down in the opposite order, and TearDown calls it in
 * case the test has not.
 */
#include "support/gl_device_fixture.h"

#include <cstdlib>

#include "assets/textures/device_texture.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_pacer.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "platform/gpu/gl_device.h"
#include "platform/window/sdl_window.h"
#include "system/window/main_window.h"

namespace {

int32_t g_shows = 0;

void CountedShow() {
    // The layer holds plain function pointers, so the count lives in a global; the real show still
    // runs.
    ++g_shows;
    SdlWindowLayer.show();
}

} // namespace

void GlDeviceTest::SetUp() {
    m_finished = false;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The final 0 keeps a thread count already set in the environment, while the driver above is
    // always replaced.
    setenv("LP_NUM_THREADS", "2", 0);
    g_shows = 0;
    // A copy is changed, so the real layer's table stays as it was; being a member, it outlasts
    // its installation.
    m_window = SdlWindowLayer;
    m_window.show = CountedShow;
    WindowLayer_Install(&m_window);
    WindowState_Reset();
    GraphicsState_Reset();
    GR_FramePacer_Reset();
    GraphicsDeviceLayer_Install(&GlGraphicsDeviceLayer);
}

void GlDeviceTest::MakeDevice(int32_t width, int32_t height, uint32_t infoFlags, bool clipSpace) {
    ASSERT_TRUE(Window_Create(width, height));
    // Set between the two steps, so that a window is still destroyed when the device fails to
    // start. A failed ASSERT leaves just this function, and the caller runs on.
    m_made = true;
    ASSERT_TRUE(GR_D3D_Init(width, height, infoFlags));
    if (clipSpace) {
        GR_SetMatrices(nullptr, &kMatrixIdentity, &kMatrixIdentity);
    }
}

void GlDeviceTest::TearDown() { FinishDevice(); }

void GlDeviceTest::FinishDevice() {
    // Makes a second call harmless, as when a test finishes the device early and TearDown follows.
    if (m_finished) return;
    m_finished = true;
    GR_D3D_Finish();
    GR_FramePacer_Reset();
    if (m_made) Window_Destroy();
    GraphicsDeviceLayer_Install(nullptr);
    WindowLayer_Install(nullptr);
    WindowState_Reset();
}

std::vector<uint32_t> GlDeviceTest::Pixels(CDeviceTexture* texture) {
    std::vector<uint32_t> pixels;
    if (texture == nullptr) return pixels;
    uint32_t* block = GR_Texture_ReadPixels(texture, 0, 0, texture->width, texture->height);
    if (block == nullptr) return pixels;
    // Widened before multiplying, so the product is not worked out in 32 bits.
    pixels.assign(block, block + static_cast<size_t>(texture->width) * texture->height);
    MemoryManager_Free(block);
    return pixels;
}

int32_t GlDeviceTest::Shows() { return g_shows; }

void WriteRect(ColourVertex* v, float left, float top, float right, float bottom, uint32_t colour, float z) {
    // The triangles share the diagonal from right top to left bottom, so those two corners are
    // written twice.
    v[0] = {left, top, z, colour};
    v[1] = {right, top, z, colour};
    v[2] = {left, bottom, z, colour};
    v[3] = {right, top, z, colour};
    v[4] = {right, bottom, z, colour};
    v[5] = {left, bottom, z, colour};
}

void DrawRect(float left, float top, float right, float bottom, uint32_t colour, float z) {
    WriteRect(static_cast<ColourVertex*>(GR_AllocVerts(kPrimitiveTriangleList, nullptr, kVertexFormatColour, 6)), left,
              top, right, bottom, colour, z);
}

void FillQuad(uint32_t colour, float z) {
    // Top is 1 and bottom -1 because y points up in clip space; this fills the target when the
    // matrices are the identity.
    DrawRect(-1, 1, 1, -1, colour, z);
    GR_FlushBatch();
}
