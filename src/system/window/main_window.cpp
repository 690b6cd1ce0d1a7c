/*
 * Owns the record of the one main window and turns requests from the game into calls on the
 * platform's window layer. Window_Create fits the wanted size to the display, makes the window and
 * then sets its caption, icon and cursor; Window_Destroy undoes it. Many calls check the exists
 * flag, so without a window they change the record alone or do nothing. Size and full-screen
 * requests are not carried out here: they set a countdown that Window_CountDisplayChange steps,
 * and its answer tells the caller when to apply them.
 */
#include "system/window/main_window.h"

#include <cstring>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "script/package/game_header.h"
#include "system/window/native_handles.h"
#include "system/window/window_icon.h"

namespace {

WindowState g_window{};

// The pointer is not checked, so a window layer has to be available before anything here reaches
// for it.
const WindowLayer& Layer() { return *WindowLayer_Get(); }

// The caption of a window whose game names none.
constexpr const char* kDefaultCaption = "Made with Vantaro";
// What CursorShapeOf answers for a value that names no shape.
constexpr int32_t kNoShape = -2;

// The cursor shape a cursor value of the game picks, or kNoShape.
int32_t CursorShapeOf(int32_t value) {
    switch (value) {
    case CURSOR_DEFAULT:
    case CURSOR_ARROW: return WINDOW_CURSOR_ARROW;
    case CURSOR_NONE:
    case CURSOR_BLANK: return WINDOW_CURSOR_NONE;
    case CURSOR_CROSS: return WINDOW_CURSOR_CROSS;
    case CURSOR_BEAM: return WINDOW_CURSOR_BEAM;
    case CURSOR_SIZE_NESW: return WINDOW_CURSOR_SIZE_NESW;
    case CURSOR_SIZE_NS: return WINDOW_CURSOR_SIZE_NS;
    case CURSOR_SIZE_NWSE: return WINDOW_CURSOR_SIZE_NWSE;
    case CURSOR_SIZE_WE: return WINDOW_CURSOR_SIZE_WE;
    case CURSOR_UP_ARROW: return WINDOW_CURSOR_UP_ARROW;
    case CURSOR_HOURGLASS: return WINDOW_CURSOR_WAIT;
    case CURSOR_DRAG:
    case CURSOR_HAND_POINT: return WINDOW_CURSOR_HAND;
    case CURSOR_APP_STARTING: return WINDOW_CURSOR_ARROW_WAIT;
    case CURSOR_SIZE_ALL: return WINDOW_CURSOR_MOVE;
    default:
        // A whole range of values, both ends included, shares the not-allowed shape. Anything else
        // names no shape, and Window_SetCursor then keeps the one in use.
        return value >= CURSOR_NOT_ALLOWED_FIRST && value <= CURSOR_NOT_ALLOWED_LAST ? WINDOW_CURSOR_NOT_ALLOWED
                                                                                     : kNoShape;
    }
}

// What the window shows over its client area: the chosen shape while the option allows a cursor.
void ShowCursorShape() {
    // The option hides the cursor without touching the chosen shape, so switching the option back
    // on brings that shape back.
    const int32_t shape = g_window.showCursorOption ? g_window.cursor : WINDOW_CURSOR_NONE;
    Layer().setCursor(shape == WINDOW_CURSOR_NONE ? WINDOW_CURSOR_HIDDEN : shape);
}

void ApplySizeLimits() {
    // All four limits go to the layer together, whichever one changed. Without a window they are
    // just kept in the record.
    if (g_window.exists)
        Layer().setSizeLimits(g_window.minWidth, g_window.minHeight, g_window.maxWidth, g_window.maxHeight);
}

WindowFrame FrameOf(uint32_t infoFlags) {
    // Borderless wins when both flags are set.
    if ((infoFlags & INFO_BORDERLESS) != 0) return WindowFrame::Borderless;
    if ((infoFlags & INFO_RESIZABLE) != 0) return WindowFrame::Sizeable;
    return WindowFrame::Fixed;
}

// The client area as the window reports it: its corner on the screen and its size.
struct LiveClientRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

bool ReadClientRect(LiveClientRect* rect) {
    // False when there is no window or the layer cannot tell; callers then fall back on recorded
    // values or 0.
    return g_window.exists && Layer().clientRect(&rect->x, &rect->y, &rect->width, &rect->height);
}

// The window's size with its frame, from the size of the client area.
void MeasureOuterSize() {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Layer().frameExtents(&left, &top, &right, &bottom);
    // A client area 800 wide with 8 pixels of frame on each side makes 816.
    g_window.outerWidth = g_window.clientWidth + left + right;
    g_window.outerHeight = g_window.clientHeight + top + bottom;
}

} // namespace

