#pragma once

#include <cstdint>
#include <string>

#include "platform/window/window_layer.h"
#include "system/input/key_state.h"

// The main window of the game, over the window layer (src/platform/window), and everything the
// engine keeps about it in one record. Start-up creates the window after the header scan and
// shut-down destroys it; its procedure (window_procedure.h) turns the layer's events into input and
// into requests that the frame loop and the graphics device carry out later.

// A change of the window's size or mode waiting to be applied: the frame tick counts `countdown`
// down by one a tick and applies the change when it reaches 1, so that a change is applied on the
// tenth tick after the last request.
struct DisplayChange {
    int32_t countdown = 0; // 0: none
    int32_t pendingWidth = -1; // -1: none
    int32_t pendingHeight = -1;
    bool sizeChanged = false;
};

constexpr int32_t kDisplayChangeTicks = 10;
constexpr int64_t kNoFinger = -1;

// The native handles a script can be given: the window, the graphics context, the surface.
constexpr int32_t kNativeHandleSlots = 3;

struct WindowState {
    bool exists = false;
    WindowFrame windowedStyle = WindowFrame::Fixed; // the frame while windowed
    bool fullscreen = false;          // full screen is requested (only `Window_SetFullscreen` changes it)
    bool swapChainFullscreen = false; // the graphics device really is full screen (the device writes it)
    bool swapChainResizing = false;   // the device is resizing its buffers (the device writes it)
    int32_t clientWidth = 0;          // the client size: at creation, then as the window reports it
    int32_t clientHeight = 0;
    int32_t outerWidth = 0;           // with the frame
    int32_t outerHeight = 0;
    int32_t requestedWidth = 0;       // the game's window size (the header's, before fitting)
    int32_t requestedHeight = 0;
    int32_t savedWindowedWidth = -1;  // the windowed size to come back to from full screen
    int32_t savedWindowedHeight = -1;
    int32_t backBufferWidth = 0;      // the graphics device's back buffer (0 by 0 without a device)
    int32_t backBufferHeight = 0;
    bool keepAspect = false;          // the application surface keeps its aspect in the window
    int32_t screenWidth = 0;          // the display's size (0 by 0 without a display)
    int32_t screenHeight = 0;
    DisplayChange displayChange;
    int32_t minWidth = -1;            // client-size limits of interactive sizing; 0 or less: none
    int32_t maxWidth = -1;
    int32_t minHeight = -1;
    int32_t maxHeight = -1;
    uint32_t colour = 0xFFFFFFFFu;    // the clear colour 0xAABBGGRR, alpha always 0xFF
    char* caption = nullptr;          // UTF-8, owned; null reads as the empty text
    int32_t cursorValue = 0;          // the last value given to `Window_SetCursor`
    int32_t cursor = WINDOW_CURSOR_ARROW; // the WindowCursorShape over the client area
    bool hasFocus = true;
    int32_t captureCount = 0;         // buttons held since the mouse was captured
    bool ignoreNextSize = true;       // the first size that would request a change only clears this
    bool visible = true;
    bool showCursorOption = true;     // the game's option: the cursor may be shown at all
    bool altEnterOption = true;       // the game's option: Alt+Enter switches full screen
    int64_t touchFinger[kMouseDevices] = {kNoFinger, kNoFinger, kNoFinger, kNoFinger, kNoFinger,
                                          kNoFinger, kNoFinger, kNoFinger, kNoFinger, kNoFinger};
    void* handedOut[kNativeHandleSlots] = {}; // native handles scripts were given (native_handles.h)
};

WindowState& Window_State();
// A pass of the program starts: everything back to the start (the caption freed). The window
// itself is gone by then.
void WindowState_Reset();

// The client size that a header size becomes on a screen of `screenWidth` by `availableHeight`
// (the height that a window of its frame may take): a side that does not fit is cut to the screen,
// and with `keepAspect` the other side is scaled by the same ratio. A screen side of 0 or less
// fits everything.
struct ClientSize {
    int32_t width;
    int32_t height;
};
ClientSize Window_FitToScreen(int32_t width, int32_t height, int32_t screenWidth, int32_t availableHeight,
                              bool keepAspect);

// Creates the main window, hidden, with a client area of the header's size fitted to the display,
// the frame the header's info flags ask for, the game's caption, the program's icon and its first
// cursor. Prints "Failed to create mainwindow\n" and answers false when it cannot be created.
bool Window_Create(int32_t width, int32_t height);
// The clipboard's text as UTF-8 (empty when it holds none), whether it holds text, and its text
// replaced (an empty text empties it).
std::string Window_GetClipboardText();
bool Window_HasClipboardText();
void Window_SetClipboardText(const char* text);
// The pixels per inch across and down of the window's display; 96 each when it does not tell.
void Window_GetDisplayDpi(double* x, double* y);

