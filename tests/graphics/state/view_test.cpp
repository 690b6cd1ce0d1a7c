/*
 * Checks how view calls change the global graphics state, without reading back a pixel. Each table
 * entry sets a view, render size, matrix or draw depth through the GR_ functions, then compares
 * what the getters or the state itself report with values worked out by hand. One test walks the
 * table and gives each entry a freshly reset state and its own device, so entries don't depend on
 * each other's order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "foundation/matrix.h"
#include "graphics/device/graphics_device.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/view.h"
#include "objects/instances/instance.h"
#include "platform/gpu/graphics_device_layer.h"
#include "platform/window/window_layer.h"
#include "system/window/main_window.h"

namespace {

// Matrices here act on row vectors: the diagonal scales, and a translation sits in elements 12 and
// 13.
Matrix44 Scale(float x, float y) { return {{x, 0, 0, 0, 0, y, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

// A tolerance of 0 demands exact equality; turned views need slack because their bounds go through
// sine and cosine.
void ExpectRect(const float actual[4], float left, float top, float right, float bottom, float tolerance) {
    EXPECT_NEAR(actual[0], left, tolerance);
    EXPECT_NEAR(actual[1], top, tolerance);
    EXPECT_NEAR(actual[2], right, tolerance);
    EXPECT_NEAR(actual[3], bottom, tolerance);
}

struct ViewCase {
    const char* name;
    std::function<void()> run;
};

// Each case runs on the null device in an 800 x 600 window, from the graphics state's start.
const ViewCase kViewCases[] = {
    {"the culling rectangle of a straight view grows by 0.999",
     [] {
         GR_SetView2D(0, 0, 640, 480, 0);
         float rect[4];
         GR_GetCullRect(rect);
         ExpectRect(rect, -0.999f, -0.999f, 640.999f, 480.999f, 0.0f);
     }},
    {"the culling rectangle of a view turned by 90 degrees bounds the turned rectangle",
     [] {
         GR_SetView2D(0, 0, 640, 480, 90);
         float rect[4];
         GR_GetCullRect(rect);
         // The centre (320, 240) stays put while the half extents 320 and 240 swap: x runs 320 -
         // 240 to 320 + 240, y 240 - 320 to 240 + 320. Unlike the straight view, no 0.999 is
         // added.
         ExpectRect(rect, 80, -80, 560, 560, 0.01f);
         GR_SetView2D(100, 50, 200, 100, -90);
         GR_GetCullRect(rect);
         ExpectRect(rect, 150, 0, 250, 200, 0.01f);
     }},
    {"the draw depth stays within 16000",
     [] {
         // Values past either limit land on the limit; those inside keep their fraction.
         const struct {
             float asked, stored;
         } depths[] = {{20000, 16000}, {-20000, -16000}, {15999.5f, 15999.5f}, {0, 0}, {-3, -3}};
         for (const auto& d : depths) {
             GR_SetDrawDepth(d.asked);
             EXPECT_EQ(GR_GetDrawDepth(), d.stored) << d.asked;
         }
     }},
    {"a render size above the back buffer is clamped, and the same size twice changes nothing",
     [] {
         GR_SetRenderSize(1000, 500);
         int32_t w, h;
         GR_GetRenderSize(&w, &h);
         EXPECT_EQ(w, 800);
         EXPECT_EQ(h, 500);
         int32_t viewport[4];
         GR_GetViewport(viewport);
         EXPECT_EQ(viewport[2], 800);
         EXPECT_EQ(viewport[3], 500);
         // The same size again sets no viewport and no view.
         GR_SetViewport(1, 2, 3, 4);
         GR_SetView2D(5, 6, 7, 8, 0);
         // The width clamps to 800 before the comparison, so this request equals the 800 x 500
         // already set and leaves the viewport and view above alone.
         GR_SetRenderSize(1200, 500);
         GR_GetViewport(viewport);
         EXPECT_EQ(viewport[0], 1);
         EXPECT_EQ(GraphicsState_Get().view.view2D[0], 5.0f);
     }},
    {"world-view is world times view, and the last product adds the projection",
     [] {
         const Matrix44 world = Scale(2, 3), view = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1}};
         const Matrix44 projection = Scale(0.5f, 0.25f);
         GR_SetMatrices(&world, &view, &projection);
         Matrix44 product, expected, worldView;
         GR_GetMatrix(kMatrixWorldView, &worldView);
         Matrix_Multiply(&expected, &world, &view);
         for (int i = 0; i < 16; ++i) EXPECT_EQ(worldView.m[i], expected.m[i]) << i;
         // A point (1, 1): scaled to (2, 3), moved to (12, 23).
         EXPECT_EQ(worldView.m[12], 10.0f);
         EXPECT_EQ(worldView.m[0], 2.0f);
         GR_GetMatrix(kMatrixWorldViewProjection, &product);
         // The translation is scaled by the projection too: 10 * 0.5 and 20 * 0.25 both give 5.
         EXPECT_EQ(product.m[12], 5.0f);
         EXPECT_EQ(product.m[13], 5.0f);
         GR_SetMatrix(kMatrixView, &projection);
         GR_GetMatrix(kMatrixWorldView, &worldView);
         // The world's y scale 3 times the new view's 0.25.
         EXPECT_EQ(worldView.m[5], 0.75f) << "a new view makes world-view again";
     }},
    {"the world-space culling rectangle goes through the inverse world matrix, in whole numbers",
     [] {
         GR_SetCullRect(0, 0, 100, 50, 0);
         const Matrix44 world = Scale(2, 4);
         GR_SetMatrixAndInvalidate(kMatrixWorld, &world);
         GR_UpdateCullRect();
         float bounds[4];
         GR_GetCullWorld(bounds);
         // (-0.999, -0.999) .. (100.999, 50.999) halved and quartered, truncated.
         ExpectRect(bounds, 0, 0, 50, 12, 0.0f);
         GR_SetCullRect(0, 0, 100, 50, 0);
         GR_UpdateCullRect();
         GR_GetCullWorld(bounds);
         // Nothing was marked stale, so nothing was computed again.
         ExpectRect(bounds, 0, 0, 50, 12, 0.0f);
     }},
    {"a singular world matrix is used as it is",
     [] {
         // The arguments are x, y, width and height, so the grown rectangle spans 9.001 to 40.999
         // across. With no inverse to use, the matrix itself doubles that to 18.002 and 81.998,
         // truncated to 18 and 81, and flattens y to 0.
         GR_SetCullRect(10, 20, 30, 40, 0);
         const Matrix44 singular = Scale(2, 0);
         GR_SetMatrixAndInvalidate(kMatrixWorld, &singular);
         GR_UpdateCullRect();
         float bounds[4];
         GR_GetCullWorld(bounds);
         ExpectRect(bounds, 18, 0, 81, 0, 0.0f);
     }},
    {"the 2-D view looks down on the rectangle's centre with an orthographic projection",
     [] {
         GR_SetView2D(100, 50, 200, 100, 0);
         Matrix44 product;
         GR_GetMatrix(kMatrixWorldViewProjection, &product);
         // The rectangle's corners land on clip space's, its top at y = 1.
         const float corners[4][4] = {{100, 50, -1, 1}, {300, 150, 1, -1}, {200, 100, 0, 0}, {300, 50, 1, 1}};
         for (const auto& c : corners) {
             // The points lie at z = 0 and an orthographic projection keeps w at 1, so the z terms
             // and the divide can be left out.
             const float x = c[0] * product.m[0] + c[1] * product.m[4] + product.m[12];
             const float y = c[0] * product.m[1] + c[1] * product.m[5] + product.m[13];
             EXPECT_NEAR(x, c[2], 1e-4f) << c[0] << "," << c[1];
             EXPECT_NEAR(y, c[3], 1e-4f) << c[0] << "," << c[1];
         }
         GR_SetOrthoView(0, 0, 10, 10, 0);
         EXPECT_TRUE(GR_GetSpriteCullBypass());
         EXPECT_TRUE(GraphicsState_Get().view.cullStale);
     }},
    {"a self that is not an instance takes the draw depth's whole part",
     [] {
         // The fraction is cut toward zero, so -3.5 gives -3 and not -4; 20000 was already limited
         // to 16000 when set.
         const struct {
             float drawDepth;
             int32_t depth;
         } depths[] = {{12.75f, 12}, {-3.5f, -3}, {0.25f, 0}, {20000, 16000}};
         for (const auto& d : depths) {
             GR_SetDrawDepth(d.drawDepth);
             EXPECT_EQ(Instance_GetDepth(nullptr), d.depth) << d.drawDepth;
         }
     }},
};

TEST(View, EdgeCases) {
    WindowLayer_Install(&NullWindowLayer);
    WindowState_Reset();
    ASSERT_TRUE(Window_Create(800, 600));
    for (const ViewCase& c : kViewCases) {
        SCOPED_TRACE(c.name);
        // Without this reset, settings such as the sprite cull bypass would carry over into the
        // next case.
        GraphicsState_Reset();
        ASSERT_TRUE(GR_D3D_Init(800, 600, 0));
        c.run();
        GR_D3D_Finish();
    }
    GraphicsState_Reset();
    Window_Destroy();
    WindowLayer_Install(nullptr);
    WindowState_Reset();
}

} // namespace
