/*
 * Runs Room_Draw on a graphics device that draws nothing, and checks the calls it makes and the
 * state it leaves behind. The fixture installs a null window layer, then a device table with four
 * entries replaced by functions that write into the running test's log, then a room of its own. A
 * test sets up the room, its views or the application surface, calls Draw() for one frame, and
 * searches the returned lines by exact text and position. Requests such as AppSurface_Enable show
 * their effect only in the next Draw(), so several tests draw more than once.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "draw/room_draw/room_draw.h"
#include "draw/room_draw/room_draw_state.h"
#include "draw/room_draw_records.h"
#include "draw/room_draw/room_views.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/surfaces.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/view.h"
#include "platform/gpu/graphics_device_layer.h"
#include "platform/window/window_layer.h"
#include "rooms/room.h"
#include "system/window/app_surface.h"
#include "system/window/gui_transform.h"
#include "system/window/main_window.h"
#include "system/window/room_draw_values.h"
#include "system/window/view_mappings.h"

namespace {

// A device that draws nothing and writes down, in order, what the room draw asks of it: the
// targets bound, the viewports and the whole-target clears. Its textures are records of their size.
struct RecordedTexture {
    int32_t width, height;
};

struct DeviceLog {
    std::vector<std::string> calls;
    // Held by pointer so that a record keeps its address while the vector grows: that address is
    // what the device's callers hold as their GpuTexture. The records live until the fixture
    // object goes, which is after TearDown has finished the device.
    std::vector<std::unique_ptr<RecordedTexture>> textures;
};

// The device's entries are plain functions without a context argument, so they find the running
// test's log here. It must be set before the device starts, as creating a texture already writes
// to it.
DeviceLog* g_log = nullptr;

// A target is known by its size alone, so a test that must tell two targets apart gives them
// different sizes, such as 64x32 beside the 320x240 application surface. Null stands for the
// window.
std::string TargetName(const GpuTexture* texture) {
    if (texture == nullptr) return "window";
    const auto* t = reinterpret_cast<const RecordedTexture*>(texture);
    return std::to_string(t->width) + "x" + std::to_string(t->height);
}

// The pointer handed out is really a RecordedTexture, which TargetName casts back to read the
// size. Nothing may treat it as a real texture.
GpuTexture* RecordCreateTexture(const GpuTextureSpec& spec) {
    g_log->textures.push_back(std::make_unique<RecordedTexture>(RecordedTexture{spec.width, spec.height}));
    return reinterpret_cast<GpuTexture*>(g_log->textures.back().get());
}

// Only the first colour target is written down; the other three and the depth target leave no
// trace in the log.
void RecordBindTargets(GpuTexture* const colour[4], GpuTexture*) {
    g_log->calls.push_back("target " + TargetName(colour[0]));
}

void RecordViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
    g_log->calls.push_back("viewport " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                           std::to_string(h));
}

// A clear without colour is logged as "clear depth" whatever its colour values. Otherwise the
// three channels are rounded to bytes, 1.0 giving 255.5 and so 255, while alpha and the depth flag
// are left out of the text.
void RecordClear(const float rgba[4], bool colour, bool) {
    if (!colour) return g_log->calls.push_back("clear depth");
    const auto byte = [](float v) { return std::to_string(static_cast<int>(v * 255.0f + 0.5f)); };
    g_log->calls.push_back("clear " + byte(rgba[0]) + " " + byte(rgba[1]) + " " + byte(rgba[2]));
}

// The device in a window of the null window layer, and a current room of the test's own, both gone
// with the test; the application surface and the room draw's records start fresh and are put back.
class RoomDrawTest : public ::testing::Test {
protected:
    // The order matters: the log comes first because starting the device may already create
    // textures, and the window exists before the device that is started at its size. The layers
    // are installed by address, so they are members that stay alive until TearDown uninstalls
    // them.
    void SetUp() override {
        g_log = &m_log;
        m_window = NullWindowLayer;
        WindowLayer_Install(&m_window);
        WindowState_Reset();
        ASSERT_TRUE(Window_Create(kWidth, kHeight));
        // Starting from the null layer keeps its entries for the calls the tests don't record.
        m_device = NullGraphicsDeviceLayer;
        m_device.name = "recording";
        m_device.createTexture = RecordCreateTexture;
        m_device.bindTargets = RecordBindTargets;
        m_device.setViewport = RecordViewport;
        m_device.clear = RecordClear;
        GraphicsDeviceLayer_Install(&m_device);
        ASSERT_TRUE(GR_D3D_Init(kWidth, kHeight, 0));
        AppSurface_Reset();
        Window_ResetViewMappings();
        RoomDraw_ResetState();
        RoomDrawValues_Reset();
        Window_SetColour(0xFF0000FFu); // red
        m_savedRoom = Room_Current();
        m_room = std::make_unique<CRoom>();
        m_room->m_width = 300;
        m_room->m_height = 200;
        // Off by default, so that a room colour's clear appears in the log only where a test turns
        // it on.
        m_room->m_showColour = false;
        Room_SetCurrent(m_room.get());
    }
    // The old room is made current before this one is freed, so the current room never points at
    // freed memory. Surfaces go while their device is still installed, and the log pointer is
    // cleared last because the steps before it may still reach the recording functions.
    void TearDown() override {
        Room_SetCurrent(m_savedRoom);
        m_room.reset();
        RoomDrawRecords_Reset();
        GR_D3D_Finish();
        GraphicsDeviceLayer_Install(nullptr);
        Window_Destroy();
        WindowLayer_Install(nullptr);
        WindowState_Reset();
        g_log = nullptr;
    }
    // Emptying the log first leaves out calls made by the setup or by earlier frames, and also
    // makes the log usable again after the previous call moved its contents out.
    std::vector<std::string> Draw() {
        m_log.calls.clear();
        Room_Draw();
        return std::move(m_log.calls);
    }
    static bool Has(const std::vector<std::string>& calls, const std::string& call) {
        for (const std::string& c : calls)
            if (c == call) return true;
        return false;
    }
    // Gives the first match, or -1 when there is none. A test comparing two positions has to check
    // the earlier one for -1 first, or a missing call would pass as one that came early.
    static int Index(const std::vector<std::string>& calls, const std::string& call) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == call) return static_cast<int>(i);
        return -1;
    }
    // The view shows a piece of the room as large as its port, so the room itself isn't scaled.
    // With surfaceId at -1 it draws through the port; a test wanting a target surface sets the id
    // afterwards.
    void ShowView(int32_t i, int32_t px, int32_t py, int32_t pw, int32_t ph) {
        CRoomView& v = m_room->m_views[i];
        v.visible = true;
        v.viewX = 0;
        v.viewY = 0;
        v.viewWidth = static_cast<float>(pw);
        v.viewHeight = static_cast<float>(ph);
        v.portX = px;
        v.portY = py;
        v.portWidth = pw;
        v.portHeight = ph;
        v.surfaceId = -1;
        v.cameraId = -1;
        v.speedX = v.speedY = -1;
        v.followed = -1;
    }

    // The size of the window and the back buffer, and so of the application surface until
    // something resizes it: hence "target 320x240" in the tests.
    static constexpr int32_t kWidth = 320;
    static constexpr int32_t kHeight = 240;
    DeviceLog m_log;
    GraphicsDeviceLayer m_device{};
    WindowLayer m_window{};
    std::unique_ptr<CRoom> m_room;
    CRoom* m_savedRoom = nullptr;
};

TEST_F(RoomDrawTest, TheApplicationSurfaceIsFreedTheFrameAfterItIsSwitchedOffAndComesBackAtItsOldSize) {
    Draw();
    const int32_t first = AppSurface_State().id;
    ASSERT_TRUE(Surface_Exists(first));
    EXPECT_EQ(AppSurface_State().width, kWidth);
    // A size unlike the back buffer's, so that the 200 x 100 found at the end can only be the
    // remembered one.
    AppSurface_State().width = 200; // as surface_resize would have left it
    AppSurface_State().height = 100;
    AppSurface_Enable(false);
    EXPECT_TRUE(Surface_Exists(first)) << "nothing changes before the next frame";
    Draw();
    EXPECT_FALSE(Surface_Exists(first));
    EXPECT_EQ(AppSurface_State().id, kNoApplicationSurface);
    EXPECT_EQ(AppSurface_State().width, kWidth) << "the back buffer's size while off";
    EXPECT_FALSE(AppSurface_State().inUse);
    AppSurface_Enable(true);
    const std::vector<std::string> calls = Draw();
    ASSERT_TRUE(Surface_Exists(AppSurface_State().id));
    EXPECT_EQ(Surface_GetWidth(AppSurface_State().id), 200);
    EXPECT_EQ(Surface_GetHeight(AppSurface_State().id), 100);
    EXPECT_TRUE(Has(calls, "target 200x100"));
}

struct ClearCase {
    const char* what;
    bool clearFlag;
    bool applicationSurface;
    // Where the window colour's clear comes: -1 none, 0 before the application surface is bound,
    // 1 after it is let go.
    int where;
};

TEST_F(RoomDrawTest, TheDisplayBufferIsClearedToTheWindowColourOnceWhenNoPreDrawEventClearedIt) {
    const ClearCase cases[] = {
        {"flag off, surface", false, true, -1},
        {"flag off, no surface", false, false, -1},
        {"flag on, no surface: at once", true, false, 0},
        {"flag on, surface: deferred", true, true, 1},
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_room->m_clearDisplayBuffer = c.clearFlag;
        AppSurface_Enable(c.applicationSurface);
        Draw(); // the switch takes effect
        const std::vector<std::string> calls = Draw();
        // The window colour's low byte is red, so 0xFF0000FF is logged as "clear 255 0 0".
        const int red = Index(calls, "clear 255 0 0");
        if (c.where < 0) {
            EXPECT_EQ(red, -1);
            continue;
        }
        ASSERT_GE(red, 0);
        // Without the surface there is no binding to compare with, so finding the clear is enough.
        if (!c.applicationSurface) continue;
        const int bound = Index(calls, "target 320x240");
        ASSERT_GE(bound, 0);
        // Searched from the surface's binding onwards, since the window may also have been bound
        // before it.
        int released = -1;
        for (size_t i = static_cast<size_t>(bound); i < calls.size(); ++i)
            if (calls[i] == "target window") {
                released = static_cast<int>(i);
                break;
            }
        ASSERT_GE(released, 0);
        EXPECT_GT(red, released) << "the clear waits until the surface is let go";
    }
}

TEST_F(RoomDrawTest, ViewsEnabledWithNoneVisibleDrawNoViewAndAskForAnEightByEightWindow) {
    m_room->m_viewsEnabled = true;
    m_room->m_showColour = true;
    m_room->m_colour = 0x00FF00; // green: only a view's clear shows it
    const std::vector<std::string> calls = Draw();
    EXPECT_FALSE(Has(calls, "clear 0 255 0"));
    // With no visible port to measure, the scale comes out as a tiny negative number; the test
    // pins its sign and bound instead of an exact value.
    EXPECT_LT(Window_ViewMappings().portScaleX, 0.0f);
    EXPECT_GT(Window_ViewMappings().portScaleX, -0.001f);
    Room_ApplyWindowSize();
    int32_t w = 0, h = 0;
    GR_GetRenderSize(&w, &h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(RoomDraw_Values().viewCurrent, 0);
}

TEST_F(RoomDrawTest, EachVisibleViewDrawsThroughItsPortScaledToTheApplicationSurface) {
    m_room->m_viewsEnabled = true;
    m_room->m_showColour = true;
    m_room->m_colour = 0x00FF00;
    // Ports covering 160 x 120 of a 320 x 240 surface: each is drawn twice as large.
    ShowView(1, 0, 0, 80, 120);
    ShowView(4, 80, 0, 80, 60);
    const std::vector<std::string> calls = Draw();
    // The ports together span 160 x 120, so the scale is 320 / 160 = 2 across and 240 / 120 = 2
    // down. View 1's 80 x 120 port becomes 160 x 240, and view 4's, at x = 80, starts at 160 and
    // becomes 160 x 120.
    const int first = Index(calls, "viewport 0 0 160 240");
    const int second = Index(calls, "viewport 160 0 160 120");
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    EXPECT_EQ(Window_ViewMappings().portScaleX, 2.0f);
    EXPECT_TRUE(Window_ViewMappings().slots[1].used);
    EXPECT_FALSE(Window_ViewMappings().slots[2].used);
    EXPECT_TRUE(Window_ViewMappings().slots[4].used);
    // The mapping keeps the port as the room gives it, 80, not the scaled 160 of the viewport.
    EXPECT_EQ(Window_ViewMappings().slots[4].portX, 80.0f);
    EXPECT_EQ(RoomDraw_Values().viewCurrent, 0);
    Room_ApplyWindowSize();
    int32_t w = 0, h = 0;
    GR_GetRenderSize(&w, &h);
    // The window is asked to fit the ports unscaled: the right one ends at 80 + 80 = 160, the
    // taller one at 120.
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
}

TEST_F(RoomDrawTest, AViewWithATargetSurfaceDrawsItsWholePictureIntoItAndNothingThroughItsPort) {
    m_room->m_viewsEnabled = true;
    m_room->m_showColour = true;
    m_room->m_colour = 0x00FF00;
    const int32_t target = Surface_Create(64, 32, -1);
    ASSERT_GE(target, 0);
    ShowView(0, 10, 10, 100, 50);
    m_room->m_views[0].surfaceId = target;
    const std::vector<std::string> calls = Draw();
    const int bound = Index(calls, "target 64x32");
    ASSERT_GE(bound, 0);
    // What happens while the view's surface is bound: its own size as the viewport, the room's clear.
    std::vector<std::string> inside;
    // Collects the calls up to the next binding of any target, so a clear or viewport meant for
    // another target can't satisfy the checks below.
    for (size_t i = static_cast<size_t>(bound) + 1; i < calls.size() && calls[i].rfind("target ", 0) != 0; ++i)
        inside.push_back(calls[i]);
    EXPECT_TRUE(Has(inside, "viewport 0 0 64 32"));
    EXPECT_TRUE(Has(inside, "clear 0 255 0"));
    // The port, at any scale, is never the viewport.
    for (const std::string& c : calls) EXPECT_EQ(c.find("viewport 10 "), std::string::npos) << c;
    Surface_Free(target, false);
}

TEST_F(RoomDrawTest, WithoutViewsTheRoomIsDrawnOnceOverTheApplicationSurface) {
    m_room->m_showColour = true;
    // Room colours also keep red in the low byte, so 0xFF0000 is logged as "clear 0 0 255".
    m_room->m_colour = 0xFF0000; // blue
    const std::vector<std::string> calls = Draw();
    const int bound = Index(calls, "target 320x240");
    const int cleared = Index(calls, "clear 0 0 255");
    ASSERT_GE(bound, 0);
    EXPECT_GT(cleared, bound);
    EXPECT_EQ(RoomDraw_Values().viewCurrent, 0);
    EXPECT_FALSE(Window_ViewMappings().slots[0].used);
}

} // namespace

namespace {

TEST_F(RoomDrawTest, ASurfaceResetDuringTheGuiEventsBringsTheGuiViewBack) {
    // The state is filled in by hand, without drawing a frame. The GUI's view must differ from the
    // one a plain reset leaves, or the second case could not be told from the first.
    AppSurface_State().width = 160;
    AppSurface_State().height = 120;
    AppSurface_State().id = 1;
    const Matrix44 gui = GUI_BuildTransform().view;
    const int32_t target = Surface_Create(16, 16, -1);
    ASSERT_GE(target, 0);
    const struct {
        bool inGuiPass;
        bool guiView;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        RoomDraw_State().inGuiPass = c.inGuiPass;
        // Binding the target replaces the view matrix, so what is read after the reset was put
        // there by the reset and not left over from the case before.
        ASSERT_TRUE(Surface_SetTarget(0, target));
        ASSERT_TRUE(Surface_ResetTarget());
        Matrix44 view;
        GR_GetMatrix(kMatrixView, &view);
        EXPECT_EQ(std::memcmp(&view, &gui, sizeof view) == 0, c.guiView) << "in the GUI pass: " << c.inGuiPass;
    }
    RoomDraw_State().inGuiPass = false;
    Surface_Free(target, false);
}

} // namespace

namespace {

// A GUI width or height of 0 would scale the GUI without end: the GUI pass draws as with the
// automatic size, the application surface's, which a 160 x 120 surface in the 320 x 240 window
// stretches twice over.
TEST_F(RoomDrawTest, AGuiSizeOfZeroDrawsTheGuiAsTheAutomaticSizeDoes) {
    // The first frame creates the application surface, which the pending resize then changes in
    // the first round of the loop; later rounds find it at 160 x 120 already.
    Draw();
    AppSurface_State().resizePending = true; // as surface_resize leaves it
    AppSurface_State().resizeWidth = 160;
    AppSurface_State().resizeHeight = 120;
    const struct {
        int32_t width, height;
    } cases[] = {{-1, -1}, {0, 0}, {0, -1}, {-1, 0}};
    // The first case, -1 for both, is the automatic size; a zero in either place or in both must
    // give the same numbers.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Gui_SetSize(c.width, c.height);
        Draw();
        ASSERT_EQ(AppSurface_State().width, 160);
        Matrix44 view;
        GR_GetMatrix(kMatrixView, &view);
        // The scale is 320 / 160 = 2 and 240 / 120 = 2, and the offsets are half the window,
        // negated. The GUI's middle, x = 80, lands on 80 * 2 - 160 = 0, and its right edge on 160.
        EXPECT_EQ(view.m[0], 2.0f);
        EXPECT_EQ(view.m[5], 2.0f);
        EXPECT_EQ(view.m[12], -160.0f);
        EXPECT_EQ(view.m[13], -120.0f);
        // The culling rectangle is in GUI units, before the scale: 0 to 160, not 0 to 320.
        EXPECT_EQ(RoomDraw_State().cullRect[0], 0.0f);
        EXPECT_EQ(RoomDraw_State().cullRect[2], 160.0f);
    }
    // TearDown makes no call for the GUI's settings, so the test that changed them puts them back.
    GuiTransform_ResetSettings();
}

} // namespace