// Destroys the main window (nothing when there is none).
void Window_Destroy();
bool Window_Exists();
// Shows the window (the graphics device does, once it can draw into it).
void Window_Show();
// What window_get_visible answers and what the mouse events need.
bool Window_IsVisible();
// Whether the keyboard focus is the main window's.
bool Window_HasFocus();
// Whether the main window is the active one; true while there is no window to be inactive.
bool Window_IsActive();
void Window_BringToFront();

// Null or empty gives the empty text.
void Window_SetCaption(const char* text);
// Never null.
const char* Window_GetCaption();

// The colour the window clears to: alpha forced to 0xFF; the getter answers the low 24 bits.
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();

// The cursor values a game passes to `Window_SetCursor`. Two values hide the cursor and two show
// the arrow; every value from CURSOR_NOT_ALLOWED_FIRST to CURSOR_NOT_ALLOWED_LAST shows the
// not-allowed shape; CURSOR_HELP names no shape the window shows.
enum CursorValue : int32_t {
    CURSOR_DEFAULT = 0,
    CURSOR_NONE = -1,
    CURSOR_ARROW = -2,
    CURSOR_CROSS = -3,
    CURSOR_BEAM = -4,
    CURSOR_BLANK = -5,
    CURSOR_SIZE_NESW = -6,
    CURSOR_SIZE_NS = -7,
    CURSOR_SIZE_NWSE = -8,
    CURSOR_SIZE_WE = -9,
    CURSOR_UP_ARROW = -10,
    CURSOR_HOURGLASS = -11,
    CURSOR_DRAG = -12,
    CURSOR_NOT_ALLOWED_LAST = -13,
    CURSOR_NOT_ALLOWED_FIRST = -18,
    CURSOR_APP_STARTING = -19,
    CURSOR_HELP = -20,
    CURSOR_HAND_POINT = -21,
    CURSOR_SIZE_ALL = -22,
};

// The value is always kept for `Window_GetCursor`; a value that names a shape changes the cursor
// shown, while the game's show-cursor option is on.
void Window_SetCursor(int32_t value);
int32_t Window_GetCursor();

// The options of the game that the window follows: whether the cursor may be shown, and whether
// Alt+Enter switches full screen. Set as the game's options are read.
void Window_SetOptions(bool showCursor, bool altEnter);

// A request for full screen or the window: applied by the frame tick ten ticks later.
void Window_SetFullscreen(bool on);
bool Window_GetFullscreen();
// Requests a client size (both above 0); applied as a display change unless the window has that
// size already or is full screen.
void Window_SetSize(int32_t width, int32_t height);
// Moves the client area's top-left corner to that screen point (not in full screen).
void Window_SetPosition(int32_t x, int32_t y);
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
// Centres the window on the display (not in full screen).
void Window_Center();
// What the graphics device does to the window as it applies a change: full screen over the desktop
// or back to the windowed frame (the device's full-screen flag follows), a client size kept at its
// top-left corner, and a window of that client size centred on the display.
void Window_ShowFullscreen(bool on);
void Window_ResizeClient(int32_t width, int32_t height);
void Window_CentreClient(int32_t width, int32_t height);
void Window_SetMinWidth(int32_t width);
void Window_SetMaxWidth(int32_t width);
void Window_SetMinHeight(int32_t height);
void Window_SetMaxHeight(int32_t height);

// The client size as the window reports it (the record's while the layer has no window).
int32_t Window_GetClientWidth();
int32_t Window_GetClientHeight();
// The client area's top-left corner on the screen (0 without a window).
int32_t Window_GetScreenX();
int32_t Window_GetScreenY();
int32_t Window_GetRequestedWidth();
int32_t Window_GetRequestedHeight();
// Puts the pointer at a client point, only while the window has the focus.
void Window_SetMousePosition(int32_t x, int32_t y);

// The graphics device's back buffer, which the device records here.
void Window_SetBackBufferSize(int32_t width, int32_t height);
void Window_GetBackBufferSize(int32_t* width, int32_t* height);

// Starts (or starts again) the wait of a display change.
void Window_RequestDisplayChange();
// A change applied at the next tick, whatever was waiting (display_reset).
void Window_RequestDisplayReset();
// One tick of the display change's countdown: what the tick does with it.
enum class DisplayChangeStep : uint8_t {
    None,   // no change is waiting
    Follow, // the change is waiting: the device follows the window meanwhile
    Apply,  // this tick applies the change
};
DisplayChangeStep Window_CountDisplayChange();

// Asks the main window to quit: the message pump then ends the run.
void PostQuitToMainWindow();