WindowState& Window_State() { return g_window; }

// The caption is freed before the record is overwritten, or its pointer would be lost. This does
// not close the window: it clears the exists flag, after which Window_Destroy does nothing, so an
// open window has to be destroyed first.
void WindowState_Reset() {
    NativeHandles_Withdraw();
    MemoryManager_Free(g_window.caption);
    g_window = WindowState{};
}

ClientSize Window_FitToScreen(int32_t width, int32_t height, int32_t screenWidth, int32_t availableHeight,
                              bool keepAspect) {
    // A limit of 0 or less is skipped. Keeping the aspect, 2000 by 1000 on a screen 1000 wide
    // becomes 1000 by 500; an available height of 250 then makes it 500 by 250. Without the aspect
    // the result is 1000 by 250.
    if (screenWidth > 0 && width > screenWidth) {
        if (keepAspect)
            height = static_cast<int32_t>(static_cast<float>(screenWidth) / static_cast<float>(width) *
                                          static_cast<float>(height));
        width = screenWidth;
    }
    // Tests the height left by the width step, so the second fit can shrink the size further but
    // never enlarge it.
    if (availableHeight > 0 && height > availableHeight) {
        if (keepAspect)
            width = static_cast<int32_t>(static_cast<float>(availableHeight) / static_cast<float>(height) *
                                         static_cast<float>(width));
        height = availableHeight;
    }
    return {width, height};
}

// The display's usable area stands in for the screen less the caption and frame of the window.
bool Window_Create(int32_t width, int32_t height) {
    // A former window goes first, as the record describes just one.
    Window_Destroy();
    const uint32_t flags = g_GameHeader.infoFlags;
    const bool startFullscreen = (flags & INFO_FULL_SCREEN) != 0;
    // Kept even when starting in full screen, because Window_ShowFullscreen passes this style to
    // the layer.
    g_window.windowedStyle = FrameOf(flags);
    const WindowFrame frame = startFullscreen ? WindowFrame::Borderless : g_window.windowedStyle;

    DisplayArea display;
    int32_t availableHeight = 0;
    // If the display cannot be read, the available height stays 0 and the height is not limited.
    if (Layer().display(&display)) {
        g_window.screenWidth = display.width;
        g_window.screenHeight = display.height;
        // A borderless window may cover the whole display, while a framed one gets the usable
        // height.
        availableHeight = frame == WindowFrame::Borderless ? display.height : display.usableHeight;
    }
    const ClientSize fitted =
        Window_FitToScreen(width, height, g_window.screenWidth, availableHeight, (flags & INFO_KEEP_ASPECT) != 0);
    // The outer size starts equal to the client size; the frame is added by MeasureOuterSize once
    // the window exists.
    g_window.clientWidth = g_window.outerWidth = fitted.width;
    g_window.clientHeight = g_window.outerHeight = fitted.height;
    // The requested size stays as asked, before any fitting.
    g_window.requestedWidth = width;
    g_window.requestedHeight = height;
    if (startFullscreen) {
        g_window.savedWindowedWidth = width;
        g_window.savedWindowedHeight = height;
        g_window.fullscreen = true;
    }

    DebugConsole->Output("AdjustWindowRectEx\n");
    WindowSpec spec;
    spec.width = fitted.width;
    spec.height = fitted.height;
    spec.x = (g_window.screenWidth - fitted.width) / 2;
    spec.y = (g_window.screenHeight - fitted.height) / 2;
    spec.frame = frame;
    DebugConsole->Output("RegisterClassEx\n");
    DebugConsole->Output("CreateWindowEx\n");
    // On failure the exists flag stays false, so the calls that check it keep away from the layer.
    if (!Layer().create(spec)) {
        ErrorConsole->Output("Failed to create mainwindow\n");
        return false;
    }
    // Set before the steps below, since Window_SetCaption passes the text to the layer only while
    // the window exists.
    g_window.exists = true;
    MeasureOuterSize();
    const std::string& name = g_GameHeader.displayName;
    Window_SetCaption(name.empty() ? kDefaultCaption : name.c_str());
    // A missing icon is reported but does not fail the creation.
    if (!Layer().setIcon(WindowIcon_Pixels(), kWindowIconSize, kWindowIconSize))
        ErrorConsole->Output("Unable to load icon\n");
    // The arrow needs both the game's flag and the option; otherwise the window starts with no
    // cursor.
    const bool arrow = (flags & INFO_SHOW_CURSOR) != 0 && g_window.showCursorOption;
    g_window.cursor = arrow ? WINDOW_CURSOR_ARROW : WINDOW_CURSOR_NONE;
    g_window.cursorValue = arrow ? CURSOR_DEFAULT : CURSOR_NONE;
    ShowCursorShape();
    return true;
}

