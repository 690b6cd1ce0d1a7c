#include <gtest/gtest.h>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/view.h"
#include "platform/gpu/graphics_device_layer.h"
#include "support/gl_device_fixture.h"

namespace {

using ViewTest = GlDeviceTest;

constexpr uint32_t kBackground = Rgba(0, 0, 0);
constexpr uint32_t kInk = Rgba(250, 200, 100);

// The room rectangle (left, top) .. (right, bottom), drawn at once.
void RoomRect(float left, float top, float right, float bottom, uint32_t colour) {
    DrawRect(left, top, right, bottom, colour);
    GR_FlushBatch();
}

// Where a room point lands on a side x side target under the 2-D view of (x, y, w, h, angle), as
// the left-handed look-at and orthographic projection put it: in pixels from the top-left.
glm::vec2 Predicted(float px, float py, float x, float y, float w, float h, float angle, float side) {
    const float radians = glm::radians(-angle);
    const glm::mat4 view = glm::lookAtLH(glm::vec3(x + w / 2, y + h / 2, -16000.0f), glm::vec3(x + w / 2, y + h / 2, 0.0f),
                                         glm::vec3(std::sin(radians), std::cos(radians), 0.0f));
    // A negative height turns y over: the room's top is clip space's.
    const glm::mat4 projection = glm::orthoLH_ZO(-w / 2, w / 2, h / 2, -h / 2, 1.0f, 32000.0f);
    const glm::vec4 clip = projection * view * glm::vec4(px, py, 0.0f, 1.0f);
    return {(clip.x / clip.w + 1) / 2 * side, (1 - clip.y / clip.w) / 2 * side};
}

// A quad drawn through a 2-D view turned by 90 degrees covers the pixels whose centres fall inside
// the rectangle its corners are predicted to land on.
TEST_F(ViewTest, AQuadThroughATurnedViewLandsWherePredicted) {
    MakeDevice(8, 8, kStartShowOnce, false);
    GR_BeginFrame();
    GPUState_SetRenderState(RS_BLENDENABLE, 0);
    const struct {
        float x, y, w, h, angle;
        float left, top, right, bottom;
    } cases[] = {{0, 0, 8, 8, 90, 0, 0, 4, 2}, {0, 0, 8, 8, 0, 2, 1, 5, 7}, {10, 20, 16, 16, -90, 10, 20, 18, 24},
                 {0, 0, 8, 8, 180, 1, 1, 3, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle);
        GR_Clear(kBackground, 1.0f, 0, kClearAll);
        GR_SetView2D(c.x, c.y, c.w, c.h, c.angle);
        RoomRect(c.left, c.top, c.right, c.bottom, kInk);
        const glm::vec2 a = Predicted(c.left, c.top, c.x, c.y, c.w, c.h, c.angle, 8);
        const glm::vec2 b = Predicted(c.right, c.bottom, c.x, c.y, c.w, c.h, c.angle, 8);
        const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
        int32_t inked = 0;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool inside = x + 0.5f > std::min(a.x, b.x) && x + 0.5f < std::max(a.x, b.x) &&
                                    y + 0.5f > std::min(a.y, b.y) && y + 0.5f < std::max(a.y, b.y);
                EXPECT_EQ(pixels[y * 8 + x], inside ? kInk : kBackground) << x << "," << y;
                inked += inside ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 0);
    }
    GR_EndFrame(false);
}

// A viewport below the top row: a clip-space quad fills exactly its rows and columns, on the
// back-buffer texture and, through the frame copy, on the window's buffer.
TEST_F(ViewTest, AViewportBelowTheTopDrawsItsOwnRows) {
    MakeDevice(8, 8, kStartShowOnce);
    GR_BeginFrame();
    GPUState_SetRenderState(RS_BLENDENABLE, 0);
    GR_Clear(kBackground, 1.0f, 0, kClearAll);
    GR_SetViewport(2, 3, 4, 2);
    int32_t device[4];
    GR_GetDeviceViewport(device);
    EXPECT_EQ(device[1], 3);
    FillQuad(kInk);
    auto inside = [](int x, int y) { return x >= 2 && x < 6 && y >= 3 && y < 5; };
    const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(pixels[y * 8 + x], inside(x, y) ? kInk : kBackground) << x << "," << y;
    GR_EndScene();
    GR_D3D_BlitFrame();
    std::vector<uint32_t> window(64);
    ASSERT_TRUE(GraphicsDeviceLayer_Get()->readWindow(0, 0, 8, 8, window.data()));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(window[y * 8 + x], inside(x, y) ? kInk : kBackground) << x << "," << y;
}

// The device starts with the 2-D view of its window and the viewport over it.
TEST_F(ViewTest, TheDeviceStartsWithTheViewOfItsWindow) {
    MakeDevice(8, 4, kStartShowOnce, false);
    const GraphicsView& view = GraphicsState_Get().view;
    EXPECT_EQ(view.view2D[2], 8.0f);
    EXPECT_EQ(view.view2D[3], 4.0f);
    EXPECT_EQ(view.viewport[2], 8);
    EXPECT_EQ(view.renderWidth, 8);
    EXPECT_EQ(view.renderHeight, 4);
    GR_BeginFrame();
    GPUState_SetRenderState(RS_BLENDENABLE, 0);
    GR_Clear(kBackground, 1.0f, 0, kClearAll);
    RoomRect(6, 1, 8, 4, kInk);
    const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pixels[y * 8 + x], x >= 6 && y >= 1 ? kInk : kBackground) << x << "," << y;
    GR_EndFrame(false);
}

} // namespace
