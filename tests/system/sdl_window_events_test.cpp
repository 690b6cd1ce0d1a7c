#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "draw/draw_registrars.h"
#include "platform/window/sdl_window.h"
#include "script/builtins/builtin_functions.h"
#include "script/gc/script_pointers.h"
#include "script/package/game_header.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "system/input/input_state.h"
#include "system/input/input_update.h"
#include "system/input/key_state.h"
#include "system/window/main_window.h"

namespace {

std::vector<bool> g_sdlCaptures;

// The real SDL back end, in this process, with SDL's off-screen video driver: a window that no
// screen shows, whose events the tests push into SDL's queue. The mouse capture is recorded on its
// way to SDL. Each test makes its window and destroys it; SDL's video part stays, as in the program.
class SdlWindowEvents : public testing::Test {
protected:
    void SetUp() override {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        m_hadDriver = driver != nullptr;
        if (m_hadDriver) m_driver = driver;
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        m_header = g_GameHeader;
        g_GameHeader.infoFlags = 0;
        g_sdlCaptures.clear();
        m_layer = SdlWindowLayer;
        m_layer.captureMouse = [](bool on) {
            g_sdlCaptures.push_back(on);
            SdlWindowLayer.captureMouse(on);
        };
        WindowLayer_Install(&m_layer);
        WindowState_Reset();
        Input_Reset();
        ASSERT_TRUE(Window_Create(320, 200)) << SDL_GetError();
        for (uint32_t id = 1; id < 4096 && m_window == 0; ++id)
            if (SDL_GetWindowFromID(id) != nullptr) m_window = id;
        ASSERT_NE(m_window, 0u);
        Pump();
        IO_Update(); // the first update seeds the pending half
        int32_t index = -1;
        if (!Function_Find("window_set_size", &index)) RegisterGraphicsFunctions();
    }
    void TearDown() override {
        Window_Destroy();
        WindowLayer_Install(nullptr);
        WindowState_Reset();
        Input_Reset();
        g_GameHeader = m_header;
        if (m_hadDriver)
            setenv("SDL_VIDEODRIVER", m_driver.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }

    static bool Pump() { return WindowLayer_Get()->pumpMessages(); }
    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    void PushWindowEvent(uint8_t kind, int32_t data1 = 0, int32_t data2 = 0) const {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = m_window;
        event.window.event = kind;
        event.window.data1 = data1;
        event.window.data2 = data2;
        Push(event);
    }
    void PushKey(bool down, SDL_Scancode scancode, SDL_Keycode keycode, uint16_t mod = 0, bool repeat = false) const {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = m_window;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = keycode;
        event.key.keysym.mod = mod;
        Push(event);
    }
    void PushText(const char* text) const {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = m_window;
        SDL_strlcpy(event.text.text, text, sizeof event.text.text);
        Push(event);
    }
    void PushButton(bool down, uint8_t button, int32_t x, int32_t y) const {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = m_window;
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        Push(event);
    }
    void PushFinger(uint32_t type, SDL_FingerID finger, float x, float y) const {
        SDL_Event event{};
        event.type = type;
        event.tfinger.windowID = m_window;
        event.tfinger.fingerId = finger;
        event.tfinger.x = x;
        event.tfinger.y = y;
        Push(event);
    }

    uint32_t m_window = 0;

private:
    WindowLayer m_layer{};
    GameHeader m_header;
    std::string m_driver;
    bool m_hadDriver = false;
};

// The first size event asks for nothing; each later one takes its size and starts the ten ticks
// again, so that the change is applied once, ten ticks after the last.
TEST_F(SdlWindowEvents, SizeEventsRequestOneChangeTenTicksAfterTheLast) {
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 330, 210);
    Pump();
    EXPECT_EQ(Window_State().displayChange.countdown, 0) << "the first size requests nothing";
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 400, 300);
    Pump();
    for (int tick = 0; tick < 5; ++tick) EXPECT_EQ(Window_CountDisplayChange(), DisplayChangeStep::Follow);
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 410, 310);
    Pump();
    std::vector<int> applied;
    for (int tick = 1; tick <= 30; ++tick)
        if (Window_CountDisplayChange() == DisplayChangeStep::Apply) applied.push_back(tick);
    EXPECT_EQ(applied, std::vector<int>{10});
    EXPECT_EQ(Window_State().displayChange.pendingWidth, 410);
    EXPECT_EQ(Window_State().displayChange.pendingHeight, 310);
}

