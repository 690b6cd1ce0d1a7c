/*
 * Exercises game surfaces through the script built-ins, drawing on a GL device and comparing
 * pixels read back with values worked out in the test. The fixture keeps one frame open for the
 * whole of a test, so surfaces can be bound, cleared, drawn into and reset at once. Most tests
 * follow the same path: create a surface, set it as the target, clear or draw, flush the batch,
 * reset the target, then read. The surface table, the binding stack and the application surface's
 * state are shared by the whole process, so the fixture empties them around each test. Tables of
 * cases drive the refusals and the arithmetic at the edges.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "assets/textures/device_texture.h"
#include "assets/textures/page_image.h"
#include "assets/textures/texture_table.h"
#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/buffer/builtins_buffer.h"
#include "draw/draw_registrars.h"
#include "game/lifecycle.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/graphics_registrars.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/view.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "script/builtins/builtin_functions.h"
#include "script/values/ref_array.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/gl_device_fixture.h"
#include "system/window/app_surface.h"

namespace {

// The back buffer, the 2-D view, the viewport and the test room all use this side, so one drawing
// unit is one pixel and the screen pixel (x, y) is at index y * kScreenSide + x.
constexpr int32_t kScreenSide = 16;
constexpr uint32_t kScreenPaper = Rgba(20, 40, 60);

const char* const kUnbalanced = "Unbalanced surface stack. you are trying to pop a surface that has not been set.";
// This text and the next differ only in the case of their first letter. The comparison is exact,
// so it tells which of the two stacks ran out: the one holding the bindings or the device's own
// levels.
const char* const kStackFull =
    "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
const char* const kDeviceStackFull =
    "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";

// A 16 x 16 frame with its 2-D view, the surface built-ins registered and the surface table empty.
class Surfaces : public GlDeviceTest {
protected:
    // The base set-up comes first, and the table is emptied before the device is made, so ids and
    // bindings of an earlier test cannot reach this one. The view, viewport and clear need the
    // device; the frame begun here stays open until TearDown ends it.
    void SetUp() override {
        GlDeviceTest::SetUp();
        int32_t index;
        // Registered names last longer than a test, so each registrar is run only when a name it
        // brings is still unknown. One name stands for its whole group here.
        if (!Function_Find("surface_create", &index)) RegisterGraphicsFunctions();
        if (!Function_Find("buffer_get_surface", &index)) RegisterBufferFunctions();
        if (!Function_Find("texture_get_texel_width", &index)) RegisterShaderFunctions();
        Draw_ResetColour();
        Surfaces_Reset();
        MakeDevice(kScreenSide, kScreenSide, kStartShowOnce, false);
        GR_SetView2D(0, 0, kScreenSide, kScreenSide, 0);
        GR_SetViewport(0, 0, kScreenSide, kScreenSide);
        GR_BeginFrame();
        GR_Clear(kScreenPaper, 1.0f, 0, kClearAll);
    }
    // Undoes SetUp from the inside out: the frame ends without a present, the surfaces go while
    // the device still exists, and the base class comes last. The application surface needs its
    // own reset because a resize request is kept outside the surface table, as TableAndRefusals
    // shows.
    void TearDown() override {
        GR_EndFrame(false);
        Surfaces_Reset();
        AppSurface_Reset();
        GlDeviceTest::TearDown();
    }
    static int32_t Create(int32_t w, int32_t h) {
        return static_cast<int32_t>(CallBuiltinReal("surface_create", {RValue_Number(w), RValue_Number(h)}));
    }
    // Takes the size from the surface itself, so the result holds width * height pixels, row after
    // row from the top, and pixel (x, y) is at y * width + x.
    static std::vector<uint32_t> Read(int32_t id) {
        return Surface_GetPixels(id, 0, 0, Surface_GetWidth(id), Surface_GetHeight(id));
    }
    // Queued drawing has to reach the back buffer before it is read; without the flush the pixels
    // would lack whatever the batch still holds.
    std::vector<uint32_t> Screen() {
        GR_FlushBatch();
        return Pixels(GR_BackbufferTexture());
    }
};

// One step of binding: set (slot, surface) or reset, with the error it raises ("" for none), the
// result when it raises none, and the stack depth and slot 0 and 1 targets after it. Surfaces are
// named by their index among the case's two surfaces; -2 is an id that names none.
struct StackStep {
    // For a reset the slot and surface fields are not used, and the result is not compared when an
    // error is expected.
    char op; // 's' set, 'r' reset
    int32_t slot;
    int32_t surface;
    const char* error;
    double result;
    // Only bindings to slot 0 count here: setting slot 1 alone leaves the depth at 0, which is why
    // a reset straight after it is unbalanced.
    int32_t depth;
    int32_t target0; // index, or -1 for none
    int32_t target1;
};

TEST_F(Surfaces, StackCases) {
    const struct {
        const char* name;
        std::vector<StackStep> steps;
    } cases[] = {
        {"two slot-0 bindings of one surface need two resets",
         {{'s', 0, 0, "", 1, 1, 0, -1},
          {'s', 0, 0, "", 1, 2, 0, -1},
          {'r', 0, 0, "", 1, 1, 0, -1},
          {'r', 0, 0, "", 1, 0, -1, -1},
          {'r', 0, 0, kUnbalanced, 0, 0, -1, -1}}},
        {"rebinding another surface and back",
         {{'s', 0, 0, "", 1, 1, 0, -1},
          {'s', 0, 1, "", 1, 2, 1, -1},
          {'r', 0, 0, "", 1, 1, 0, -1},
          {'r', 0, 0, "", 1, 0, -1, -1}}},
        {"slot 1 without slot 0, then an unbalanced reset",
         {{'s', 1, 1, "", 1, 0, -1, 1}, {'r', 0, 0, kUnbalanced, 0, 0, -1, 1}}},
        {"slot 1 bindings after slot 0 are undone by its reset",
         {{'s', 0, 0, "", 1, 1, 0, -1}, {'s', 1, 1, "", 1, 1, 0, 1}, {'r', 0, 0, "", 1, 0, -1, -1}}},
        {"an id that names no surface",
         {{'s', 0, -2, "Trying to set a surface target that does not exist.", 0, 0, -1, -1}}},
        {"a slot outside 0 to 3 is refused quietly", {{'s', 4, 0, "", 0, 0, -1, -1}, {'s', -1, 0, "", 0, 0, -1, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t ids[2] = {Create(4, 4), Create(6, 2)};
        // Turns a case's index into a surface id: 0 and 1 pick the case's own surfaces, -2 gives
        // 1000, which names none, and -1 stays -1, the answer of the target getters when nothing
        // is bound. Steps and expected targets both go through it, so the table needs no real ids.
        auto id = [&](int32_t index) { return index < 0 ? index == -2 ? 1000 : -1 : ids[index]; };
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const StackStep& step = c.steps[i];
            SCOPED_TRACE(i);
            const char* name = step.op == 'r' ? "surface_reset_target" : "surface_set_target_ext";
            std::vector<RValue> args;
            if (step.op == 's') args = {RValue_Number(step.slot), RValue_Number(id(step.surface))};
            // A quiet refusal, such as slot 4, has an empty error and therefore takes the second
            // branch, where the result must be 0.
            if (*step.error != '\0')
                EXPECT_EQ(CallBuiltinError(name, args), step.error);
            else
                EXPECT_EQ(CallBuiltinReal(name, args), step.result);
            // The state is compared after failing steps as well, so a refused binding or reset
            // must leave the depth and both slots as they were.
            EXPECT_EQ(Surface_StackDepth(), step.depth);
            EXPECT_EQ(Surface_GetTarget(), id(step.target0));
            EXPECT_EQ(Surface_GetTargetExt(1), id(step.target1));
        }
        // Not every case unwinds itself: the one with slot 1 alone ends with that slot still
        // bound. Without this reset the next case would find a target where it expects -1.
        Surfaces_Reset();
    }
}

// The 18th nested binding of one surface fails with the upper-case text; distinct surfaces fill the
// device's eight further levels first and the ninth fails with the lower-case text, its level still
// pushed for its reset. Every level then pops, and the viewport and view are the screen's again.
TEST_F(Surfaces, FullStacks) {
    // One surface bound again and again gets past the eight further device levels, so repeated
    // bindings of it do not take a device level apiece. That lets this loop reach the limit of the
    // binding stack instead.
    const int32_t one = Create(2, 2);
    for (int32_t i = 0; i < kSurfaceStackDepth; ++i)
        ASSERT_EQ(CallBuiltinReal("surface_set_target", {RValue_Number(one)}), 1) << i;
    // The refused binding adds no level, so the loop below resets exactly kSurfaceStackDepth
    // times. A level left over would show later, where the depth must be 9 after nine more
    // bindings.
    EXPECT_EQ(CallBuiltinError("surface_set_target", {RValue_Number(one)}), kStackFull);
    for (int32_t i = 0; i < kSurfaceStackDepth; ++i) ASSERT_EQ(CallBuiltinReal("surface_reset_target", {}), 1) << i;

    std::vector<int32_t> distinct;
    for (int32_t i = 0; i < 9; ++i) distinct.push_back(Create(3 + i, 3));
    for (int32_t i = 0; i < 8; ++i)
        ASSERT_EQ(CallBuiltinReal("surface_set_target", {RValue_Number(distinct[i])}), 1) << i;
    // Here, unlike above, the failing binding does count: the depth becomes 9 while the target
    // remains the eighth surface. Script code that catches this error still owes a reset, hence
    // nine resets for eight successful bindings.
    EXPECT_EQ(CallBuiltinError("surface_set_target", {RValue_Number(distinct[8])}), kDeviceStackFull);
    EXPECT_EQ(Surface_StackDepth(), 9);
    EXPECT_EQ(Surface_GetTarget(), distinct[7]);
    for (int32_t i = 0; i < 9; ++i) ASSERT_EQ(CallBuiltinReal("surface_reset_target", {}), 1) << i;
    int32_t viewport[4];
    GR_GetViewport(viewport);
    EXPECT_EQ(std::vector<int32_t>(viewport, viewport + 4), (std::vector<int32_t>{0, 0, kScreenSide, kScreenSide}));
    EXPECT_EQ(Surface_GetTarget(), -1);
}

// Making, freeing and resizing through the built-ins, with their refusals.
TEST_F(Surfaces, TableAndRefusals) {
    const int32_t a = Create(5, 7);
    const int32_t b = Create(3, 3);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(CallBuiltinReal("surface_get_width", {RValue_Number(a)}), 5);
    EXPECT_EQ(CallBuiltinReal("surface_get_height", {RValue_Number(a)}), 7);
    CallBuiltin("surface_free", {RValue_Number(a)});
    EXPECT_EQ(CallBuiltinReal("surface_exists", {RValue_Number(a)}), 0);
    // A surface that is gone answers -1, which differs from the 0 answered by one that exists but
    // has lost its texture (see FormatsAndDroppedTextures).
    EXPECT_EQ(CallBuiltinReal("surface_get_width", {RValue_Number(a)}), -1);
    EXPECT_EQ(Create(1, 1), b + 1) << "a freed id is not handed out again";

    // The id 999 names no surface, as only a few have been made by now. The casts of b are needed
    // because a braced list does not turn a run-time integer into a double by itself.
    const struct {
        const char* name;
        std::vector<double> args;
        const char* error;
    } refusals[] = {
        {"surface_create", {0, 4}, "Can't create a surface with either a width or height with a value less than or "
                                   "equal to zero"},
        {"surface_create", {4, -1}, "Can't create a surface with either a width or height with a value less than or "
                                    "equal to zero"},
        {"surface_create_ext", {4, 4, 0}, "surface_create_ext() not supported"},
        {"surface_resize", {static_cast<double>(b), 8193, 4}, "Invalid surface dimensions"},
        {"surface_resize", {static_cast<double>(b), 4, 0}, "Invalid surface dimensions"},
        {"surface_resize", {999, 4, 4}, "Surface does not exist"},
        {"draw_surface", {999, 0, 0}, "Trying to use non-existing surface."},
        {"surface_getpixel", {999, 0, 0}, "Trying to use non-existing surface."},
        {"surface_copy", {static_cast<double>(b), 0, 0, 999}, "Trying to use non-existing surface."},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        std::vector<RValue> args;
        for (double v : r.args) args.push_back(RValue_Number(v));
        EXPECT_EQ(CallBuiltinError(r.name, args), r.error);
    }

    // 8192 is the largest side accepted, 8193 having been refused above. Resizing keeps the id, so
    // the same b answers the new size.
    EXPECT_EQ(CallBuiltinReal("surface_resize", {RValue_Number(b), RValue_Number(8192), RValue_Number(8192)}), 1);
    EXPECT_EQ(Surface_GetWidth(b), 8192);
    EXPECT_EQ(CallBuiltinReal("surface_resize", {RValue_Number(b), RValue_Number(2), RValue_Number(3)}), 1);
    EXPECT_EQ(Surface_GetHeight(b), 3);

    // A surface on the stack can be neither freed nor resized.
    ASSERT_EQ(CallBuiltinReal("surface_set_target", {RValue_Number(b)}), 1);
    // Both refusals must leave the surface whole: the reset that follows still succeeds and the
    // surface still exists after it.
    EXPECT_EQ(CallBuiltinError("surface_free", {RValue_Number(b)}),
              "Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
              "surface stack.");
    EXPECT_EQ(CallBuiltinError("surface_resize", {RValue_Number(b), RValue_Number(4), RValue_Number(4)}),
              "Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
              "surface stack.");
    ASSERT_EQ(CallBuiltinReal("surface_reset_target", {}), 1);
    EXPECT_TRUE(Surface_Exists(b));

    // The application surface is not the script's to free, and answers its remembered size.
    const int32_t application = Create(4, 4);
    Surface_SetApplicationSurface(application);
    // The script's free of the application surface is ignored without an error, so the surface has
    // to be looked up to see that nothing happened. Surface_Free with true as its second argument,
    // further down, does remove it.
    EXPECT_EQ(CallBuiltinError("surface_free", {RValue_Number(application)}), "");
    EXPECT_TRUE(Surface_Exists(application));
    // Resizing it only asks: the room draw applies the size.
    EXPECT_EQ(CallBuiltinReal("surface_resize", {RValue_Number(application), RValue_Number(9), RValue_Number(7)}), 1);
    // The surface is still 4 wide here; the request for 9 x 7 is only recorded in the application
    // surface's state.
    EXPECT_EQ(Surface_Find(application)->width, 4);
    EXPECT_TRUE(AppSurface_State().resizePending);
    EXPECT_EQ(AppSurface_State().resizeWidth, 9);
    EXPECT_EQ(AppSurface_State().resizeHeight, 7);
    Surface_Free(application, true);
    EXPECT_FALSE(Surface_Exists(application));
}

// What is drawn while a surface is bound lands in it, upright; drawn onto the screen it is where it
// was placed; reads outside it give zeros; the two pixel built-ins differ by the alpha byte.
TEST_F(Surfaces, DrawReadAndCopy) {
    // The alpha of 128 makes a lost or replaced alpha byte visible. It also sets the top bit of
    // the packed pixel, so surface_getpixel_ext must answer a number of at least 2147483648 and
    // not a negative one.
    const uint32_t paper = Rgba(10, 20, 30, 128);
    const uint32_t ink = Rgba(200, 100, 50);
    const int32_t s = Create(4, 4);
    ASSERT_EQ(CallBuiltinReal("surface_set_target", {RValue_Number(s)}), 1);
    GR_Clear(paper, 1.0f, 0, kClearAll);
    DrawRect(0, 0, 2, 1, ink); // the top-left 2 x 1 of the surface
    GR_FlushBatch();
    ASSERT_EQ(CallBuiltinReal("surface_reset_target", {}), 1);

    const std::vector<uint32_t> pixels = Read(s);
    ASSERT_EQ(pixels.size(), 16u);
    // Ink belongs only at indices 0 and 1. A surface read or drawn upside down would have it in
    // row 3, at indices 12 and 13.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(pixels[y * 4 + x], x < 2 && y < 1 ? ink : paper) << x << "," << y;

    EXPECT_EQ(CallBuiltinReal("surface_getpixel", {RValue_Number(s), RValue_Number(3), RValue_Number(3)}),
              paper & 0xFFFFFF);
    EXPECT_EQ(CallBuiltinReal("surface_getpixel_ext", {RValue_Number(s), RValue_Number(3), RValue_Number(3)}), paper);
    EXPECT_EQ(CallBuiltinReal("surface_getpixel_ext", {RValue_Number(s), RValue_Number(9), RValue_Number(0)}), 0);

    {
        ConsoleCapture console;
        // The block keeps the 5 x 2 size asked for instead of shrinking to the part inside. Its
        // columns 0 to 2 are x = -3 to -1 and read as zero; columns 3 and 4 are x = 0 and 1.
        // Starting at y = 1 passes over the ink in row 0, so the rest is paper.
        const std::vector<uint32_t> out = Surface_GetPixels(s, -3, 1, 5, 2);
        ASSERT_EQ(out.size(), 10u);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(out[y * 5 + x], x < 3 ? 0u : paper) << x << "," << y;
        EXPECT_EQ(console.Take(), "Trying to grab data from outside surface bounds: x = -3, y = 1, w = 5, h = 2\n");
    }

    // Drawn unscaled at (5, 6), the 4 x 4 surface covers x from 5 to 8. The checks below take its
    // first pixel and the untouched neighbours at x = 4 and x = 9.
    CallBuiltin("draw_surface_ext", {RValue_Number(s), RValue_Number(5), RValue_Number(6), RValue_Number(1),
                                     RValue_Number(1), RValue_Number(0), RValue_Number(0xFFFFFF), RValue_Number(1)});
    std::vector<uint32_t> screen = Screen();
    EXPECT_EQ(screen[6 * kScreenSide + 5] & 0xFFFFFF, ink & 0xFFFFFF) << "the surface's top row is drawn on top";
    EXPECT_EQ(screen[6 * kScreenSide + 4], kScreenPaper);
    EXPECT_EQ(screen[6 * kScreenSide + 9], kScreenPaper);

    // A copy replaces the destination's pixels, alpha too.
    const int32_t d = Create(6, 6);
    ASSERT_EQ(CallBuiltinReal("surface_set_target", {RValue_Number(d)}), 1);
    GR_Clear(Rgba(0, 0, 0, 0), 1.0f, 0, kClearAll);
    ASSERT_EQ(CallBuiltinReal("surface_reset_target", {}), 1);
    // Copies the source's top-left 3 x 2 to (1, 2), so destination pixel (3, 3) comes from source
    // pixel (2, 1). That one is paper with alpha 128, and blending it over the cleared zeros would
    // change it; the exact comparison therefore shows that pixels are replaced.
    CallBuiltin("surface_copy_part", {RValue_Number(d), RValue_Number(1), RValue_Number(2), RValue_Number(s),
                                      RValue_Number(0), RValue_Number(0), RValue_Number(3), RValue_Number(2)});
    EXPECT_EQ(Surface_StackDepth(), 0);
    const std::vector<uint32_t> copied = Read(d);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
            EXPECT_EQ(copied[y * 6 + x], inside ? pixels[(y - 2) * 4 + (x - 1)] : 0u) << x << "," << y;
        }
}

// Parts at the ends of the int32 range are cut to both surfaces before anything is added, and
// what is left is copied pixel for pixel; a negative size covers the pixels before the corner; a
// part that misses either surface copies nothing and leaves the stack as it was.
TEST_F(Surfaces, ExtremeCopyPartsAreCutToBothSurfaces) {
    const int32_t s = Create(4, 4);
    ASSERT_EQ(CallBuiltinReal("surface_set_target", {RValue_Number(s)}), 1);
    GR_Clear(Rgba(0, 0, 0, 0), 1.0f, 0, kClearAll);
    // Each source pixel gets its own colour: red runs 10, 50, 90, 130 across and green the same
    // down. None equals the cleared zero, so a copy shifted by a single pixel, or one that is
    // missing, cannot pass.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            DrawRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + 1), static_cast<float>(y + 1),
                     Rgba(static_cast<uint32_t>(40 * x + 10), static_cast<uint32_t>(40 * y + 10), 77));
    GR_FlushBatch();
    ASSERT_EQ(CallBuiltinReal("surface_reset_target", {}), 1);
    const std::vector<uint32_t> source = Read(s);
    const int32_t d = Create(5, 5);
    constexpr double kMax = 2147483647.0, kMin = -2147483648.0;
    struct Case {
        const char* name;
        double x, y, sx, sy, w, h;
        int32_t fromX, fromY, toX, toY, width, height; // the expected copy (width 0: none)
    };
    // In the first case the source has 3 columns and 4 rows left from (1, 0), the destination 4
    // columns and 3 rows from (1, 2), giving 3 x 3. The smallest corner plus the largest size ends
    // at -1, before pixel 0. In the last case the source corner at -2 cuts two columns, which
    // moves the destination from -1 to 1 and leaves 4 of the 6 columns.
    const Case cases[] = {
        {"the largest size", 1, 2, 1, 0, kMax, kMax, 1, 0, 1, 2, 3, 3},
        {"the largest source corner", 0, 0, kMax, kMax, 4, 4, 0, 0, 0, 0, 0, 0},
        {"the smallest source corner", 0, 0, kMin, kMin, kMax, kMax, 0, 0, 0, 0, 0, 0},
        {"the smallest destination corner with the largest size", kMin, kMin, 0, 0, kMax, kMax, 0, 0, 0, 0, 0, 0},
        {"the largest destination corner", kMax, kMax, 0, 0, kMax, kMax, 0, 0, 0, 0, 0, 0},
        {"the smallest size", 3, 3, 2, 2, kMin, kMin, 0, 0, 1, 1, 2, 2},
        {"a negative size", 4, 4, 3, 3, -2, -2, 1, 1, 2, 2, 2, 2},
        {"a corner before both", -1, 0, -2, 0, 6, 4, 0, 0, 1, 0, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The destination is wiped before each case so that an earlier copy cannot be taken for
        // this one. For the cases with width 0 all 25 pixels must still be zero afterwards.
        ASSERT_EQ(CallBuiltinReal("surface_set_target", {RValue_Number(d)}), 1);
        GR_Clear(Rgba(0, 0, 0, 0), 1.0f, 0, kClearAll);
        ASSERT_EQ(CallBuiltinReal("surface_reset_target", {}), 1);
        CallBuiltin("surface_copy_part", {RValue_Number(d), RValue_Number(c.x), RValue_Number(c.y), RValue_Number(s),
                                          RValue_Number(c.sx), RValue_Number(c.sy), RValue_Number(c.w), RValue_Number(c.h)});
        EXPECT_EQ(Surface_StackDepth(), 0);
        const std::vector<uint32_t> copied = Read(d);
        ASSERT_EQ(copied.size(), 25u);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                const bool inside = x >= c.toX && x < c.toX + c.width && y >= c.toY && y < c.toY + c.height;
                const uint32_t expected =
                    inside ? source[(y - c.toY + c.fromY) * 4 + (x - c.toX + c.fromX)] : 0u;
                EXPECT_EQ(copied[y * 5 + x], expected) << x << "," << y;
            }
    }
}

// surface_get_texture hands out a pointer-kind value that the texture built-ins read as the
// surface's texture id.
TEST_F(Surfaces, TextureValue) {
    const int32_t s = Create(4, 2);
    RValue texture = CallBuiltin("surface_get_texture", {RValue_Number(s)});
    EXPECT_EQ(RValue_Kind(&texture), KIND_PTR);
    EXPECT_EQ(texture.i64, Surface_GetTexture(s));
    // The texel sizes are one over the surface's sides: 1/4 for the width of 4 and 1/2 for the
    // height of 2.
    EXPECT_EQ(CallBuiltinReal("texture_get_texel_width", {texture}), 0.25);
    EXPECT_EQ(CallBuiltinReal("texture_get_texel_height", {texture}), 0.5);
    EXPECT_EQ(CallBuiltinError("texture_get_width", {texture}), "");
    // A missing surface still gives a pointer-kind value, holding -1, so a script sees the same
    // kind of value in both cases.
    RValue none = CallBuiltin("surface_get_texture", {RValue_Number(s + 100)});
    EXPECT_EQ(RValue_Kind(&none), KIND_PTR);
    EXPECT_EQ(none.i64, -1);
}

// The tiled forms repeat the surface over the current room, one tile's corner at (x, y), scaled
// and tinted as asked; outside a room they draw nothing.
TEST_F(Surfaces, TiledOverTheRoom) {
    const uint32_t paper = Rgba(10, 20, 30);
    const uint32_t ink = Rgba(200, 100, 50);
    const int32_t s = Create(4, 2);
    ASSERT_EQ(CallBuiltinReal("surface_set_target", {RValue_Number(s)}), 1);
    GR_Clear(paper, 1.0f, 0, kClearAll);
    // A single inked corner makes the tile differ in both directions, so a wrong offset, scale or
    // flip changes the screen.
    DrawRect(0, 0, 1, 1, ink);
    GR_FlushBatch();
    ASSERT_EQ(CallBuiltinReal("surface_reset_target", {}), 1);
    const std::vector<uint32_t> tile = Read(s);

    // The current room is shared state, and the room set below is a local object. The earlier
    // pointer has to be put back before the function returns, or the current room would point at a
    // destroyed one.
    CRoom* const previous = Room_Current();
    Room_SetCurrent(nullptr);
    EXPECT_EQ(CallBuiltinError("draw_surface_tiled", {RValue_Number(s), RValue_Number(1), RValue_Number(1)}), "");
    for (uint32_t pixel : Screen()) ASSERT_EQ(pixel, kScreenPaper);

    CRoom room;
    room.m_width = kScreenSide;
    room.m_height = kScreenSide;
    Room_SetCurrent(&room);
    const struct {
        const char* name;
        std::vector<double> args;
        int32_t xScale;
        uint32_t tint; // multiplied into each channel, 0xBBGGRR
    } cases[] = {
        {"draw_surface_tiled", {1, 3}, 1, 0xFFFFFF},
        {"draw_surface_tiled_ext", {1, 3, 2, 1, 0x00FF00, 1}, 2, 0x00FF00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GR_Clear(kScreenPaper, 1.0f, 0, kClearAll);
        std::vector<RValue> args = {RValue_Number(s)};
        for (double v : c.args) args.push_back(RValue_Number(v));
        CallBuiltin(c.name, args);
        const std::vector<uint32_t> screen = Screen();
        for (int32_t y = 0; y < kScreenSide; ++y)
            for (int32_t x = 0; x < kScreenSide; ++x) {
                // Finds the tile column under a screen pixel. Four whole scaled tiles are added
                // first because integer division rounds towards zero and x - 1 can be negative: at
                // scale 1, x = 0 gives 15 % 4 = 3, and x = 1 gives 16 % 4 = 0. At scale 2, x = 1
                // and x = 2 both give column 0.
                const int32_t tx = ((x - 1 + 4 * c.xScale * 4) / c.xScale) % 4;
                const int32_t ty = (y - 3 + 8) % 2;
                // Alpha is carried over untinted. The tints used have only 0 or 0xFF in a channel,
                // so multiplying comes down to dropping or keeping it: under 0x00FF00 the ink
                // keeps just its green of 100.
                uint32_t expected = tile[ty * 4 + tx] & 0xFF000000;
                for (int32_t shift = 0; shift < 24; shift += 8)
                    if ((c.tint >> shift & 0xFF) != 0) expected |= tile[ty * 4 + tx] & (0xFFu << shift);
                ASSERT_EQ(screen[y * kScreenSide + x], expected) << x << "," << y;
            }
    }
    Room_SetCurrent(previous);
}

// Surfaces made with a format take the device format it names and mips; a surface whose texture
// was dropped stays, at 0 x 0, and the application surface then remembers 1 x 1.
TEST_F(Surfaces, FormatsAndDroppedTextures) {
    const struct {
        int32_t format, deviceFormat;
    } formats[] = {{0, kDeviceFormatRGBA8}, {1, kDeviceFormatSurfaceR16F}, {2, kDeviceFormatSurfaceR32F}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        const int32_t id = Surface_CreateWithFormat(4, 2, -1, f.format);
        ASSERT_GE(id, 0);
        const CDeviceTexture* device = Texture_GetDevice(Surface_GetTexture(id));
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->format, f.deviceFormat);
        EXPECT_NE(device->flags & DEVICE_TEXTURE_MIPS_WANTED, 0u);
        EXPECT_EQ(Surface_GetWidth(id), 4);
    }
    // An ordinary surface is the counter-check: the flag wanting mips belongs to surfaces made
    // with a format.
    const CDeviceTexture* plain = Texture_GetDevice(Surface_GetTexture(Create(4, 2)));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->flags & DEVICE_TEXTURE_MIPS_WANTED, 0u);

    const int32_t game = Create(3, 3);
    const int32_t application = Create(5, 5);
    Surface_SetApplicationSurface(application);
    for (int32_t id : {game, application}) {
        // The texture id is noted before the drop, as the surface answers -1 afterwards and the
        // old id is needed to see that the texture itself has gone.
        const int32_t texture = Surface_GetTexture(id);
        ASSERT_TRUE(Surface_DropTexture(id));
        EXPECT_TRUE(Surface_Exists(id));
        EXPECT_FALSE(Texture_Exists(texture));
        EXPECT_EQ(Surface_GetTexture(id), -1);
    }
    EXPECT_EQ(Surface_GetWidth(game), 0);
    EXPECT_EQ(Surface_GetWidth(application), 1);
    EXPECT_FALSE(Surface_DropTexture(application + 50));
    // The surface still exists, so binding it answers 0 instead of raising the error that an
    // unknown id gets in StackCases.
    EXPECT_EQ(CallBuiltinReal("surface_set_target", {RValue_Number(game)}), 0) << "no texture to draw into";
}

// Pixels through buffers: buffer_get_surface appends the rows at the offset (a full fixed buffer
// keeps the rows that fit), buffer_set_surface writes a surface's worth from the offset when that
// many bytes lie inside.
TEST_F(Surfaces, PixelsThroughBuffers) {
    const int32_t from = Create(3, 2);
    ASSERT_EQ(CallBuiltinReal("surface_set_target", {RValue_Number(from)}), 1);
    GR_Clear(Rgba(10, 20, 30, 40), 1.0f, 0, kClearAll);
    // With blending on, the pixel of alpha 4 drawn below would be mixed with the clear colour.
    // Turned off, the drawn values arrive unchanged, alpha included.
    GPUState_SetRenderState(RS_BLENDENABLE, 0);
    DrawRect(1, 0, 2, 1, Rgba(200, 100, 50, 255));
    DrawRect(0, 1, 1, 2, Rgba(1, 2, 3, 4));
    GR_FlushBatch();
    ASSERT_EQ(CallBuiltinReal("surface_reset_target", {}), 1);
    const std::vector<uint32_t> pixels = Read(from);
    ASSERT_EQ(pixels.size(), 6u);
    // Copies bytes instead of reading through a word pointer, because an offset such as 5 is not
    // aligned for 32-bit reads. With a count of 0 the buffer is not touched.
    auto wordsOf = [](const IBuffer* buffer, int32_t offset, int32_t count) {
        std::vector<uint32_t> words(static_cast<size_t>(count));
        if (count > 0) std::memcpy(words.data(), buffer->data + offset, static_cast<size_t>(count) * 4);
        return words;
    };

    const struct {
        const char* name;
        int32_t size, kind, offset;
        // A row is 3 pixels of 4 bytes, 12 in all. The fixed buffer of 18 bytes has 14 left after
        // offset 4, so one row fits and the position ends at 16. With 8 bytes no row fits and the
        // position stays at the offset; part of a row is not counted.
        int32_t rowsKept;
    } reads[] = {
        {"grow buffer, offset 5", 1, 1, 5, 2},
        {"fixed buffer with room for one row", 18, 0, 4, 1},
        {"fixed buffer with room for none", 8, 0, 0, 0},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.name);
        const int32_t index = Buffer_Create(r.size, r.kind, 1);
        CallBuiltin("buffer_get_surface", {RValue_Number(index), RValue_Number(from), RValue_Number(r.offset)});
        const IBuffer* buffer = Buffer_Get(index);
        EXPECT_EQ(buffer->position, r.offset + r.rowsKept * 12);
        EXPECT_EQ(wordsOf(buffer, r.offset, r.rowsKept * 3),
                  std::vector<uint32_t>(pixels.begin(), pixels.begin() + r.rowsKept * 3));
        Buffer_Free(index);
    }

    // A buffer's bytes from an odd offset into another surface; a range that does not fit, or
    // starts before the buffer, leaves the surface alone.
    const int32_t to = Create(3, 2);
    const int32_t index = Buffer_Create(1, 1, 1);
    CallBuiltin("buffer_get_surface", {RValue_Number(index), RValue_Number(from), RValue_Number(3)});
    CallBuiltin("buffer_set_surface", {RValue_Number(index), RValue_Number(to), RValue_Number(3)});
    EXPECT_EQ(Read(to), pixels);
    // Clears away the pixels that were just copied in, so that a write from a refused offset would
    // be seen.
    ASSERT_EQ(CallBuiltinReal("surface_set_target", {RValue_Number(to)}), 1);
    GR_Clear(Rgba(0, 0, 0, 0), 1.0f, 0, kClearAll);
    ASSERT_EQ(CallBuiltinReal("surface_reset_target", {}), 1);
    // The surface needs 24 bytes and this offset leaves 23, one too few. It is measured from the
    // size the buffer actually has, as a growing buffer may hold more than was written.
    const int32_t pastTheEnd = Buffer_Get(index)->size - 23;
    for (int32_t offset : {pastTheEnd, -1}) {
        CallBuiltin("buffer_set_surface", {RValue_Number(index), RValue_Number(to), RValue_Number(offset)});
        EXPECT_EQ(Read(to), std::vector<uint32_t>(6, 0u)) << offset;
    }

    const struct {
        const char* name;
        int32_t buffer, surface;
        const char* error;
    } refusals[] = {
        {"buffer_get_surface", index, 999, "surface does not exist 999"},
        {"buffer_set_surface", index, 999, "surface does not exist 999"},
        {"buffer_get_surface", 9999, from, "Illegal Buffer Index 9999"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(CallBuiltinError(r.name, {RValue_Number(r.buffer), RValue_Number(r.surface), RValue_Number(0)}),
                  r.error);
    }
    Buffer_Free(index);
}

// While a surface is the target, camera_get_proj_mat answers the camera's projection with its
// second column negated, as the camera hands it to the device; the camera's drawing lands upright
// in the surface.
TEST_F(Surfaces, CameraProjectionTurnsOverForASurface) {
    g_Rooms.cameras.Reset();
    const uint32_t ink = Rgba(200, 100, 50);
    const double camera = CallBuiltinReal("camera_create_view", {RValue_Number(0), RValue_Number(0), RValue_Number(4),
                                                                 RValue_Number(4)});
    const CCamera* record = g_Rooms.cameras.GetCamera(static_cast<int32_t>(camera));
    ASSERT_NE(record, nullptr);
    // The sixteen entries are copied out before the value is set to undefined, which gives up its
    // hold on the array; reading the array after that would be too late.
    auto projection = [&] {
        RValue matrix = CallBuiltin("camera_get_proj_mat", {RValue_Number(camera)});
        std::vector<double> entries;
        for (int32_t i = 0; i < 16; ++i) entries.push_back(matrix.arr->m_items[i].real);
        RValue_SetUndefined(&matrix);
        return entries;
    };
    // This has to be taken before a surface is bound, since it is the unturned projection that the
    // later one is compared with.
    const std::vector<double> plain = projection();
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(plain[i], record->GetProjMat().m[i]) << i;

    const int32_t s = Create(4, 4);
    ASSERT_EQ(CallBuiltinReal("surface_set_target", {RValue_Number(s)}), 1);
    const std::vector<double> turned = projection();
    // The matrix is stored row by row, so entries 1, 5, 9 and 13 form the second column. Only they
    // change sign.
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(turned[i], i % 4 == 1 ? -plain[i] : plain[i]) << i;
    GPUState_SetRenderState(RS_BLENDENABLE, 0);
    GR_Clear(Rgba(0, 0, 0), 1.0f, 0, kClearAll);
    // The camera is applied while the surface is bound, so that it picks up the turned projection.
    // Its 4 x 4 view matches the surface, making one unit one pixel, and the ink must come out in
    // the top row.
    CallBuiltin("camera_apply", {RValue_Number(camera)});
    DrawRect(0, 0, 2, 1, ink);
    GR_FlushBatch();
    ASSERT_EQ(CallBuiltinReal("surface_reset_target", {}), 1);
    const std::vector<uint32_t> pixels = Read(s);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixels[y * 4 + x], x < 2 && y < 1 ? ink : Rgba(0, 0, 0)) << x << "," << y;
    g_Rooms.cameras.Reset();
}

// When the package goes its surfaces go with it; the application surface stays.
TEST_F(Surfaces, PackageGoneFreesTheGamesSurfaces) {
    const int32_t game = Create(2, 2);
    const int32_t application = Create(3, 3);
    Surface_SetApplicationSurface(application);
    // The game's surface is left bound on purpose. Where surface_free refuses a surface on the
    // stack, the package's departure has to free it and empty the stack as well, so no binding to
    // a freed surface remains.
    ASSERT_EQ(CallBuiltinReal("surface_set_target", {RValue_Number(game)}), 1);
    Lifecycle_PackageGone();
    EXPECT_FALSE(Surface_Exists(game));
    EXPECT_TRUE(Surface_Exists(application));
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(Surface_GetTarget(), -1);
    EXPECT_EQ(Surface_Count(), 1);
}

} // namespace