void Window_Destroy() {
    if (!g_window.exists) return;
    // The handles are withdrawn while the window still exists, so they are not offered after it is
    // gone.
    NativeHandles_Withdraw();
    Layer().destroy();
    g_window.exists = false;
    g_window.captureCount = 0;
}

bool Window_Exists() { return g_window.exists; }

std::string Window_GetClipboardText() { return Layer().clipboardText(); }
bool Window_HasClipboardText() { return Layer().hasClipboardText(); }
void Window_SetClipboardText(const char* text) { Layer().setClipboardText(text != nullptr ? text : ""); }

void Window_GetDisplayDpi(double* x, double* y) {
    float across = 0.0f, down = 0.0f;
    // Each axis falls back to 96 by itself when the layer gives no answer or a value that is not
    // positive.
    const bool told = Layer().displayDpi(&across, &down);
    *x = told && across > 0.0f ? across : 96.0;
    *y = told && down > 0.0f ? down : 96.0;
}

void Window_Show() {
    if (g_window.exists) Layer().show();
}

bool Window_IsVisible() { return g_window.visible; }
bool Window_HasFocus() { return g_window.exists && g_window.hasFocus; }
// With no window the program counts as active, whereas Window_HasFocus answers false.
bool Window_IsActive() { return !g_window.exists || g_window.hasFocus; }

void Window_BringToFront() {
    if (g_window.exists) Layer().raise();
}

void Window_SetCaption(const char* text) {
    // The copy is made before the old caption is freed, so the text may be the current caption
    // itself, as in Window_SetCaption(Window_GetCaption()). Null and empty texts are both stored
    // as null and read back as an empty string.
    char* copy = text != nullptr && text[0] != '\0' ? String_Duplicate(text) : nullptr;
    MemoryManager_Free(g_window.caption);
    g_window.caption = copy;
    if (g_window.exists) Layer().setCaption(Window_GetCaption());
}

const char* Window_GetCaption() { return g_window.caption != nullptr ? g_window.caption : ""; }

// The top byte is forced to full and hidden again by the getter: 0x112233 is stored as 0xFF112233
// and read back as 0x112233.
void Window_SetColour(uint32_t colour) { g_window.colour = colour | 0xFF000000u; }
uint32_t Window_GetColour() { return g_window.colour & 0xFFFFFFu; }

void Window_SetCursor(int32_t value) {
    // Recorded before the checks, so Window_GetCursor returns the value even when the shape shown
    // does not change.
    g_window.cursorValue = value;
    const int32_t shape = CursorShapeOf(value);
    if (shape == kNoShape || !g_window.showCursorOption) return;
    g_window.cursor = shape;
    ShowCursorShape();
}

int32_t Window_GetCursor() { return g_window.cursorValue; }

void Window_SetOptions(bool showCursor, bool altEnter) {
    const bool cursorChanged = showCursor != g_window.showCursorOption;
    g_window.showCursorOption = showCursor;
    g_window.altEnterOption = altEnter;
    if (cursorChanged && g_window.exists) ShowCursorShape();
}

void Window_SetFullscreen(bool on) {
    if (on == g_window.fullscreen) return;
    // The back buffer's size is saved before the flag flips, as the windowed size to remember.
    // Setting the state it already has returns earlier and leaves the saved size alone.
    if (on) Window_GetBackBufferSize(&g_window.savedWindowedWidth, &g_window.savedWindowedHeight);
    g_window.fullscreen = on;
    Window_RequestDisplayChange();
}

bool Window_GetFullscreen() { return g_window.fullscreen; }

// A request while a change is about to be applied (a countdown of 1) keeps that tick.
void Window_SetSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    DisplayChange& change = g_window.displayChange;
    // The pending size is recorded even when the client area already has it or the window is in
    // full screen; just the countdown is skipped then.
    change.pendingWidth = width;
    change.pendingHeight = height;
    if (Window_GetClientWidth() == width && Window_GetClientHeight() == height) return;
    if (g_window.fullscreen) return;
    // Each new request restarts the wait, so a quick run of calls leads to one change with the
    // last size. A countdown longer than the usual wait is left as it is.
    if (change.countdown <= kDisplayChangeTicks && change.countdown != 1) change.countdown = kDisplayChangeTicks;
}