// Two window_set_size calls five ticks apart, on SDL's window (whose size the request compares).
TEST_F(SdlWindowEvents, TwoSizeRequestsFiveTicksApartApplyOnce) {
    CallBuiltin("window_set_size", {RValue_Number(320), RValue_Number(200)});
    EXPECT_EQ(Window_State().displayChange.countdown, 0) << "SDL's window has that size";
    CallBuiltin("window_set_size", {RValue_Number(400), RValue_Number(300)});
    for (int tick = 0; tick < 5; ++tick) Window_CountDisplayChange();
    CallBuiltin("window_set_size", {RValue_Number(500), RValue_Number(350)});
    std::vector<int> applied;
    for (int tick = 1; tick <= 30; ++tick)
        if (Window_CountDisplayChange() == DisplayChangeStep::Apply) applied.push_back(tick);
    EXPECT_EQ(applied, std::vector<int>{10});
}

// Alt+Enter is the key press it is, and switches full screen only while the game's option allows
// it; with Alt held, Enter types nothing.
TEST_F(SdlWindowEvents, AltEnterFollowsTheOption) {
    Window_SetOptions(true, false);
    PushKey(true, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT);
    PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
    Pump();
    IO_Update();
    EXPECT_FALSE(Window_GetFullscreen());
    EXPECT_EQ(Window_State().displayChange.countdown, 0) << "nothing changes";
    EXPECT_TRUE(IO_KeyPressed(0x0D));
    EXPECT_TRUE(IO_KeyPressed(0xA4));
    EXPECT_EQ(IO_GetLastChar(), 0) << "no character";

    Window_SetOptions(true, true);
    PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, true);
    Pump();
    EXPECT_FALSE(Window_GetFullscreen()) << "a repeat of the key is no new command";
    PushKey(false, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
    PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
    Pump();
    EXPECT_TRUE(Window_GetFullscreen());
    EXPECT_EQ(Window_State().displayChange.countdown, kDisplayChangeTicks);

    PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN);
    Pump();
    IO_Update();
    EXPECT_EQ(IO_GetLastChar(), 13) << "Enter alone types its control character";
    EXPECT_TRUE(Window_GetFullscreen());
}

// SDL's buttons (left, middle, right, the two side buttons) are the engine's 1, 3, 2, 4 and 5; the
// mouse is captured when the first goes down and let go when the last comes up.
TEST_F(SdlWindowEvents, ButtonsOneToFiveWithCaptureCounting) {
    const uint8_t buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2};
    for (uint8_t button : buttons) PushButton(true, button, 30, 40);
    Pump();
    IO_Update();
    for (int32_t b = 1; b <= 5; ++b) EXPECT_TRUE(IO_ButtonPressed(b, 0)) << b;
    EXPECT_EQ(IO_GetLastButton(0), 5);
    EXPECT_EQ(Window_State().captureCount, 5);
    EXPECT_EQ(g_sdlCaptures, std::vector<bool>{true}) << "captured once";
    PushButton(false, SDL_BUTTON_MIDDLE, 30, 40);
    Pump();
    IO_Update();
    EXPECT_TRUE(IO_ButtonReleased(3, 0));
    EXPECT_TRUE(IO_ButtonDown(2, 0));
    for (uint8_t button : buttons)
        if (button != SDL_BUTTON_MIDDLE) PushButton(false, button, 30, 40);
    Pump();
    EXPECT_EQ(Window_State().captureCount, 0);
    EXPECT_EQ(g_sdlCaptures, (std::vector<bool>{true, false})) << "let go with the last button";

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = m_window;
    wheel.wheel.y = -1;
    Push(wheel);
    Pump();
    IO_Update();
    EXPECT_TRUE(IO_WheelDown(0));
    EXPECT_FALSE(IO_WheelUp(0));
}

