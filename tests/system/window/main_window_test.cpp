/*
 * Exercises the main window's logic with no real window: a null window layer, with some of its
 * functions replaced by recorders, notes each request in g_log. The tests act from above, through
 * the engine's functions and the script builtins, and from below, by delivering window events as a
 * platform would. They then compare the log, Window_State() and the input state. Window, input,
 * general state and game header are shared by the whole process, so the fixture resets or restores
 * them around each test. Time passes only when a test calls Window_CountDisplayChange(), one call
 * being one tick.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/draw_registrars.h"
#include "platform/window/window_layer.h"
#include "script/builtins/builtin_functions.h"
#include "script/package/game_header.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "system/general_state.h"
#include "system/input/input_state.h"
#include "system/input/input_update.h"
#include "system/input/key_state.h"
#include "system/system_registrars.h"
#include "system/window/main_window.h"
#include "system/window/window_procedure.h"

namespace {

// A window layer that records what the main window asks of it, over a display of 1280 by 1024
// (1280 by 984 usable).
struct LayerLog {
    std::vector<WindowSpec> created;
    std::vector<int32_t> cursors;
    std::vector<std::string> captions;
    std::vector<bool> captures;
    std::vector<std::pair<int32_t, int32_t>> moves;
    // Both refusals are read when the layer is called, so a test can set them after SetUp and
    // before Window_Create.
    bool refuseCreation = false;
    bool refuseIcon = false;
};
// The recorders are lambdas without captures, so they reach their record through this global.
LayerLog g_log;

class RecordedWindow : public testing::Test {
protected:
    void SetUp() override {
        g_log = LayerLog{};
        m_header = g_GameHeader;
        // Functions not replaced below keep the null layer's behaviour; the client size that
        // window_get_width answers comes from there.
        m_layer = NullWindowLayer;
        // The whole and the usable height differ by 40, so a test can tell which of them a result
        // was computed from.
        m_layer.display = [](DisplayArea* area) {
            *area = DisplayArea{1280, 1024, 1280, 984};
            return true;
        };
        m_layer.create = [](const WindowSpec& spec) {
            // The request is recorded even when it is then refused.
            g_log.created.push_back(spec);
            return !g_log.refuseCreation;
        };
        m_layer.setIcon = [](const uint32_t*, int32_t, int32_t) { return !g_log.refuseIcon; };
        m_layer.setCursor = [](int32_t shape) { g_log.cursors.push_back(shape); };
        m_layer.setCaption = [](const char* text) { g_log.captions.emplace_back(text); };
        m_layer.captureMouse = [](bool on) { g_log.captures.push_back(on); };
        m_layer.moveClient = [](int32_t x, int32_t y) { g_log.moves.emplace_back(x, y); };
        // The frame adds 4 + 4 = 8 to a client area's width and 24 + 4 = 28 to its height.
        m_layer.frameExtents = [](int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
            *left = *right = *bottom = 4;
            *top = 24;
        };
        WindowLayer_Install(&m_layer);
        WindowState_Reset();
        Input_Reset();
        GeneralState_Reset();
        int32_t index = -1;
        // Registered builtins outlast a test, so one name of each group is looked up first and the
        // group is registered only if that name is missing.
        if (!Function_Find("window_get_caption", &index)) RegisterGraphicsFunctions();
        if (!Function_Find("window_has_focus", &index)) RegisterCorvelFunctions();
    }
    void TearDown() override {
        // The window goes while the recording layer is still installed; the layer is a member of
        // the fixture and is taken out before the fixture dies.
        Window_Destroy();
        WindowLayer_Install(nullptr);
        WindowState_Reset();
        Input_Reset();
        GeneralState_Reset();
        g_GameHeader = m_header;
    }

    // For events that need nothing but their kind; sizes and keys are delivered by the tests' own
    // lambdas.
    static void Deliver(WindowEventKind kind) {
        WindowEvent event;
        event.kind = kind;
        WindowLayer_Deliver(event);
    }

private:
    WindowLayer m_layer{};
    GameHeader m_header;
};

struct FitCase {
    int32_t width, height, screenWidth, availableHeight;
    bool keepAspect;
    int32_t fittedWidth, fittedHeight;
};

// Too wide: the width is cut to the screen and, keeping the aspect, the height by the same ratio;
// then too tall likewise; a screen of 0 fits everything.
TEST(WindowFit, EachSideThatDoesNotFitIsCutAndTheAspectFollowsWhenAsked) {
    // 2400x600 is cut to 1920, a ratio of 0.8, so the height becomes 480. 800x1200 is cut to 1040
    // high, and the width 693.3 is rounded down to 693. 3000x2000 needs both steps: the width
    // gives 1920x1280, which is still too tall, and the height then gives 1560x1040.
    const FitCase cases[] = {
        {800, 600, 1920, 1040, false, 800, 600},    {2400, 600, 1920, 1040, false, 1920, 600},
        {2400, 600, 1920, 1040, true, 1920, 480},   {800, 1200, 1920, 1040, false, 800, 1040},
        {800, 1200, 1920, 1040, true, 693, 1040},   {3000, 2000, 1920, 1040, true, 1560, 1040},
        {3000, 2000, 1920, 1040, false, 1920, 1040}, {5000, 5000, 0, 0, true, 5000, 5000},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.keepAspect ? " keep" : ""));
        const ClientSize fitted = Window_FitToScreen(c.width, c.height, c.screenWidth, c.availableHeight, c.keepAspect);
        EXPECT_EQ(fitted.width, c.fittedWidth);
        EXPECT_EQ(fitted.height, c.fittedHeight);
    }
}

// The header's flags choose the frame, the cursor and full screen; the client area is fitted to
// the usable height (the whole height for a borderless window) and centred on the display.
TEST_F(RecordedWindow, CreationFollowsTheHeader) {
    g_GameHeader.displayName = "Probe";
    g_GameHeader.infoFlags = INFO_RESIZABLE | INFO_SHOW_CURSOR;
    ASSERT_TRUE(Window_Create(640, 1000));
    ASSERT_EQ(g_log.created.size(), 1u);
    EXPECT_EQ(g_log.created[0].frame, WindowFrame::Sizeable);
    EXPECT_EQ(g_log.created[0].width, 640);
    EXPECT_EQ(g_log.created[0].height, 984) << "the usable height";
    // Centring uses the whole display even though the height was fitted to the usable part: x is
    // 320 and y is 20.
    EXPECT_EQ(g_log.created[0].x, (1280 - 640) / 2);
    EXPECT_EQ(g_log.created[0].y, (1024 - 984) / 2);
    // The size asked for is kept beside the fitted one.
    EXPECT_EQ(Window_GetRequestedHeight(), 1000);
    EXPECT_EQ(Window_State().outerWidth, 648) << "client and frame";
    EXPECT_EQ(Window_State().outerHeight, 1012);
    EXPECT_EQ(g_log.captions, std::vector<std::string>{"Probe"});
    EXPECT_EQ(Window_GetCursor(), 0);
    EXPECT_EQ(g_log.cursors, std::vector<int32_t>{0}) << "the arrow";
    EXPECT_FALSE(Window_GetFullscreen());
    Window_Destroy();

    // A fresh log makes created[0] the second window, and the emptied display name brings out the
    // default caption.
    g_log = LayerLog{};
    g_GameHeader.displayName.clear();
    g_GameHeader.infoFlags = INFO_FULL_SCREEN | INFO_RESIZABLE;
    ASSERT_TRUE(Window_Create(640, 1000));
    EXPECT_EQ(g_log.created[0].frame, WindowFrame::Borderless);
    EXPECT_EQ(g_log.created[0].height, 1000) << "a borderless window may take the whole height";
    // The window is borderless now, but the frame that the resizable flag calls for is remembered
    // for windowed mode.
    EXPECT_EQ(Window_State().windowedStyle, WindowFrame::Sizeable);
    EXPECT_TRUE(Window_GetFullscreen());
    EXPECT_EQ(Window_State().savedWindowedWidth, 640);
    EXPECT_EQ(Window_State().savedWindowedHeight, 1000);
    EXPECT_EQ(std::string(Window_GetCaption()), "Made with Vantaro");
    EXPECT_EQ(Window_GetCursor(), -1);
    EXPECT_EQ(g_log.cursors, std::vector<int32_t>{-1}) << "no cursor without the header's flag";
}

TEST_F(RecordedWindow, FailuresArePrinted) {
    ConsoleCapture consoles;
    g_log.refuseIcon = true;
    EXPECT_TRUE(Window_Create(320, 200));
    EXPECT_EQ(consoles.Error(), "Unable to load icon\n") << "creation goes on";
    // The first window must be gone before the refused creation, or Window_Exists() below could
    // still be answering for it.
    Window_Destroy();
    consoles.Clear();
    g_log.refuseCreation = true;
    EXPECT_FALSE(Window_Create(320, 200));
    EXPECT_FALSE(Window_Exists());
    EXPECT_EQ(consoles.Error(), "Failed to create mainwindow\n");
}

// A value that names a shape shows it (while the show-cursor option is on); any other value, such
// as -20, is only kept for window_get_cursor.
TEST_F(RecordedWindow, CursorValuesPickTheirShapes) {
    ASSERT_TRUE(Window_Create(320, 200));
    g_log.cursors.clear();
    // Each pair is a script value and the shape the layer must receive. Several values share a
    // shape, such as -12 and -21 for 10, and shape -1 means no cursor. The last pair matters: it
    // leaves shape 14 in place, which the checks after the loop rely on.
    const std::pair<int32_t, int32_t> shapes[] = {{0, 0},   {-2, 0},   {-1, -1},  {-5, -1},  {-3, 2},   {-4, 3},
                                                  {-6, 4},  {-7, 5},   {-8, 6},   {-9, 7},   {-10, 8},  {-11, 9},
                                                  {-12, 10}, {-21, 10}, {-13, 11}, {-18, 11}, {-19, 12}, {-22, 14}};
    for (const auto& [value, shape] : shapes) {
        SCOPED_TRACE(value);
        g_log.cursors.clear();
        CallBuiltin("window_set_cursor", {RValue_Number(value)});
        EXPECT_EQ(g_log.cursors, std::vector<int32_t>{shape});
        EXPECT_EQ(CallBuiltinReal("window_get_cursor", {}), value);
    }
    g_log.cursors.clear();
    CallBuiltin("window_set_cursor", {RValue_Number(-20)});
    EXPECT_EQ(CallBuiltinReal("window_get_cursor", {}), -20);
    EXPECT_TRUE(g_log.cursors.empty()) << "-20 names no shape";
    EXPECT_EQ(Window_State().cursor, 14) << "the shape stays";

    // The first argument is the show-cursor option. Turning it off sends -1 to the layer at once,
    // without a new window_set_cursor call.
    Window_SetOptions(false, true);
    EXPECT_EQ(g_log.cursors, std::vector<int32_t>{-1}) << "the option hides the cursor";
    CallBuiltin("window_set_cursor", {RValue_Number(-3)});
    EXPECT_EQ(CallBuiltinReal("window_get_cursor", {}), -3);
    EXPECT_EQ(g_log.cursors.size(), 1u) << "with the option off only the value changes";
    Window_SetOptions(true, true);
    // Shape 14 from before comes back, not shape 2 of the -3 set meanwhile: a value set while the
    // option is off is kept but does not pick its shape.
    EXPECT_EQ(g_log.cursors.back(), 14);
}

TEST_F(RecordedWindow, TheSimpleSettersAndGetters) {
    ASSERT_TRUE(Window_Create(320, 200));
    CallBuiltin("window_set_colour", {RValue_Number(255)});
    EXPECT_EQ(CallBuiltinReal("window_get_colour", {}), 255) << "without the alpha byte the setter adds";
    // The state holds 255 with 0xFF added as the top byte; the getter above drops that byte again.
    EXPECT_EQ(Window_State().colour, 0xFF0000FFu);
    CallBuiltin("window_set_color", {RValue_Number(0x123456)});
    EXPECT_EQ(CallBuiltinReal("window_get_color", {}), 0x123456);

    RValue text;
    RValue_InitString(&text, "Über");
    CallBuiltin("window_set_caption", {text});
    RValue_Free(&text);
    RValue caption = CallBuiltin("window_get_caption", {});
    EXPECT_EQ(std::string(RValue_GetText(&caption)), "Über");
    RValue_Free(&caption);
    EXPECT_EQ(g_log.captions.back(), "Über");

    EXPECT_EQ(CallBuiltinReal("window_get_width", {}), 320) << "the null window's record";
    EXPECT_EQ(CallBuiltinReal("window_get_height", {}), 200);
    EXPECT_EQ(CallBuiltinReal("window_get_visible", {}), 1);
    for (const char* inert : {"window_get_showborder", "window_get_showicons", "window_get_stayontop",
                              "window_get_sizeable"})
        EXPECT_EQ(CallBuiltinReal(inert, {}), 0) << inert;
    // The setter is accepted but changes nothing that its getter answers.
    CallBuiltin("window_set_stayontop", {RValue_Number(1)});
    EXPECT_EQ(CallBuiltinReal("window_get_stayontop", {}), 0);

    CallBuiltin("window_set_position", {RValue_Number(30), RValue_Number(40)});
    CallBuiltin("window_center", {});
    ASSERT_EQ(g_log.moves.size(), 2u);
    EXPECT_EQ(g_log.moves[0], std::make_pair(30, 40)) << "the client area's corner";
    // The outer size is 328x228, so its corner goes to (476, 398). The layer moves the client
    // area, hence the left and top frame are added: (480, 422).
    EXPECT_EQ(g_log.moves[1], std::make_pair((1280 - 328) / 2 + 4, (1024 - 228) / 2 + 24)) << "the whole window centred";
    // The getter answers 1 straight away, before a single tick has been counted, and moves are
    // already ignored from here on.
    CallBuiltin("window_set_fullscreen", {RValue_Number(1)});
    EXPECT_EQ(CallBuiltinReal("window_get_fullscreen", {}), 1);
    CallBuiltin("window_set_position", {RValue_Number(1), RValue_Number(2)});
    CallBuiltin("window_center", {});
    EXPECT_EQ(g_log.moves.size(), 2u) << "nothing moves in full screen";
}

// Requests count down ten ticks; a new request starts the wait again, so two requests five ticks
// apart are applied once, ten ticks after the second.
TEST_F(RecordedWindow, SizeRequestsApplyTenTicksAfterTheLast) {
    ASSERT_TRUE(Window_Create(320, 200));
    // One side of 0 rejects the whole request: the valid height of 100 is not taken either, and
    // the pending size stays at -1.
    CallBuiltin("window_set_size", {RValue_Number(0), RValue_Number(100)});
    EXPECT_EQ(Window_State().displayChange.countdown, 0);
    EXPECT_EQ(Window_State().displayChange.pendingWidth, -1) << "window_set_size(0, 100) does nothing";
    CallBuiltin("window_set_size", {RValue_Number(320), RValue_Number(200)});
    EXPECT_EQ(Window_State().displayChange.countdown, 0) << "the size it has already";

    CallBuiltin("window_set_size", {RValue_Number(400), RValue_Number(300)});
    // Five of the ten ticks pass here. Had the second request not restarted the wait, the change
    // would be applied at tick 5 of the loop below instead of tick 10.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Window_CountDisplayChange(), DisplayChangeStep::Follow);
    CallBuiltin("window_set_size", {RValue_Number(410), RValue_Number(310)});
    std::vector<int> applied;
    // Counting on to 30 shows that the change is not applied a second time.
    for (int tick = 1; tick <= 30; ++tick)
        if (Window_CountDisplayChange() == DisplayChangeStep::Apply) applied.push_back(tick);
    EXPECT_EQ(applied, std::vector<int>{10});
    EXPECT_EQ(Window_State().displayChange.pendingWidth, 410);
    EXPECT_EQ(Window_State().displayChange.pendingHeight, 310);

    // With one tick left, the next count applies the change. If this request restarted the wait,
    // that count would answer Follow.
    Window_State().displayChange.countdown = 1;
    CallBuiltin("window_set_size", {RValue_Number(500), RValue_Number(300)});
    EXPECT_EQ(Window_CountDisplayChange(), DisplayChangeStep::Apply) << "a change about to apply keeps its tick";
    // A wait longer than the usual ten ticks must not be shortened by a new request.
    Window_State().displayChange.countdown = 14;
    CallBuiltin("window_set_size", {RValue_Number(510), RValue_Number(300)});
    EXPECT_EQ(Window_State().displayChange.countdown, 14) << "a longer wait is left alone";
}

// Full screen is a request applied later; entering it keeps the windowed back-buffer size to come
// back to.
TEST_F(RecordedWindow, FullScreenIsARequest) {
    ASSERT_TRUE(Window_Create(320, 200));
    // Entering full screen saves the back buffer's size, so it has to be set before the request.
    Window_SetBackBufferSize(320, 200);
    Window_SetFullscreen(true);
    EXPECT_TRUE(Window_GetFullscreen());
    EXPECT_EQ(Window_State().displayChange.countdown, kDisplayChangeTicks);
    EXPECT_EQ(Window_State().savedWindowedWidth, 320);
    EXPECT_EQ(Window_State().savedWindowedHeight, 200);
    // Clears the first request by hand, so that a countdown started by the repeated call would
    // show.
    Window_State().displayChange.countdown = 0;
    Window_SetFullscreen(true);
    EXPECT_EQ(Window_State().displayChange.countdown, 0) << "no change, no request";
    // The size differs from the present one, so the countdown stays at 0 because of full screen
    // and not because the sizes match.
    CallBuiltin("window_set_size", {RValue_Number(640), RValue_Number(480)});
    EXPECT_EQ(Window_State().displayChange.countdown, 0) << "sizes wait while in full screen";
}

// The first size that would ask for a change only clears the flag; later ones ask, restarting the
// wait with the new size, but not in full screen, nor while the device resizes its buffers, nor
// when the window takes the size that the waiting change asks for.
TEST_F(RecordedWindow, SizeEventsAfterTheFirstRequestAChange) {
    ASSERT_TRUE(Window_Create(320, 200));
    // A size event carries the new client width in x and the height in y.
    auto size = [](int32_t width, int32_t height) {
        WindowEvent event;
        event.kind = WindowEventKind::Size;
        event.x = width;
        event.y = height;
        WindowLayer_Deliver(event);
    };
    // A reference, so the checks read the live state; the reset further down assigns into the same
    // object and leaves it valid.
    const DisplayChange& change = Window_State().displayChange;
    size(330, 210);
    EXPECT_EQ(change.countdown, 0);
    EXPECT_FALSE(Window_State().ignoreNextSize);
    // The first size asks for no change, but the client size is still recorded.
    EXPECT_EQ(Window_State().clientWidth, 330);
    size(340, 220);
    EXPECT_EQ(change.countdown, kDisplayChangeTicks);
    EXPECT_TRUE(change.sizeChanged);
    EXPECT_EQ(change.pendingWidth, 340);
    for (int i = 0; i < 5; ++i) Window_CountDisplayChange();
    // Even a size with an empty side restarts the wait, here from five ticks back to ten, and it
    // also drops the pending 340x220.
    size(350, 0);
    EXPECT_EQ(change.countdown, kDisplayChangeTicks);
    EXPECT_EQ(change.pendingWidth, -1) << "an empty side gives no pending size";
    EXPECT_EQ(change.pendingHeight, -1);
    // Back to no waiting change, so the countdown of 0 below shows that the size event was ignored
    // during the resize.
    Window_State().displayChange = DisplayChange{};
    Window_State().swapChainResizing = true;
    size(360, 230);
    EXPECT_EQ(change.countdown, 0);
    Window_State().swapChainResizing = false;

    // A waiting request, followed by the window taking its size tick after tick, is still applied
    // ten ticks after the request; a size of its own restarts the wait.
    CallBuiltin("window_set_size", {RValue_Number(400), RValue_Number(300)});
    std::vector<int> applied;
    // The events arrive on ticks 1 to 9, while more than one tick is left. They match the pending
    // 400x300 and so leave the wait alone; if each one restarted it, no change would be applied
    // within the 30 ticks.
    for (int tick = 1; tick <= 30; ++tick) {
        if (change.countdown > 1) size(400, 300);
        if (Window_CountDisplayChange() == DisplayChangeStep::Apply) applied.push_back(tick);
    }
    EXPECT_EQ(applied, std::vector<int>{10});
    CallBuiltin("window_set_size", {RValue_Number(500), RValue_Number(300)});
    for (int i = 0; i < 5; ++i) Window_CountDisplayChange();
    // 510 differs from the pending 500, so this counts as a new size and replaces the pending one.
    size(510, 300);
    EXPECT_EQ(change.countdown, kDisplayChangeTicks) << "the user's own size";
    EXPECT_EQ(change.pendingWidth, 510);
}

// Control and Alt are reported with their side's code too; repeats make no new press.
TEST_F(RecordedWindow, KeysReachTheKeyStateWithTheirSides) {
    // No window is created in this test: delivered key events reach the key state without one. The
    // extended flag tells the right-hand key from the left.
    auto key = [](WindowEventKind kind, int32_t vk, bool extended, bool repeat = false) {
        WindowEvent event;
        event.kind = kind;
        event.key = vk;
        event.extended = extended;
        event.repeat = repeat;
        WindowLayer_Deliver(event);
    };
    IO_Update(); // the first update seeds the pending half
    // Extended Control gives 0x11 and 0xA3, plain Alt gives 0x12 and 0xA4. The codes of the
    // opposite sides, 0xA2 and 0xA5, must stay up.
    key(WindowEventKind::KeyDown, 0x11, true);
    key(WindowEventKind::KeyDown, 0x12, false);
    key(WindowEventKind::KeyDown, 0x41, false);
    IO_Update();
    for (int32_t vk : {0x11, 0xA3, 0x12, 0xA4, 0x41}) EXPECT_TRUE(IO_KeyPressed(vk)) << vk;
    EXPECT_FALSE(IO_KeyDown(0xA2));
    EXPECT_FALSE(IO_KeyDown(0xA5));
    key(WindowEventKind::KeyDown, 0x41, false, true);
    // The release must carry the same extended flag as the press to let go of 0xA3.
    key(WindowEventKind::KeyUp, 0x11, true);
    IO_Update();
    EXPECT_FALSE(IO_KeyPressed(0x41)) << "a repeat";
    EXPECT_TRUE(IO_KeyReleased(0xA3));
    EXPECT_TRUE(IO_KeyDown(0xA4));
}

// Losing the focus clears the keyboard and mouse 0, marks the next frame paused and is what
// window_has_focus answers.
TEST_F(RecordedWindow, FocusChangesClearInputAndAskForThePause) {
    ASSERT_TRUE(Window_Create(320, 200));
    EXPECT_EQ(CallBuiltinReal("window_has_focus", {}), 1);
    // Key and button go down before the focus is lost, with no update in between, so the loss has
    // to clear input that is still pending.
    IO_OnKeyDown(0x41, false);
    IO_OnMouseDown(1, 3, 4);
    Deliver(WindowEventKind::FocusLost);
    EXPECT_EQ(CallBuiltinReal("window_has_focus", {}), 0);
    EXPECT_FALSE(Window_IsActive());
    EXPECT_TRUE(General().pauseRequested);
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(0x41));
    EXPECT_FALSE(IO_ButtonDown(1, 0));
    // Cleared by hand, so that the last check shows that gaining the focus does not ask for a
    // pause.
    General().pauseRequested = false;
    Deliver(WindowEventKind::FocusGained);
    EXPECT_EQ(CallBuiltinReal("window_has_focus", {}), 1);
    EXPECT_FALSE(General().pauseRequested);
}

TEST_F(RecordedWindow, ACloseRequestEndsTheLoopWithItsLine) {
    ASSERT_TRUE(Window_Create(320, 200));
    ConsoleCapture consoles;
    // The event prints the line at once, but the loop learns of it from the next pump, which
    // answers false a single time.
    Deliver(WindowEventKind::Close);
    EXPECT_EQ(consoles.Error(), "###game_end###254\n");
    EXPECT_FALSE(WindowLayer_Get()->pumpMessages()) << "the pump sees the quit";
    EXPECT_TRUE(WindowLayer_Get()->pumpMessages()) << "once";
    EXPECT_TRUE(Window_Exists()) << "the window stays until shut-down";
}

TEST_F(RecordedWindow, ThePointerMovesOnlyWhileTheWindowHasTheFocus) {
    // Static, so that the lambda below can use it without a capture, and cleared because it would
    // outlast a repeated run of the test.
    static std::vector<std::pair<int32_t, int32_t>> warps;
    warps.clear();
    // Copying the installed layer keeps the fixture's recorders and replaces the pointer's move
    // alone.
    WindowLayer layer = *WindowLayer_Get();
    layer.warpMouse = [](int32_t x, int32_t y) { warps.emplace_back(x, y); };
    WindowLayer_Install(&layer);
    ASSERT_TRUE(Window_Create(320, 200));
    CallBuiltin("window_mouse_set", {RValue_Number(12), RValue_Number(34)});
    Deliver(WindowEventKind::FocusLost);
    CallBuiltin("window_mouse_set", {RValue_Number(56), RValue_Number(78)});
    // Only the first position arrives; the one set after the focus was lost is dropped, not kept
    // for later.
    EXPECT_EQ(warps, (std::vector<std::pair<int32_t, int32_t>>{{12, 34}}));
    // The layer is local to this test and TearDown runs after it is gone, so the window is
    // destroyed while the layer still exists.
    Window_Destroy();
}

} // namespace