void Window_SetPosition(int32_t x, int32_t y) {
    if (g_window.fullscreen || !g_window.exists) return;
    Layer().moveClient(x, y);
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    // The move happens at once, while the size waits for the countdown. The flag below is set even
    // if both calls were refused.
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    g_window.displayChange.sizeChanged = true;
}

// The whole window, frame and all, in the middle of the display.
void Window_Center() {
    if (g_window.fullscreen || !g_window.exists) return;
    Window_CentreClient(Window_GetClientWidth(), Window_GetClientHeight());
}

void Window_CentreClient(int32_t width, int32_t height) {
    if (!g_window.exists) return;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Layer().frameExtents(&left, &top, &right, &bottom);
    const int32_t outerWidth = width + left + right;
    const int32_t outerHeight = height + top + bottom;
    // The layer places the client area's corner, so the frame's left and top are added back. On a
    // display 1920 wide, a client width of 800 with 8 pixels of frame each side gives (1920 - 816)
    // / 2 + 8 = 560.
    Layer().moveClient((g_window.screenWidth - outerWidth) / 2 + left, (g_window.screenHeight - outerHeight) / 2 + top);
}

void Window_ShowFullscreen(bool on) {
    // Recorded even without a window.
    g_window.swapChainFullscreen = on;
    if (g_window.exists) Layer().setFullscreen(on, g_window.windowedStyle);
}

void Window_ResizeClient(int32_t width, int32_t height) {
    // Acts immediately, without the countdown that Window_SetSize uses, and ignores sizes that are
    // not positive.
    if (!g_window.exists || width <= 0 || height <= 0) return;
    Layer().setClientSize(width, height);
    g_window.clientWidth = width;
    g_window.clientHeight = height;
}

void Window_SetMinWidth(int32_t width) {
    g_window.minWidth = width;
    ApplySizeLimits();
}
void Window_SetMaxWidth(int32_t width) {
    g_window.maxWidth = width;
    ApplySizeLimits();
}
void Window_SetMinHeight(int32_t height) {
    g_window.minHeight = height;
    ApplySizeLimits();
}
void Window_SetMaxHeight(int32_t height) {
    g_window.maxHeight = height;
    ApplySizeLimits();
}

int32_t Window_GetClientWidth() {
    LiveClientRect rect;
    // The live size comes first, since the recorded one may lag behind the window.
    return ReadClientRect(&rect) ? rect.width : g_window.clientWidth;
}

int32_t Window_GetClientHeight() {
    LiveClientRect rect;
    return ReadClientRect(&rect) ? rect.height : g_window.clientHeight;
}

int32_t Window_GetScreenX() {
    LiveClientRect rect;
    return ReadClientRect(&rect) ? rect.x : 0;
}

int32_t Window_GetScreenY() {
    LiveClientRect rect;
    return ReadClientRect(&rect) ? rect.y : 0;
}

int32_t Window_GetRequestedWidth() { return g_window.requestedWidth; }
int32_t Window_GetRequestedHeight() { return g_window.requestedHeight; }

void Window_SetMousePosition(int32_t x, int32_t y) {
    // Without the focus the request is dropped, not kept for later.
    if (g_window.exists && g_window.hasFocus) Layer().warpMouse(x, y);
}

void Window_SetBackBufferSize(int32_t width, int32_t height) {
    g_window.backBufferWidth = width;
    g_window.backBufferHeight = height;
}

void Window_GetBackBufferSize(int32_t* width, int32_t* height) {
    *width = g_window.backBufferWidth;
    *height = g_window.backBufferHeight;
}

void Window_RequestDisplayChange() { g_window.displayChange.countdown = kDisplayChangeTicks; }
// A countdown of 1 makes the very next count answer Apply.
void Window_RequestDisplayReset() { g_window.displayChange.countdown = 1; }

DisplayChangeStep Window_CountDisplayChange() {
    int32_t& countdown = g_window.displayChange.countdown;
    // Called repeatedly from a countdown of 3, this answers Follow, Follow, Apply and then None
    // until a new request.
    if (countdown > 1) {
        --countdown;
        return DisplayChangeStep::Follow;
    }
    if (countdown == 1) {
        countdown = 0;
        return DisplayChangeStep::Apply;
    }
    return DisplayChangeStep::None;
}

void PostQuitToMainWindow() { Layer().postQuit(); }