// Each finger drives a mouse device of its own from 1 on, button 1 held while it is down, at its
// place in the window's pixels.
TEST_F(SdlWindowEvents, AFingerReachesItsDevice) {
    PushFinger(SDL_FINGERDOWN, 70, 0.5f, 0.25f);
    PushFinger(SDL_FINGERDOWN, 90, 0.1f, 0.1f);
    Pump();
    IO_Update();
    EXPECT_TRUE(IO_ButtonPressed(1, 1));
    EXPECT_EQ(IO_GetDeviceRawX(1), 160);
    EXPECT_EQ(IO_GetDeviceRawY(1), 50);
    EXPECT_TRUE(IO_ButtonPressed(1, 2));
    EXPECT_EQ(IO_GetDeviceRawX(2), 32);
    EXPECT_FALSE(IO_ButtonDown(1, 0)) << "the mouse is not the finger";
    PushFinger(SDL_FINGERMOTION, 70, 0.75f, 0.5f);
    PushFinger(SDL_FINGERUP, 70, 0.75f, 0.5f);
    Pump();
    IO_Update();
    EXPECT_TRUE(IO_ButtonReleased(1, 1));
    EXPECT_EQ(IO_GetDeviceRawX(1), 240);
    EXPECT_EQ(IO_GetDeviceRawY(1), 100);
    EXPECT_TRUE(IO_ButtonDown(1, 2));
    PushFinger(SDL_FINGERDOWN, 71, 0.0f, 0.0f);
    Pump();
    IO_Update();
    EXPECT_TRUE(IO_ButtonPressed(1, 1)) << "a new finger takes the first free device";
}

// Control and Alt come with their side's code; text arrives as characters, Backspace as unit 8.
TEST_F(SdlWindowEvents, KeysAndTextReachTheKeyState) {
    PushKey(true, SDL_SCANCODE_RCTRL, SDLK_RCTRL);
    PushKey(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL);
    PushKey(true, SDL_SCANCODE_RALT, SDLK_RALT);
    PushText("Gr\xC3\xBC\xC3\x9F");
    PushKey(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
    Pump();
    IO_Update();
    for (int32_t vk : {0x11, 0xA2, 0xA3, 0x12, 0xA5, 0x08}) EXPECT_TRUE(IO_KeyPressed(vk)) << vk;
    EXPECT_FALSE(IO_KeyDown(0xA4));
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "Gr\xC3\xBC");
    PushKey(false, SDL_SCANCODE_RCTRL, SDLK_RCTRL);
    PushKey(true, SDL_SCANCODE_A, SDLK_a, 0, true);
    Pump();
    IO_Update();
    EXPECT_TRUE(IO_KeyReleased(0xA3));
    EXPECT_TRUE(IO_KeyDown(0xA2));
    EXPECT_FALSE(IO_KeyPressed(0x41)) << "an auto-repeat makes no press";
    EXPECT_EQ(IO_GetLastKey(), 0x41);
}

// Alt+F4 closes the window as the desktop's shortcut does; so does the window's own close request.
TEST_F(SdlWindowEvents, CloseRequestsEndThePump) {
    ConsoleCapture consoles;
    PushKey(true, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT);
    EXPECT_FALSE(Pump());
    IO_Update();
    EXPECT_FALSE(IO_KeyPressed(0x73)) << "the F4 itself is not reported";
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_FALSE(Pump());
    EXPECT_EQ(consoles.Error(), "###game_end###254\n###game_end###254\n");
    EXPECT_TRUE(Pump());
}

