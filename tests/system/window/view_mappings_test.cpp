/*
 * Checks where the application surface sits in the window, how the table of view mappings is set
 * and cleared, and how the GUI's size or maximise settings become a transform. Tests write the
 * global window, surface and GUI state, let the code build from it, and read the result back, for
 * the GUI mostly by sending window points through Window_ToGuiPoint. GUI_BuildTransform has to run
 * after the settings change and before such points are read. A second fixture adds the script
 * built-ins on top of the first, which saves and restores the shared state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "script/builtins/builtin_functions.h"
#include "support/call_builtin.h"
#include "system/window/app_surface.h"
#include "system/window/builtins_gui_display.h"
#include "system/window/gui_transform.h"
#include "system/window/main_window.h"
#include "system/window/view_mappings.h"

namespace {

// Each test sets the back buffer, the aspect option and the application surface it assumes, and
// puts them back.
class WindowMappings : public ::testing::Test {
protected:
    void SetUp() override {
        Window_GetBackBufferSize(&m_backW, &m_backH);
        m_keepAspect = Window_State().keepAspect;
        m_app = AppSurface_State();
        m_mappings = Window_ViewMappings();
        m_gui = Gui_Transform();
    }
    void TearDown() override {
        Window_SetBackBufferSize(m_backW, m_backH);
        Window_State().keepAspect = m_keepAspect;
        AppSurface_State() = m_app;
        Window_ViewMappings() = m_mappings;
        Gui_Transform() = m_gui;
    }
    // The surface's id is left alone. A test whose GUI size depends on whether there is an
    // application surface sets the id itself.
    static void Show(bool keepAspect, bool inUse, int32_t appW, int32_t appH, int32_t backW, int32_t backH) {
        Window_State().keepAspect = keepAspect;
        AppSurface_State().inUse = inUse;
        AppSurface_State().width = appW;
        AppSurface_State().height = appH;
        Window_SetBackBufferSize(backW, backH);
    }

    int32_t m_backW = 0, m_backH = 0;
    bool m_keepAspect = false;
    AppSurfaceState m_app;
    ViewMappings m_mappings;
    GuiTransform m_gui;
};

// The offsets are the size of the left and top bars; right and bottom are the picture's far edges,
// not its width and height.
struct LetterboxCase {
    const char* what;
    bool keepAspect, inUse;
    int32_t appW, appH, backW, backH;
    int32_t offsetX, offsetY;
    int32_t left, top, right, bottom;
};

TEST_F(WindowMappings, TheApplicationSurfaceIsLetterboxedOnlyWhenItKeepsItsAspectAndIsInUse) {
    // In the truncated case the scale is min(1001 / 300, 500 / 200) = 2.5, so the picture is 750 x
    // 500. The spare 251 columns halve to 125.5, cut to 125, and the right edge is 125 + 750 =
    // 875, which leaves the odd column on the right.
    const LetterboxCase cases[] = {
        {"aspect not kept", false, true, 400, 200, 1000, 400, 0, 0, 0, 0, 1000, 400},
        {"not in use", true, false, 400, 200, 1000, 400, 0, 0, 0, 0, 1000, 400},
        {"bars left and right", true, true, 400, 200, 1000, 400, 100, 0, 100, 0, 900, 400},
        {"bars above and below", true, true, 400, 200, 600, 600, 0, 150, 0, 150, 600, 450},
        {"half a pixel truncated", true, true, 300, 200, 1001, 500, 125, 0, 125, 0, 875, 500},
        {"same aspect", true, true, 320, 240, 640, 480, 0, 0, 0, 0, 640, 480},
        {"surface without a size", true, true, 0, 0, 640, 480, 0, 0, 0, 0, 640, 480},
        {"no back buffer", true, true, 320, 240, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const LetterboxCase& c : cases) {
        SCOPED_TRACE(c.what);
        Show(c.keepAspect, c.inUse, c.appW, c.appH, c.backW, c.backH);
        // Starting from -1 shows that an expected 0 was really written, also when there is no back
        // buffer or the surface has no size.
        int32_t x = -1, y = -1;
        Window_LetterboxOffsets(&x, &y);
        EXPECT_EQ(x, c.offsetX);
        EXPECT_EQ(y, c.offsetY);
        int32_t l = -1, t = -1, r = -1, b = -1;
        Window_GetAppSurfaceRect(&l, &t, &r, &b);
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(t, c.top);
        EXPECT_EQ(r, c.right);
        EXPECT_EQ(b, c.bottom);
    }
}

TEST_F(WindowMappings, SlotsOutsideTheTableAreIgnoredAndAResetFreesEverySlot) {
    Window_ResetViewMappings();
    Window_SetViewMapping(31, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    Window_SetViewMapping(32, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    Window_SetViewMapping(-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    // A reference into the table and not a copy, so the check after Window_ClearViewMapping sees
    // the slot as it is by then.
    const ViewMapping& m = Window_ViewMappings().slots[31];
    EXPECT_TRUE(m.used);
    EXPECT_EQ(m.portX, 1);
    EXPECT_EQ(m.portH, 4);
    EXPECT_EQ(m.worldX, 5);
    EXPECT_EQ(m.worldH, 8);
    EXPECT_EQ(m.angle, 9);
    EXPECT_EQ(m.surfaceId, 10);
    EXPECT_EQ(m.cameraId, 11);
    // Slot 31 is the last valid one. The calls for 32 and -1 must not have spilled into another
    // slot.
    for (int32_t i = 0; i < 31; ++i) EXPECT_FALSE(Window_ViewMappings().slots[i].used) << i;
    Window_ClearViewMapping(31);
    EXPECT_FALSE(m.used);
    Window_SetViewMapping(3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    Window_ViewMappings().portScaleX = 3;
    // Both flags go off first, since the reset is expected to switch them on again as well as free
    // the slots and return the port scale to 1.
    AppSurface_State().enabled = false;
    AppSurface_State().inUse = false;
    Window_ResetViewMappings();
    EXPECT_FALSE(Window_ViewMappings().slots[3].used);
    EXPECT_EQ(Window_ViewMappings().portScaleX, 1.0f);
    EXPECT_TRUE(AppSurface_State().enabled);
    EXPECT_TRUE(AppSurface_State().inUse);
}

// Where GUI x 0 (and y 0) lands in the window, read back through the window-to-GUI matrix.
struct MaximiseCase {
    const char* what;
    int32_t backW, backH;
    float scaleX, scaleY, offsetX, offsetY;
    float windowX, windowY; // the window point of GUI 0, 0
};

TEST_F(WindowMappings, MaximisedGuiSitsAtTheWindowsEdgeOrHalfAPixelInForOddSizes) {
    const MaximiseCase cases[] = {
        {"even width, no offset", 640, 480, 1, 1, kGuiNoOffset, kGuiNoOffset, 0.0f, 0.0f},
        {"odd width, no offset", 641, 481, 1, 1, kGuiNoOffset, kGuiNoOffset, 0.5f, 0.5f},
        {"offset and scale", 640, 481, 2, 4, 10, -6, 10.0f, -5.5f},
    };
    for (const MaximiseCase& c : cases) {
        SCOPED_TRACE(c.what);
        Show(false, true, 320, 240, c.backW, c.backH);
        const float values[4] = {c.scaleX, c.scaleY, c.offsetX, c.offsetY};
        Gui_SetMaximise(4, values);
        const GuiBuild build = GUI_BuildTransform();
        EXPECT_EQ(build.scaleX, c.scaleX);
        float gx = -1, gy = -1;
        Window_ToGuiPoint(c.windowX, c.windowY, &gx, &gy);
        EXPECT_FLOAT_EQ(gx, 0.0f);
        EXPECT_FLOAT_EQ(gy, 0.0f);
        // One GUI unit further is one scale further in the window.
        Window_ToGuiPoint(c.windowX + c.scaleX, c.windowY + c.scaleY, &gx, &gy);
        EXPECT_FLOAT_EQ(gx, 1.0f);
        EXPECT_FLOAT_EQ(gy, 1.0f);
        // The view matrix puts GUI 0 at the same window point: view x + the half window.
        EXPECT_FLOAT_EQ(build.view.m[12] + static_cast<float>(c.backW) * 0.5f, c.windowX);
    }
}

// An axis set to -1 or 0 takes the application surface's size, each axis by itself: 200 by -1
// gives a GUI of 200 x 200 over the 400 x 200 surface.
struct GuiSizeCase {
    const char* what;
    int32_t width, height;       // the GUI size set
    float guiRight, guiBottom;   // GUI coordinates of the picture's far corner
};

TEST_F(WindowMappings, AGuiSizeStretchesThePictureAndZeroCountsAsAutomatic) {
    const GuiSizeCase cases[] = {
        {"automatic", -1, -1, 400, 200},
        {"zero is automatic", 0, 0, 400, 200},
        {"given", 800, 100, 800, 100},
        {"width only", 200, -1, 200, 200},
    };
    for (const GuiSizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A 400 x 200 surface letterboxed into 600 x 600: the picture is rows 150 to 450.
        Show(true, true, 400, 200, 600, 600);
        // The automatic size comes from the application surface only if there is one, and Show
        // does not set the id.
        AppSurface_State().id = 1;
        Gui_SetSize(c.width, c.height);
        const GuiBuild build = GUI_BuildTransform();
        float gx = -1, gy = -1;
        Window_ToGuiPoint(0, 150, &gx, &gy);
        EXPECT_FLOAT_EQ(gx, 0.0f);
        EXPECT_FLOAT_EQ(gy, 0.0f);
        Window_ToGuiPoint(600, 450, &gx, &gy);
        EXPECT_FLOAT_EQ(gx, c.guiRight);
        EXPECT_FLOAT_EQ(gy, c.guiBottom);
        // The whole window is culled against: the bars above and below reach outside the GUI.
        const float barRows = 150.0f / build.scaleY;
        // The order is left, top, right, bottom. At the automatic size scaleY is 300 / 200 = 1.5
        // window pixels per GUI unit, so a bar of 150 rows is 100 units and the range runs from
        // -100 to 300. With a GUI height of 100 the scale is 3, and it runs from -50 to 150.
        // Rounding goes outwards so that no partly visible row is culled.
        EXPECT_EQ(build.cull[0], 0.0f);
        EXPECT_EQ(build.cull[2], c.guiRight);
        EXPECT_EQ(build.cull[1], std::floor(-barRows));
        EXPECT_EQ(build.cull[3], std::ceil(c.guiBottom + barRows));
    }
}

TEST_F(WindowMappings, WithoutAnApplicationSurfaceTheGuiTakesTheBackBuffersSize) {
    Show(false, false, 400, 200, 640, 480);
    AppSurface_State().id = kNoApplicationSurface;
    Gui_SetSize(-1, -1);
    const GuiBuild build = GUI_BuildTransform();
    EXPECT_EQ(build.scaleX, 1.0f);
    EXPECT_EQ(build.scaleY, 1.0f);
    float gx = -1, gy = -1;
    // A GUI sized by the 400-wide surface would give 17 x 400 / 640, about 10.6; the unchanged 17
    // shows that the back buffer's 640 was used.
    Window_ToGuiPoint(17, 23, &gx, &gy);
    EXPECT_EQ(gx, 17.0f);
    EXPECT_EQ(gy, 23.0f);
}

// The GUI and application-surface built-ins as scripts call them, registered into an empty table.
class GuiBuiltins : public WindowMappings {
protected:
    void SetUp() override {
        // The base saves the shared state before any built-in can change it. TearDown runs the
        // other way round and ends with the base's restore.
        WindowMappings::SetUp();
        Function_FreeTable();
        Function_Add("display_set_gui_size", F_DisplaySetGuiSize, 2);
        // Registered with a count of 2, though the tests call it with one to four arguments; the
        // function works from the number it is given.
        Function_Add("display_set_gui_maximise", F_DisplaySetGuiMaximise, 2);
        Function_Add("display_get_gui_width", F_DisplayGetGuiWidth, 0);
        Function_Add("display_get_gui_height", F_DisplayGetGuiHeight, 0);
        Function_Add("application_surface_enable", F_ApplicationSurfaceEnable, 1);
        Function_Add("application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0);
        Function_Add("application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1);
    }
    void TearDown() override {
        Function_FreeTable();
        WindowMappings::TearDown();
    }
    static RValue Number(double value) {
        RValue v;
        RValue_SetReal(&v, value);
        return v;
    }
};

struct MaximiseCall {
    const char* what;
    std::vector<double> arguments;
    float scaleX, scaleY, offsetX, offsetY;
};

TEST_F(GuiBuiltins, MaximiseTakesAsManyValuesAsItIsGiven) {
    // Values not given keep their defaults, a scale of 1 and no offset. Two values of -1 alone
    // mean those defaults too, but with a third value the -1 scales are stored as they are.
    const MaximiseCall cases[] = {
        {"two of -1", {-1, -1}, 1, 1, kGuiNoOffset, kGuiNoOffset},
        {"two scales", {2, 3}, 2, 3, kGuiNoOffset, kGuiNoOffset},
        {"one scale", {5}, 5, 1, kGuiNoOffset, kGuiNoOffset},
        {"scales and offsets", {2, 3, 7, -8}, 2, 3, 7, -8},
        {"-1 with an offset", {-1, -1, 4}, -1, -1, 4, kGuiNoOffset},
    };
    for (const MaximiseCall& c : cases) {
        SCOPED_TRACE(c.what);
        // A size is set first, so the -1 read back below shows that maximising discards it.
        Gui_SetSize(300, 200);
        std::vector<RValue> arguments;
        for (double a : c.arguments) arguments.push_back(Number(a));
        CallBuiltin("display_set_gui_maximise", arguments);
        const GuiTransformSettings& s = Gui_Transform().settings;
        EXPECT_TRUE(s.maximise);
        EXPECT_EQ(s.width, -1);
        EXPECT_EQ(s.height, -1);
        EXPECT_EQ(s.scaleX, c.scaleX);
        EXPECT_EQ(s.scaleY, c.scaleY);
        EXPECT_EQ(s.offsetX, c.offsetX);
        EXPECT_EQ(s.offsetY, c.offsetY);
    }
}

// Setting a size after maximising has to undo all of it: the flag, the scales and the offsets. The
// getters replace a negative size with the surface's, so -1 reads back as 320 and -5 as 240.
TEST_F(GuiBuiltins, TheGuiSizeReadsBackOrFallsBackToTheApplicationSurface) {
    AppSurface_State().width = 320;
    AppSurface_State().height = 240;
    const float values[2] = {2, 2};
    Gui_SetMaximise(2, values);
    EXPECT_EQ(CallBuiltinReal("display_set_gui_size", {Number(-1), Number(200)}), 0);
    EXPECT_FALSE(Gui_Transform().settings.maximise);
    EXPECT_EQ(Gui_Transform().settings.scaleX, 1.0f);
    EXPECT_EQ(Gui_Transform().settings.offsetX, kGuiNoOffset);
    EXPECT_EQ(CallBuiltinReal("display_get_gui_width", {}), 320);
    EXPECT_EQ(CallBuiltinReal("display_get_gui_height", {}), 200);
    CallBuiltin("display_set_gui_size", {Number(0), Number(-5)});
    // Zero reads back as 0 even though the transform treats it as automatic; only negative sizes
    // fall back in the getters.
    EXPECT_EQ(CallBuiltinReal("display_get_gui_width", {}), 0);
    EXPECT_EQ(CallBuiltinReal("display_get_gui_height", {}), 240);
}

TEST_F(GuiBuiltins, SwitchingTheApplicationSurfaceOffTwiceKeepsTheFirstSize) {
    AppSurface_State().enabled = true;
    AppSurface_State().width = 320;
    AppSurface_State().height = 240;
    CallBuiltin("application_surface_enable", {Number(0)});
    EXPECT_EQ(CallBuiltinReal("application_surface_is_enabled", {}), 0);
    // Stands for a size change while the surface is off. The second switch-off must not remember
    // 640 x 480 in place of the 320 x 240 from when it was last on.
    AppSurface_State().width = 640;
    AppSurface_State().height = 480;
    CallBuiltin("application_surface_enable", {Number(0)});
    EXPECT_EQ(AppSurface_State().rememberedWidth, 320);
    EXPECT_EQ(AppSurface_State().rememberedHeight, 240);
    // Flags are not cut to whole numbers, or 0.6 would count as off; nor does everything above 0
    // count as on, as the 0.4 below shows.
    CallBuiltin("application_surface_enable", {Number(0.6)});
    EXPECT_EQ(CallBuiltinReal("application_surface_is_enabled", {}), 1);
    CallBuiltin("application_surface_draw_enable", {Number(0.4)});
    EXPECT_FALSE(AppSurface_State().drawToWindow);
    CallBuiltin("application_surface_draw_enable", {Number(1)});
    EXPECT_TRUE(AppSurface_State().drawToWindow);
}

} // namespace
