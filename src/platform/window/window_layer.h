#pragma once

#include <cstdint>
#include <string>

// The main window as the engine needs it, as a table of operations that a back end fills. The null
// window is installed until another is: it has no display, creates nothing (and reports success),
// has no messages, no key held and the cursor at 0, 0. Head-less runs and tests use it; the SDL back
// end (sdl_window.h) is the real one.
//
// A back end turns what happens to its window into the layer's own event records and hands each to
// the handler that the window's owner installed (`WindowLayer_SetEventHandler`), so that nothing
// above this floor sees the back end's own events.

// The kinds of window event. Coordinates are client pixels; keys are virtual-key codes.
enum class WindowEventKind : uint8_t {
    Close,          // the window was asked to close: its close box, the window manager, Alt+F4
    Quit,           // the program was asked to quit by other means
    Size,           // the client area has a new size: `x` by `y`
    FocusGained,    // the window took the keyboard focus
    FocusLost,      // the keyboard focus went elsewhere
    KeyDown,        // `key`, `repeat` (it was down already), `extended` (the right-hand Control and Alt...)
    KeyUp,          // `key`, `extended`
    Character,      // `unit`: a character typed, as a code point (Backspace 8, Tab 9, Enter 13, Escape 27)
    FullscreenKey,  // Alt+Enter
    MouseMove,      // `x`, `y`
    ButtonDown,     // `button` (1 left, 2 right, 3 middle, 4 and 5 the side buttons), `x`, `y`
    ButtonUp,       // the same
    Wheel,          // `delta`: above 0 turned away from the user, below 0 towards
    FingerDown,     // `finger` (the back end's id of the touch), `x`, `y`
    FingerMove,     // the same
    FingerUp,       // the same
    DevicesChanged, // a joystick or game controller was attached or detached
};

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::Quit;
    int32_t key = 0;
    bool repeat = false;
    bool extended = false;
    uint32_t unit = 0;
    int32_t button = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t delta = 0;
    int64_t finger = 0;
};

using WindowEventHandler = void (*)(const WindowEvent& event);

// The three frames a window can have.
enum class WindowFrame : uint8_t {
    Fixed,      // a caption and a close box, not sizeable
    Sizeable,   // a caption and a sizing frame
    Borderless, // nothing around the client area
};

// The window to create: its client area's screen position and size, and its frame. It is created
// hidden; `show` shows it.
struct WindowSpec {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    WindowFrame frame = WindowFrame::Fixed;
};

// The first display: its whole size, and the part that windows may use (without panels and docks).
struct DisplayArea {
    int32_t width = 0;
    int32_t height = 0;
    int32_t usableWidth = 0;
    int32_t usableHeight = 0;
};

// The cursor shapes `setCursor` takes; a window layer maps each to the nearest cursor it has.
enum WindowCursorShape : int32_t {
    WINDOW_CURSOR_HIDDEN = -1,
    WINDOW_CURSOR_ARROW = 0,
    WINDOW_CURSOR_NONE = 1, // no cursor too
    WINDOW_CURSOR_CROSS = 2,
    WINDOW_CURSOR_BEAM = 3,
    WINDOW_CURSOR_SIZE_NESW = 4, // diagonal sizing, north-east to south-west
    WINDOW_CURSOR_SIZE_NS = 5,
    WINDOW_CURSOR_SIZE_NWSE = 6, // diagonal sizing, north-west to south-east
    WINDOW_CURSOR_SIZE_WE = 7,
    WINDOW_CURSOR_UP_ARROW = 8,
    WINDOW_CURSOR_WAIT = 9,
    WINDOW_CURSOR_HAND = 10,
    WINDOW_CURSOR_NOT_ALLOWED = 11,
    WINDOW_CURSOR_ARROW_WAIT = 12,
    WINDOW_CURSOR_HELP = 13,
    WINDOW_CURSOR_MOVE = 14,
};
constexpr int32_t kWindowCursorShapes = WINDOW_CURSOR_MOVE + 1;

struct WindowLayer {
    const char* name;
    // The first display's size; false without a display.
    bool (*display)(DisplayArea* area);
    bool (*create)(const WindowSpec& spec);
    void (*destroy)();
    void (*show)();
    // UTF-8.
    void (*setCaption)(const char* text);
    // An image of 32-bit pixels 0xAARRGGBB, row by row; false when the window cannot take it.
    bool (*setIcon)(const uint32_t* pixels, int32_t width, int32_t height);
    // The client area's position on the screen and its size; false without a window.
    bool (*clientRect)(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
    // How far the frame reaches out of the client area on each side (0 where it cannot be told).
    void (*frameExtents)(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
    // Moves the window so that its client area's top-left corner is at that point of the screen.
    void (*moveClient)(int32_t x, int32_t y);
    // Gives the client area that size, its top-left corner staying where it is.
    void (*setClientSize)(int32_t width, int32_t height);
    // Full screen over the whole desktop at the desktop's own mode (no mode switch), or back to the
    // window, which takes the frame given.
    void (*setFullscreen)(bool on, WindowFrame windowedFrame);
    // Limits of the client size under interactive sizing; 0 or less for no limit.
    void (*setSizeLimits)(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
    // One of the shapes above, or -1 for none, shown over the client area.
    void (*setCursor)(int32_t shape);
    // Keeps the mouse's messages coming to the window while a button is held outside it.
    void (*captureMouse)(bool on);
    // Puts the pointer at that client point.
    void (*warpMouse)(int32_t x, int32_t y);
    void (*setMinimised)(bool minimised);
    // Shows the window and brings it in front of the others.
    void (*raise)();
    // Hands the waiting events to the handler; false once the window was asked to quit.
    bool (*pumpMessages)();
    // Asks the window to quit: the next pump answers false.
    void (*postQuit)();
    // The physical state of a virtual key now: bit 0x80 held, bit 0x01 toggled (Caps, Num and
    // Scroll Lock).
    uint8_t (*keyState)(int32_t vk);
    // Turns a lock key's toggle on or off for the game alone (never for the desktop).
    void (*setKeyToggled)(int32_t vk, bool on);
    // The system cursor's position on the screen.
    void (*cursorPosition)(int32_t* x, int32_t* y);
    // The clipboard's text as UTF-8 (empty when it holds none), whether it holds text, and its
    // text replaced (an empty text empties it).
    std::string (*clipboardText)();
    bool (*hasClipboardText)();
    void (*setClipboardText)(const char* text);
    // The pixels per inch across and down of the display the window is on (the first without a
    // window); false when the display does not tell.
    bool (*displayDpi)(float* x, float* y);
    // The back end's own handle of the window, for code outside the engine that a game hands it
    // to; null without a window.
    void* (*nativeWindow)();
    // How many displays the desktop has, and the rectangle of display `index` on it (right and
    // bottom exclusive); false for a display that is not there.
    int32_t (*displayCount)();
    bool (*displayBounds)(int32_t index, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
    // Puts the pointer at that point of the screen, wherever the window is.
    void (*warpMouseGlobal)(int32_t x, int32_t y);
};

extern const WindowLayer NullWindowLayer;

// The layer in force (the null window until another is installed). Installing null puts the
// null window back.
const WindowLayer* WindowLayer_Get();
void WindowLayer_Install(const WindowLayer* layer);

// The handler that the window's events go to (none: they are dropped).
void WindowLayer_SetEventHandler(WindowEventHandler handler);
WindowEventHandler WindowLayer_GetEventHandler();
// Hands one event to the handler; back ends call it for each event they translate.
void WindowLayer_Deliver(const WindowEvent& event);
