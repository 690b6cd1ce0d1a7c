/*
 * Drives one SDL window behind the WindowLayer table and turns SDL's events into WindowEvent
 * records. The display queries and the creation of the window start SDL's video part on demand;
 * creation then fills the shared record g_sdl, and destruction empties it while video stays up. A
 * pump polls SDL until its queue is empty, sorts each event by type and passes the result to
 * WindowLayer_Deliver, so the handler runs inside the pump. Operations on the window do nothing or
 * report failure while there is none; those that need only SDL test g_videoStarted.
 */
#include "platform/window/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>

#include "platform/window/display_loss.h"
#include "platform/window/sdl_key_codes.h"

namespace {

// The one window of the program, and what belongs to it. SDL's video part, once started, stays
// for the life of the process (see StartVideo).
struct SdlWindowRecord {
    SDL_Window* window = nullptr;
    // 0 while there is no window, a number SDL gives to no window.
    uint32_t id = 0;
    // Owned here and indexed by the layer's shape number; an entry is null where SDL could not
    // make the cursor.
    SDL_Cursor* cursors[kWindowCursorShapes] = {};
};

SdlWindowRecord g_sdl;
bool g_videoStarted = false;
// Quits may be posted from any thread (a fatal error's report); only the main thread pumps.
std::atomic<bool> g_sdlQuit{false};

constexpr int32_t kVkF4 = 0x73;
constexpr int32_t kVkReturn = 0x0D;
// No limit, as SDL wants one: larger than any client area.
constexpr int32_t kUnlimitedSize = 16384;

// SDL's video part and its GL library are started once and kept: SDL unloads the GL library with
// the last GL window, and the GL driver's memory then lies in unloaded code, out of every reach,
// while a restarted game or the next window would only load it all again. SDL keeps the library
// while a load of its own is outstanding, so one is made here and never given back.
bool StartVideo() {
    // Only a successful start sets the flag, so after a failure the next caller tries again.
    if (g_videoStarted) return true;
    // Both hints come before the start of the video part, because SDL decides about its signal
    // handlers while starting.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window procedure decides itself what a full-screen window does when it loses the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    g_videoStarted = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // Without a GL library the window cannot be made either; its creation says so.
    if (g_videoStarted) SDL_GL_LoadLibrary(nullptr);
    // A display that goes away ends the game at once, not in libX11's exit (display_loss.h).
    if (g_videoStarted) DisplayLoss_Install();
    return g_videoStarted;
}

// Also clears up after a failed creation, so each handle is tested before it is released.
void DropWindow() {
    for (SDL_Cursor*& cursor : g_sdl.cursors) {
        if (cursor != nullptr) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    if (g_sdl.window != nullptr) SDL_DestroyWindow(g_sdl.window);
    // Sets the window to null and the id to 0, on which the other operations rely to see that the
    // window is gone.
    g_sdl = SdlWindowRecord{};
}

// SDL's system cursors for the layer's shapes; the up arrow and help have none, and show the arrow.
SDL_SystemCursor CursorOf(int32_t shape) {
    // Indexed without a check: the shape must lie in 0 to kWindowCursorShapes - 1. Entry 1 is only
    // a filler, as SdlSetCursor hides the cursor for that shape.
    static constexpr SDL_SystemCursor kShapes[kWindowCursorShapes] = {
        SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_CROSSHAIR,
        SDL_SYSTEM_CURSOR_IBEAM,     SDL_SYSTEM_CURSOR_SIZENESW,  SDL_SYSTEM_CURSOR_SIZENS,
        SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,    SDL_SYSTEM_CURSOR_ARROW,
        SDL_SYSTEM_CURSOR_WAIT,      SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
        SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_SIZEALL,
    };
    return kShapes[shape];
}

// For events that say nothing beyond their kind; the other fields keep their defaults.
void DeliverKind(WindowEventKind kind) {
    WindowEvent event;
    event.kind = kind;
    WindowLayer_Deliver(event);
}

// SDL gives id 0 to input that comes while none of its windows has the focus; such input is
// accepted, and that of another window is not.
bool OursOrNone(uint32_t windowId) { return windowId == 0 || windowId == g_sdl.id; }

// One code point of UTF-8 text; the text moves past it. A damaged sequence gives U+FFFD.
uint32_t NextCodePoint(const unsigned char** text) {
    // Example: E2 82 AC has lead E2, so two bytes follow and the lead keeps its low four bits, 2.
    // Adding six bits from each following byte gives 0x82 and then 0x20AC, the euro sign.
    const unsigned char* p = *text;
    uint32_t lead = *p++;
    // -1 marks a continuation byte (0x80 to 0xBF) where a lead byte should stand; it alone is
    // consumed and gives U+FFFD.
    int32_t more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    uint32_t code = more == 0 ? lead : more < 0 ? 0xFFFD : lead & (0x3Fu >> more);
    for (int32_t i = 0; i < more; ++i) {
        // The offending byte is left unread, so the next call starts with it. This also keeps a
        // sequence cut short from running past the text's closing zero.
        if ((*p & 0xC0) != 0x80) {
            code = 0xFFFD;
            break;
        }
        code = code << 6 | (*p++ & 0x3Fu);
    }
    *text = p;
    return code;
}

void DeliverText(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // The text must end in a zero byte. One SDL text event may hold several characters, and each
    // goes out as an event of its own.
    while (*p != 0) {
        WindowEvent event;
        event.kind = WindowEventKind::Character;
        event.unit = NextCodePoint(&p);
        WindowLayer_Deliver(event);
    }
}

// The control characters that typing these keys gives, as text input gives the others.
uint32_t ControlCharacter(int32_t vk) {
    switch (vk) {
    case 0x08: return 8;
    case 0x09: return 9;
    case 0x0D: return 13;
    case 0x1B: return 27;
    default: return 0;
    }
}

// The key event goes out first, and what it causes (a control character or the full-screen
// request) follows, so the handler sees them in that order.
void DeliverKey(const SDL_KeyboardEvent& key) {
    if (!OursOrNone(key.windowID)) return;
    const bool down = key.type == SDL_KEYDOWN;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    // The modifiers come from the event and not from the present state, so a keypad key is read
    // with Num Lock as it was when the key was struck.
    const SdlKey translated = SdlKeys_Translate(key.keysym.scancode, key.keysym.sym, (key.keysym.mod & KMOD_NUM) != 0);
    if (translated.vk == 0) return;
    // Alt+F4 closes the window, as the desktop's own shortcut does; the F4 itself is not reported.
    if (down && alt && translated.vk == kVkF4) {
        // Holding the keys down asks for one close, not one for each repeat.
        if (key.repeat == 0) DeliverKind(WindowEventKind::Close);
        return;
    }
    WindowEvent event;
    event.kind = down ? WindowEventKind::KeyDown : WindowEventKind::KeyUp;
    event.key = translated.vk;
    event.repeat = key.repeat != 0;
    event.extended = translated.extended;
    WindowLayer_Deliver(event);
    if (!down) return;
    // With Alt held no control character follows. Alt+Enter gives its KeyDown and then
    // FullscreenKey, the latter only for the first press, so that holding it does not flip the
    // mode back and forth.
    if (alt) {
        if (translated.vk == kVkReturn && key.repeat == 0) DeliverKind(WindowEventKind::FullscreenKey);
        return;
    }
    // Not limited to the first press: a held Backspace goes on giving character 8 with each
    // repeat.
    if (uint32_t unit = ControlCharacter(translated.vk)) {
        WindowEvent character;
        character.kind = WindowEventKind::Character;
        character.unit = unit;
        WindowLayer_Deliver(character);
    }
}

// SDL counts the buttons left, middle, right; the engine left, right, middle.
int32_t ButtonOf(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    case SDL_BUTTON_X1: return 4;
    case SDL_BUTTON_X2: return 5;
    default: return 0;
    }
}

void DeliverButton(const SDL_MouseButtonEvent& button) {
    if (!OursOrNone(button.windowID)) return;
    WindowEvent event;
    event.kind = button.type == SDL_MOUSEBUTTONDOWN ? WindowEventKind::ButtonDown : WindowEventKind::ButtonUp;
    event.button = ButtonOf(button.button);
    event.x = button.x;
    event.y = button.y;
    // Buttons beyond the fifth map to 0 and are dropped here.
    if (event.button != 0) WindowLayer_Deliver(event);
}

void DeliverFinger(const SDL_TouchFingerEvent& finger) {
    // An event with window id 0 passes the first test even without a window, so the handle is
    // tested as well.
    if (!OursOrNone(finger.windowID) || g_sdl.window == nullptr) return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(g_sdl.window, &width, &height);
    WindowEvent event;
    event.kind = finger.type == SDL_FINGERDOWN ? WindowEventKind::FingerDown
                 : finger.type == SDL_FINGERUP ? WindowEventKind::FingerUp
                                               : WindowEventKind::FingerMove;
    event.finger = finger.fingerId;
    // SDL gives touch positions as fractions of the window: 0.5 in a window 800 wide becomes 400.
    // The cast drops the fraction, and 1.0 gives the width itself, one past the last pixel.
    event.x = static_cast<int32_t>(finger.x * static_cast<float>(width));
    event.y = static_cast<int32_t>(finger.y * static_cast<float>(height));
    WindowLayer_Deliver(event);
}

void DeliverWindowEvent(const SDL_WindowEvent& change) {
    // Stricter than for input: id 0 does not pass unless it is the recorded one, as a window event
    // is about one particular window.
    if (change.windowID != g_sdl.id) return;
    switch (change.event) {
    case SDL_WINDOWEVENT_CLOSE: DeliverKind(WindowEventKind::Close); break;
    // SDL sends this for size changes made by the program as well as by the user, so the handler
    // hears of both.
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        WindowEvent event;
        event.kind = WindowEventKind::Size;
        event.x = change.data1;
        event.y = change.data2;
        WindowLayer_Deliver(event);
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED: DeliverKind(WindowEventKind::FocusGained); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: DeliverKind(WindowEventKind::FocusLost); break;
    default: break;
    }
}

void TranslateSdlEvent(const SDL_Event& e) {
    switch (e.type) {
    // Reported to the handler only. It does not touch g_sdlQuit, so by itself it does not make the
    // pump answer false.
    case SDL_QUIT: DeliverKind(WindowEventKind::Quit); break;
    case SDL_WINDOWEVENT: DeliverWindowEvent(e.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: DeliverKey(e.key); break;
    case SDL_TEXTINPUT:
        if (OursOrNone(e.text.windowID)) DeliverText(e.text.text);
        break;
    case SDL_MOUSEMOTION:
        if (OursOrNone(e.motion.windowID)) {
            WindowEvent event;
            event.kind = WindowEventKind::MouseMove;
            event.x = e.motion.x;
            event.y = e.motion.y;
            WindowLayer_Deliver(event);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: DeliverButton(e.button); break;
    case SDL_MOUSEWHEEL:
        // A purely sideways turn has y = 0 and is dropped.
        if (OursOrNone(e.wheel.windowID) && e.wheel.y != 0) {
            WindowEvent event;
            event.kind = WindowEventKind::Wheel;
            // A flipped wheel reports its signs reversed (natural scrolling), so -1 becomes 1 and
            // the direction again means the physical turn.
            event.delta = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            WindowLayer_Deliver(event);
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: DeliverFinger(e.tfinger); break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    // A game controller can be announced both as a joystick and as a controller, so one
    // plugging-in may deliver this twice.
    case SDL_CONTROLLERDEVICEREMOVED: DeliverKind(WindowEventKind::DevicesChanged); break;
    default: break;
    }
}

bool SdlDisplay(DisplayArea* area) {
    if (!StartVideo()) return false;
    SDL_Rect whole;
    SDL_Rect usable;
    if (SDL_GetDisplayBounds(0, &whole) != 0) return false;
    // Without a usable area the whole display is taken, so the call still succeeds. On failure
    // above, the caller's record stays untouched.
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = whole;
    *area = DisplayArea{whole.w, whole.h, usable.w, usable.h};
    return true;
}

bool SdlCreate(const WindowSpec& spec) {
    // A second window is refused while one exists; the first has to be destroyed before another is
    // created.
    if (g_sdl.window != nullptr || !StartVideo()) return false;
    // A quit meant for an earlier window must not end this one at its first pump.
    g_sdlQuit = false;
    // OpenGL support has to be asked for at creation. The window starts hidden, so its caption,
    // icon and place can be set before anyone sees it.
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (spec.frame == WindowFrame::Sizeable) flags |= SDL_WINDOW_RESIZABLE;
    if (spec.frame == WindowFrame::Borderless) flags |= SDL_WINDOW_BORDERLESS;
    // A width or height of 0 or less is raised to 1.
    g_sdl.window = SDL_CreateWindow("", spec.x, spec.y, std::max(1, spec.width), std::max(1, spec.height), flags);
    if (g_sdl.window == nullptr) {
        DropWindow();
        return false;
    }
    g_sdl.id = SDL_GetWindowID(g_sdl.window);
    // A failed cursor does not fail the window: its entry stays null, and SdlSetCursor allows for
    // that.
    for (int32_t shape = 0; shape < kWindowCursorShapes; ++shape) g_sdl.cursors[shape] = SDL_CreateSystemCursor(CursorOf(shape));
    return true;
}

void SdlDestroy() {
    DropWindow();
    // Drops a quit that no pump has answered yet. The video part stays started for the next
    // window.
    g_sdlQuit = false;
}

void SdlShow() {
    if (g_sdl.window != nullptr) SDL_ShowWindow(g_sdl.window);
}

void SdlSetCaption(const char* text) {
    if (g_sdl.window != nullptr) SDL_SetWindowTitle(g_sdl.window, text != nullptr ? text : "");
}

bool SdlSetIcon(const uint32_t* pixels, int32_t width, int32_t height) {
    if (g_sdl.window == nullptr) return false;
    // The surface borrows the caller's pixels instead of copying them, and the cast is there
    // because SDL's parameter is not const. The rows must lie without gaps: 32 pixels make a pitch
    // of 128 bytes.
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32, width * 4,
                                                            SDL_PIXELFORMAT_ARGB8888);
    if (image == nullptr) return false;
    SDL_SetWindowIcon(g_sdl.window, image);
    // Frees the surface alone; the pixels remain the caller's.
    SDL_FreeSurface(image);
    return true;
}

bool SdlClientRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    if (g_sdl.window == nullptr) return false;
    SDL_GetWindowPosition(g_sdl.window, x, y);
    SDL_GetWindowSize(g_sdl.window, width, height);
    return true;
}

void SdlFrameExtents(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    *left = *top = *right = *bottom = 0;
    // SDL takes the sides in the order top, left, bottom, right, unlike this function's own
    // parameters. If SDL fails, the zeros are written again over whatever it left there.
    if (g_sdl.window == nullptr || SDL_GetWindowBordersSize(g_sdl.window, top, left, bottom, right) == 0) return;
    *left = *top = *right = *bottom = 0;
}

void SdlMoveClient(int32_t x, int32_t y) {
    if (g_sdl.window != nullptr) SDL_SetWindowPosition(g_sdl.window, x, y);
}

void SdlSetClientSize(int32_t width, int32_t height) {
    if (g_sdl.window != nullptr) SDL_SetWindowSize(g_sdl.window, std::max(1, width), std::max(1, height));
}

void SdlSetFullscreen(bool on, WindowFrame windowedFrame) {
    if (g_sdl.window == nullptr) return;
    if (on) {
        // The desktop variant keeps the display's mode and stretches the window over it.
        SDL_SetWindowFullscreen(g_sdl.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    // Full screen has to end first, as SDL does not change the border of a full-screen window. The
    // frame is then set anew from the caller's choice, which may differ from the one at creation.
    SDL_SetWindowFullscreen(g_sdl.window, 0);
    SDL_SetWindowBordered(g_sdl.window, windowedFrame == WindowFrame::Borderless ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(g_sdl.window, windowedFrame == WindowFrame::Sizeable ? SDL_TRUE : SDL_FALSE);
}

void SdlSetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) {
    if (g_sdl.window == nullptr) return;
    SDL_SetWindowMinimumSize(g_sdl.window, std::max(1, minWidth), std::max(1, minHeight));
    // SDL refuses limits of 0 or less, so a missing maximum becomes 16384, and a missing minimum
    // became 1 above.
    SDL_SetWindowMaximumSize(g_sdl.window, maxWidth > 0 ? maxWidth : kUnlimitedSize,
                             maxHeight > 0 ? maxHeight : kUnlimitedSize);
}

void SdlSetCursor(int32_t shape) {
    if (!g_videoStarted) return;
    // Hides the cursor for -1, for shape 1 and for numbers out of range, which also protects the
    // array index below.
    if (shape < 0 || shape == 1 || shape >= kWindowCursorShapes) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    // Where the cursor could not be made, the former shape stays, but it is still made visible.
    if (g_sdl.cursors[shape] != nullptr) SDL_SetCursor(g_sdl.cursors[shape]);
    SDL_ShowCursor(SDL_ENABLE);
}

void SdlCaptureMouse(bool on) {
    if (g_sdl.window != nullptr) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void SdlWarpMouse(int32_t x, int32_t y) {
    if (g_sdl.window != nullptr) SDL_WarpMouseInWindow(g_sdl.window, x, y);
}

void SdlSetMinimised(bool minimised) {
    if (g_sdl.window == nullptr) return;
    if (minimised)
        SDL_MinimizeWindow(g_sdl.window);
    else
        SDL_RestoreWindow(g_sdl.window);
}

// In front of every other window for a moment, then back among them, so that the window comes to
// the top without staying there.
void SdlRaise() {
    // A hidden window is shown first, so raising also works before the first show.
    if (g_sdl.window == nullptr) return;
    SDL_ShowWindow(g_sdl.window);
    SDL_RaiseWindow(g_sdl.window);
    SDL_SetWindowAlwaysOnTop(g_sdl.window, SDL_TRUE);
    SDL_SetWindowAlwaysOnTop(g_sdl.window, SDL_FALSE);
}

bool SdlPump() {
    if (g_videoStarted) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) TranslateSdlEvent(event);
    }
    // Tested after the events, so a quit that the handler posts during this pump counts at once.
    // The exchange clears the flag: false is answered once for a posted quit, and the next pump
    // answers true unless another was posted.
    return !g_sdlQuit.exchange(false);
}

void SdlPostQuit() { g_sdlQuit = true; }

// The virtual-key codes of the mouse buttons skip 0x03, which is not a button. 0 sends SdlKeyState
// on to the keyboard.
uint32_t MouseMaskOf(int32_t vk) {
    switch (vk) {
    case 0x01: return SDL_BUTTON_LMASK;
    case 0x02: return SDL_BUTTON_RMASK;
    case 0x04: return SDL_BUTTON_MMASK;
    case 0x05: return SDL_BUTTON_X1MASK;
    case 0x06: return SDL_BUTTON_X2MASK;
    default: return 0;
    }
}

uint32_t LockOf(int32_t vk) {
    switch (vk) {
    case 0x14: return KMOD_CAPS;
    case 0x90: return KMOD_NUM;
    case 0x91: return KMOD_SCROLL;
    default: return 0;
    }
}

// Both bits can be set together: Caps Lock held down while its toggle is on gives 0x81.
uint8_t SdlKeyState(int32_t vk) {
    if (!g_videoStarted) return 0;
    const SDL_Keymod mod = SDL_GetModState();
    uint8_t state = 0;
    if (uint32_t mask = MouseMaskOf(vk)) {
        // Asks for the buttons globally, so they are also seen while the pointer is outside the
        // window.
        if ((SDL_GetGlobalMouseState(nullptr, nullptr) & mask) != 0) state |= 0x80;
    } else {
        int count = 0;
        const Uint8* held = SDL_GetKeyboardState(&count);
        if (SdlKeys_Held(vk, held, count, (mod & KMOD_NUM) != 0)) state |= 0x80;
    }
    // LockOf gives 0 for other keys, which leaves the toggle bit clear.
    if ((mod & LockOf(vk)) != 0) state |= 0x01;
    return state;
}

void SdlSetKeyToggled(int32_t vk, bool on) {
    const uint32_t lock = LockOf(vk);
    if (lock == 0 || !g_videoStarted) return;
    const uint32_t mod = SDL_GetModState();
    // Changes the one lock bit and keeps the rest, so Shift or Control held at the time stay held.
    // Only SDL's own record is altered, and SdlKeyState reads the toggle from there.
    SDL_SetModState(static_cast<SDL_Keymod>(on ? mod | lock : mod & ~lock));
}

void SdlCursorPosition(int32_t* x, int32_t* y) {
    *x = *y = 0;
    // The zeros set above remain the answer while video has not started.
    if (g_videoStarted) SDL_GetGlobalMouseState(x, y);
}

std::string SdlClipboardText() {
    std::string text;
    if (!g_videoStarted) return text;
    // SDL allocates the text and wants it back through SDL_free, so it is copied into the string
    // first.
    if (char* held = SDL_GetClipboardText(); held != nullptr) {
        text = held;
        SDL_free(held);
    }
    return text;
}

bool SdlHasClipboardText() { return g_videoStarted && SDL_HasClipboardText() == SDL_TRUE; }

void SdlSetClipboardText(const char* text) {
    if (g_videoStarted) SDL_SetClipboardText(text != nullptr ? text : "");
}

bool SdlDisplayDpi(float* x, float* y) {
    if (!g_videoStarted) return false;
    // A failed lookup gives a negative index, which the next line turns into false. The null there
    // is for the diagonal value, which nobody needs.
    const int display = g_sdl.window != nullptr ? SDL_GetWindowDisplayIndex(g_sdl.window) : 0;
    return display >= 0 && SDL_GetDisplayDPI(display, nullptr, x, y) == 0;
}

// This is SDL's own window pointer, not the handle of the system beneath it.
void* SdlNativeWindow() { return g_sdl.window; }

int32_t SdlDisplayCount() {
    if (!StartVideo()) return 0;
    const int count = SDL_GetNumVideoDisplays();
    // SDL reports an error as a negative number, which counts as no display.
    return count > 0 ? count : 0;
}

bool SdlDisplayBounds(int32_t index, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    SDL_Rect bounds;
    // An index SDL does not know gives false and leaves the four results unwritten. Otherwise a
    // display at x = 1920 that is 1280 wide gives left 1920 and right 3200.
    if (!StartVideo() || SDL_GetDisplayBounds(index, &bounds) != 0) return false;
    *left = bounds.x;
    *top = bounds.y;
    *right = bounds.x + bounds.w;
    *bottom = bounds.y + bounds.h;
    return true;
}

void SdlWarpMouseGlobal(int32_t x, int32_t y) {
    if (g_videoStarted) SDL_WarpMouseGlobal(x, y);
}

} // namespace

// The entries have to stand in the order of the struct's members, as designated initializers
// demand. One left out would be a null pointer.
const WindowLayer SdlWindowLayer = {
    .name = "sdl",
    .display = SdlDisplay,
    .create = SdlCreate,
    .destroy = SdlDestroy,
    .show = SdlShow,
    .setCaption = SdlSetCaption,
    .setIcon = SdlSetIcon,
    .clientRect = SdlClientRect,
    .frameExtents = SdlFrameExtents,
    .moveClient = SdlMoveClient,
    .setClientSize = SdlSetClientSize,
    .setFullscreen = SdlSetFullscreen,
    .setSizeLimits = SdlSetSizeLimits,
    .setCursor = SdlSetCursor,
    .captureMouse = SdlCaptureMouse,
    .warpMouse = SdlWarpMouse,
    .setMinimised = SdlSetMinimised,
    .raise = SdlRaise,
    .pumpMessages = SdlPump,
    .postQuit = SdlPostQuit,
    .keyState = SdlKeyState,
    .setKeyToggled = SdlSetKeyToggled,
    .cursorPosition = SdlCursorPosition,
    .clipboardText = SdlClipboardText,
    .hasClipboardText = SdlHasClipboardText,
    .setClipboardText = SdlSetClipboardText,
    .displayDpi = SdlDisplayDpi,
    .nativeWindow = SdlNativeWindow,
    .displayCount = SdlDisplayCount,
    .displayBounds = SdlDisplayBounds,
    .warpMouseGlobal = SdlWarpMouseGlobal,
};

// The window stays owned here, so the pointer must not be used after the layer's destroy.
SDL_Window* SdlWindow_Handle() { return g_sdl.window; }
