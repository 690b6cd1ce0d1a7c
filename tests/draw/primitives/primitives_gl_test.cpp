#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "draw/draw_registrars.h"
#include "draw/draw_state.h"
#include "draw/primitives/primitives.h"
#include "foundation/colour.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "script/builtins/builtin_functions.h"
#include "support/call_builtin.h"
#include "support/gl_device_fixture.h"

namespace {

constexpr int32_t kShapeSide = 32;
constexpr uint32_t kShapeBackground = Rgba(20, 40, 60);

// A 32 x 32 frame with its 2-D view over its pixels, cleared to the background, the draw colour
// and state at their start.
class ShapePixels : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        int32_t index;
        if (!Function_Find("draw_getpixel", &index)) RegisterGraphicsFunctions();
        Draw_ResetColour();
        Draw_InitDefaults();
        MakeDevice(kShapeSide, kShapeSide, kStartShowOnce, false);
        GR_BeginFrame();
        GR_Clear(kShapeBackground, 1.0f, 0, kClearAll);
    }
    void TearDown() override {
        GR_EndFrame(false);
        GlDeviceTest::TearDown();
        Draw_InitDefaults();
        Draw_ResetColour();
    }
    std::vector<uint32_t> Screen() {
        GR_FlushBatch();
        return Pixels(GR_BackbufferTexture());
    }
};

// Whether the pixel's centre lies in [left, right) x [top, bottom).
bool CentreInside(int32_t px, int32_t py, float left, float top, float right, float bottom) {
    const float cx = px + 0.5f, cy = py + 0.5f;
    return cx >= left && cx < right && cy >= top && cy < bottom;
}

// A filled rectangle covers exactly the pixels whose centres lie in its area: the second corner
// takes the offset before the corners are ordered, and a whole far edge is nudged past its pixel.
TEST_F(ShapePixels, FilledRectanglesCoverTheirAreas) {
    const struct {
        float x1, y1, x2, y2;
        float left, top, right, bottom;
    } cases[] = {{10, 10, 20, 20, 10, 10, 21.01f, 21.01f}, {20, 20, 10, 10, 11, 11, 20.01f, 20.01f},
                 {3, 25, 8, 27, 3, 25, 9.01f, 28.01f}};
    Draw_SetColour(0x00FF00);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
        GR_Clear(kShapeBackground, 1.0f, 0, kClearAll);
        CallBuiltin("draw_rectangle", {RValue_Number(c.x1), RValue_Number(c.y1), RValue_Number(c.x2),
                                       RValue_Number(c.y2), RValue_Number(0)});
        const std::vector<uint32_t> screen = Screen();
        for (int32_t py = 0; py < kShapeSide; ++py)
            for (int32_t px = 0; px < kShapeSide; ++px)
                EXPECT_EQ(screen[py * kShapeSide + px],
                          CentreInside(px, py, c.left, c.top, c.right, c.bottom) ? Rgba(0, 255, 0) : kShapeBackground)
                    << px << "," << py;
    }
}

// An outlined rectangle sets the pixel of each of its corners, and nothing well inside or outside.
TEST_F(ShapePixels, OutlinedRectangleSetsItsCornerPixels) {
    Draw_SetColour(0xFFFFFF);
    Draw_RectangleDrawColour(6, 8, 20, 16, true);
    const std::vector<uint32_t> screen = Screen();
    // The corners after the offset and nudge: (6, 8) and (21.01, 17.01).
    const int32_t corners[4][2] = {{6, 8}, {21, 8}, {21, 17}, {6, 17}};
    for (const auto& corner : corners)
        EXPECT_EQ(screen[corner[1] * kShapeSide + corner[0]], Rgba(255, 255, 255)) << corner[0] << "," << corner[1];
    EXPECT_EQ(screen[12 * kShapeSide + 13], kShapeBackground) << "the inside stays";
    EXPECT_EQ(screen[2 * kShapeSide + 2], kShapeBackground);
    EXPECT_EQ(screen[23 * kShapeSide + 25], kShapeBackground);
}