// Focus changes clear the input and are what window_has_focus answers.
TEST_F(SdlWindowEvents, FocusEventsReachTheWindowState) {
    PushKey(true, SDL_SCANCODE_B, SDLK_b);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    IO_Update();
    EXPECT_FALSE(Window_HasFocus());
    EXPECT_FALSE(IO_KeyDown(0x42));
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    EXPECT_TRUE(Window_HasFocus());
}

// Events of another window (a message box) are left alone.
TEST_F(SdlWindowEvents, OtherWindowsEventsAreIgnored) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = m_window + 1000;
    event.key.keysym.scancode = SDL_SCANCODE_C;
    event.key.keysym.sym = SDLK_c;
    Push(event);
    PushButton(true, SDL_BUTTON_LEFT, 1, 1);
    Pump();
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(0x43));
    EXPECT_TRUE(IO_ButtonDown(1, 0));
}

// The window's client area is the header's size fitted to SDL's display, keeping the aspect when
// the header asks.
TEST_F(SdlWindowEvents, CreationFitsTheHeaderSizeToTheDisplay) {
    SDL_Rect whole{};
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &whole), 0);
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    Window_Destroy();
    g_GameHeader.infoFlags = 0x10; // keep the aspect ratio
    ASSERT_TRUE(Window_Create(whole.w * 2, usable.h));
    SDL_Window* window = nullptr;
    for (uint32_t id = 1; id < 4096 && window == nullptr; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, whole.w);
    EXPECT_EQ(height, usable.h / 2);
    EXPECT_EQ(Window_GetClientWidth(), whole.w);
    EXPECT_EQ(Window_GetRequestedWidth(), whole.w * 2);
}

// SDL's own answers are the reference: the clipboard (which the off-screen driver keeps in the
// process), the display's DPI (96 where SDL cannot tell) and the window's handle.
TEST_F(SdlWindowEvents, ClipboardDpiAndHandleAreSdlsOwn) {
    const char* text = "Grüße ✓ €";
    RValue argument{};
    RValue_InitString(&argument, text);
    RValue set = CallBuiltin("clipboard_set_text", {argument});
    RValue_SetUndefined(&argument);
    EXPECT_EQ(RValue_Kind(&set), KIND_UNDEFINED);
    char* held = SDL_GetClipboardText();
    EXPECT_STREQ(held, text);
    SDL_free(held);
    EXPECT_EQ(CallBuiltinReal("clipboard_has_text", {}), 1);
    RValue got = CallBuiltin("clipboard_get_text", {});
    ASSERT_EQ(RValue_Kind(&got), KIND_STRING);
    EXPECT_STREQ(got.str->text, text);
    RValue_SetUndefined(&got);
    SDL_SetClipboardText("from SDL");
    got = CallBuiltin("clipboard_get_text", {});
    EXPECT_STREQ(got.str->text, "from SDL");
    RValue_SetUndefined(&got);
    RValue empty{};
    RValue_InitString(&empty, "");
    CallBuiltin("clipboard_set_text", {empty});
    RValue_SetUndefined(&empty);
    EXPECT_EQ(CallBuiltinReal("clipboard_has_text", {}), 0);

    float sdlX = 0, sdlY = 0;
    const bool told = SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(SDL_GetWindowFromID(m_window)), nullptr, &sdlX, &sdlY) == 0;
    double x = 0, y = 0;
    Window_GetDisplayDpi(&x, &y);
    EXPECT_EQ(x, told ? sdlX : 96.0);
    EXPECT_EQ(y, told ? sdlY : 96.0);

    RValue handle = CallBuiltin("window_handle", {});
    ASSERT_EQ(RValue_Kind(&handle), KIND_PTR);
    EXPECT_EQ(handle.ptr, SDL_GetWindowFromID(m_window));
    EXPECT_TRUE(ScriptRecords_Has(handle.ptr, ScriptRecordKind::NativeHandle));
    Window_Destroy();
    EXPECT_FALSE(ScriptRecords_Has(handle.ptr, ScriptRecordKind::NativeHandle)) << "withdrawn with the window";
}

} // namespace
