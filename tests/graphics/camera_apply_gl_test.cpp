/*
 * Creates a camera through the script built-ins, applies it, and checks the result twice: first in
 * the stored matrices and view area, then in the pixels of a rectangle drawn afterwards. The
 * expected pixels are worked out on the CPU from the camera's own view-projection matrix. The
 * cameras are global state, so the test resets them before and after.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/matrix.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "support/call_builtin.h"
#include "support/gl_device_fixture.h"

namespace {

using CameraApply = GlDeviceTest;

// camera_apply makes the camera's matrices the device's (the matrix getters answer them) and its
// view the current view area; a quad drawn after it lands where the camera's view-projection puts
// it; the active camera stays as it was.
TEST_F(CameraApply, TheCamerasMatricesDrawTheNextQuad) {
    g_Rooms.cameras.Reset();
    MakeDevice(8, 8, kStartShowOnce, false);
    GR_BeginFrame();
    // With blending off, a covered pixel holds exactly the ink, so the comparison below can be
    // exact.
    GPUState_SetRenderState(RS_BLENDENABLE, 0);
    const uint32_t background = Rgba(0, 0, 0), ink = Rgba(40, 80, 160);
    GR_Clear(background, 1.0f, 0, kClearAll);
    const double id = CallBuiltinReal("camera_create_view", {RValue_Number(4), RValue_Number(2), RValue_Number(16),
                                                             RValue_Number(16)});
    const CCamera* active = g_Rooms.cameras.GetActiveCamera();
    EXPECT_EQ(CallBuiltinReal("camera_apply", {RValue_Number(id)}), -1.0);
    EXPECT_EQ(g_Rooms.cameras.GetActiveCamera(), active);
    const CCamera* camera = g_Rooms.cameras.GetCamera(static_cast<int32_t>(id));
    ASSERT_NE(camera, nullptr);
    Matrix44 view, projection;
    GR_GetMatrix(kMatrixView, &view);
    GR_GetMatrix(kMatrixProjection, &projection);
    // Compared byte for byte: the device must hold the camera's own matrices, not ones that are
    // merely close.
    EXPECT_EQ(std::memcmp(&view, &camera->GetViewMat(), sizeof view), 0);
    EXPECT_EQ(std::memcmp(&projection, &camera->GetProjMat(), sizeof projection), 0);
    const float* area = GraphicsState_Get().view.view2D;
    EXPECT_NEAR(area[0], 4, 1e-3);
    EXPECT_NEAR(area[1], 2, 1e-3);
    EXPECT_NEAR(area[2], 16, 1e-3);
    EXPECT_NEAR(area[3], 16, 1e-3);
    EXPECT_NEAR(area[4], 0, 1e-3);

    const float left = 4, top = 2, right = 12, bottom = 14;
    DrawRect(left, top, right, bottom, ink);
    // The rectangle is only batched until this flush, which has to come before the back buffer is
    // read.
    GR_FlushBatch();
    // Where the camera's view-projection puts the corners, in pixels from the top-left.
    const Matrix44& m = camera->GetViewProjMat();
    // A point is a row vector with z 0, so the translation sits in elements 12 and 13. Clip -1 to
    // 1 becomes pixel 0 to 8: clip 0 gives (0 + 1) / 2 * 8 = 4.
    auto pixelX = [&](float x, float y) { return ((x * m.m[0] + y * m.m[4] + m.m[12]) + 1) / 2 * 8; };
    // Clip y points up while rows count down, hence the subtraction: clip 1 is row 0.
    auto pixelY = [&](float x, float y) { return (1 - (x * m.m[1] + y * m.m[5] + m.m[13])) / 2 * 8; };
    // Taking the smaller and larger value keeps the bounds ordered even if the matrix flips an
    // axis.
    const float x0 = std::fmin(pixelX(left, top), pixelX(right, bottom));
    const float x1 = std::fmax(pixelX(left, top), pixelX(right, bottom));
    const float y0 = std::fmin(pixelY(left, top), pixelY(right, bottom));
    const float y1 = std::fmax(pixelY(left, top), pixelY(right, bottom));
    // The rectangle spans 8 of the view's 16 units, so 4 of the 8 pixels.
    EXPECT_NEAR(x1 - x0, 4, 1e-3) << "half the view's width";
    const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // A pixel is covered when its centre is inside. With a right edge at 4, pixel 3
            // (centre 3.5) is ink and pixel 4 (centre 4.5) is background, so small rounding in the
            // edges changes nothing.
            const bool inside = x + 0.5f > x0 && x + 0.5f < x1 && y + 0.5f > y0 && y + 0.5f < y1;
            EXPECT_EQ(pixels[y * 8 + x], inside ? ink : background) << x << "," << y;
        }
    }
    GR_EndFrame(false);
    g_Rooms.cameras.Reset();
}

} // namespace