// A health bar at 50 is drawn in the middle colour over half its box; at 0 only its back and
// border are drawn.
TEST_F(ShapePixels, HealthBarsAtHalfAndNothing) {
    const uint32_t back = 0x404040, minimum = 0x0000FF, maximum = 0x00FF00;
    const uint32_t middle = Colour_Merge(minimum, maximum, 0.5f);
    const auto pixel = [](uint32_t colour) { return colour | 0xFF000000u; };
    const struct {
        double amount;
        bool bar;
    } cases[] = {{50, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "amount " << c.amount);
        GR_Clear(kShapeBackground, 1.0f, 0, kClearAll);
        // Box (4, 4) to (23, 11): the back covers pixels 4..23 across and 4..11 down.
        CallBuiltin("draw_healthbar", {RValue_Number(4), RValue_Number(4), RValue_Number(23), RValue_Number(11),
                                       RValue_Number(c.amount), RValue_Number(back), RValue_Number(minimum),
                                       RValue_Number(maximum), RValue_Number(0), RValue_Number(1), RValue_Number(0)});
        const std::vector<uint32_t> screen = Screen();
        // The bar fills from the left to 4 + (23 - 4) / 2 = 13.5, offset to 14.5.
        for (int32_t px = 4; px <= 23; ++px) {
            const bool inBar = c.bar && px + 0.5f < 14.5f;
            EXPECT_EQ(screen[8 * kShapeSide + px], pixel(inBar ? middle : back)) << px;
        }
        EXPECT_EQ(screen[8 * kShapeSide + 25], kShapeBackground);
    }
}

// draw_clear is opaque whatever the draw alpha; draw_getpixel gives the colour without alpha and
// the _ext form the whole pixel; shapes take the draw alpha.
TEST_F(ShapePixels, ClearAndPixelReads) {
    CallBuiltin("draw_set_alpha", {RValue_Number(0.25)});
    CallBuiltin("draw_clear", {RValue_Number(255)});
    EXPECT_EQ(CallBuiltinReal("draw_getpixel_ext", {RValue_Number(5), RValue_Number(5)}), 0xFF0000FFu);
    EXPECT_EQ(CallBuiltinReal("draw_getpixel", {RValue_Number(5), RValue_Number(5)}), 0x0000FFu);
    CallBuiltin("draw_clear_alpha", {RValue_Number(0x00FF00), RValue_Number(0.5)});
    EXPECT_EQ(CallBuiltinReal("draw_getpixel_ext", {RValue_Number(30.4), RValue_Number(0)}),
              static_cast<double>(Alpha_ToByte(0.5f) << 24 | 0x00FF00u));
    // A room position rounds to the nearest pixel; outside the target reads 0.
    CallBuiltin("draw_clear", {RValue_Number(0)});
    CallBuiltin("draw_set_alpha", {RValue_Number(1)});
    CallBuiltin("draw_set_colour", {RValue_Number(0xFFFFFF)});
    // The point at (9.5, 11.5) lands on the centre of pixel (10, 12).
    CallBuiltin("draw_point", {RValue_Number(9.5), RValue_Number(11.5)});
    EXPECT_EQ(CallBuiltinReal("draw_getpixel", {RValue_Number(10.4), RValue_Number(11.6)}), 0xFFFFFF);
    EXPECT_EQ(CallBuiltinReal("draw_getpixel", {RValue_Number(9), RValue_Number(12)}), 0.0);
    EXPECT_EQ(CallBuiltinReal("draw_getpixel_ext", {RValue_Number(-3), RValue_Number(4)}), 0.0);
}

// A filled circle covers the pixels whose centres lie inside its polygon and none beyond its
// radius; a horizontal line sets the pixels along it.
TEST_F(ShapePixels, CircleAndLinePixels) {
    Draw_SetColour(0xFFFFFF);
    Draw_SetCirclePrecision(64);
    Draw_Circle(15, 15, 8, false);
    std::vector<uint32_t> screen = Screen();
    // The centre is (16, 16) after the offset; the 64-gon lies between radius 8 cos(pi/64) and 8.
    const float inner = 8.0f * std::cos(3.1415927f / 64.0f);
    for (int32_t py = 0; py < kShapeSide; ++py) {
        for (int32_t px = 0; px < kShapeSide; ++px) {
            const float d = std::hypot(px + 0.5f - 16.0f, py + 0.5f - 16.0f);
            const uint32_t p = screen[py * kShapeSide + px];
            if (d < inner - 0.01f) {
                EXPECT_EQ(p, Rgba(255, 255, 255)) << px << "," << py;
            } else if (d > 8.01f) {
                EXPECT_EQ(p, kShapeBackground) << px << "," << py;
            }
        }
    }
    GR_Clear(kShapeBackground, 1.0f, 0, kClearAll);
    Draw_Line(2.5f, 4.5f, 12.5f, 4.5f);
    screen = Screen();
    // From (3.5, 5.5) to (13.5, 5.5): the pixel centres of row 5 from 3 to 12.
    for (int32_t px = 0; px < kShapeSide; ++px)
        EXPECT_EQ(screen[5 * kShapeSide + px], px >= 3 && px <= 12 ? Rgba(255, 255, 255) : kShapeBackground) << px;
    EXPECT_EQ(screen[4 * kShapeSide + 7], kShapeBackground);
    EXPECT_EQ(screen[6 * kShapeSide + 7], kShapeBackground);
}

} // namespace
