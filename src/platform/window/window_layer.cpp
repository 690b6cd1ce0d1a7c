/*
 * Holds the window layer in force and the event handler, and supplies the null layer that stands
 * in until a back end is installed. Callers fetch the table and call through it; events come back
 * the other way, from a back end through WindowLayer_Deliver to the handler. The null layer keeps
 * no state but a quit flag, so that a posted quit still ends a loop that pumps.
 */
#include "platform/window/window_layer.h"

#include <atomic>

namespace {

std::atomic<bool> g_nullQuit{false};

bool NullDisplay(DisplayArea*) { return false; }
bool NullCreate(const WindowSpec&) {
    // Like the SDL back end, starts without a quit left over from an earlier window.
    g_nullQuit = false;
    return true;
}
void NullDestroy() { g_nullQuit = false; }
void NullShow() {}
void NullSetCaption(const char*) {}
bool NullSetIcon(const uint32_t*, int32_t, int32_t) { return true; }
bool NullClientRect(int32_t*, int32_t*, int32_t*, int32_t*) { return false; }
// Writes its results, as does the cursor position below, because these operations have no way to
// report failure.
void NullFrameExtents(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    *left = *top = *right = *bottom = 0;
}
void NullMoveClient(int32_t, int32_t) {}
void NullSetClientSize(int32_t, int32_t) {}
void NullSetFullscreen(bool, WindowFrame) {}
void NullSetSizeLimits(int32_t, int32_t, int32_t, int32_t) {}
void NullSetCursor(int32_t) {}
void NullCaptureMouse(bool) {}
void NullWarpMouse(int32_t, int32_t) {}
void NullSetMinimised(bool) {}
void NullRaise() {}
// Reads and clears the flag in one step, so a posted quit gives false once.
bool NullPump() { return !g_nullQuit.exchange(false); }
void NullPostQuit() { g_nullQuit = true; }
uint8_t NullKeyState(int32_t) { return 0; }
void NullSetKeyToggled(int32_t, bool) {}
void NullCursorPosition(int32_t* x, int32_t* y) { *x = *y = 0; }
std::string NullClipboardText() { return std::string(); }
bool NullHasClipboardText() { return false; }
void NullSetClipboardText(const char*) {}
bool NullDisplayDpi(float*, float*) { return false; }
void* NullNativeWindow() { return nullptr; }
int32_t NullDisplayCount() { return 0; }
bool NullDisplayBounds(int32_t, int32_t*, int32_t*, int32_t*, int32_t*) { return false; }
void NullWarpMouseGlobal(int32_t, int32_t) {}

// Never null, so callers need no test. The table is defined further down, but its address is a
// constant, so this holds before any code runs.
const WindowLayer* g_layer = &NullWindowLayer;
WindowEventHandler g_handler = nullptr;

} // namespace

const WindowLayer NullWindowLayer = {
    .name = "null",
    .display = NullDisplay,
    .create = NullCreate,
    .destroy = NullDestroy,
    .show = NullShow,
    .setCaption = NullSetCaption,
    .setIcon = NullSetIcon,
    .clientRect = NullClientRect,
    .frameExtents = NullFrameExtents,
    .moveClient = NullMoveClient,
    .setClientSize = NullSetClientSize,
    .setFullscreen = NullSetFullscreen,
    .setSizeLimits = NullSetSizeLimits,
    .setCursor = NullSetCursor,
    .captureMouse = NullCaptureMouse,
    .warpMouse = NullWarpMouse,
    .setMinimised = NullSetMinimised,
    .raise = NullRaise,
    .pumpMessages = NullPump,
    .postQuit = NullPostQuit,
    .keyState = NullKeyState,
    .setKeyToggled = NullSetKeyToggled,
    .cursorPosition = NullCursorPosition,
    .clipboardText = NullClipboardText,
    .hasClipboardText = NullHasClipboardText,
    .setClipboardText = NullSetClipboardText,
    .displayDpi = NullDisplayDpi,
    .nativeWindow = NullNativeWindow,
    .displayCount = NullDisplayCount,
    .displayBounds = NullDisplayBounds,
    .warpMouseGlobal = NullWarpMouseGlobal,
};

const WindowLayer* WindowLayer_Get() { return g_layer; }

// Keeps the pointer, not a copy, so the table must outlive its use. A window that the former layer
// made is not destroyed here.
void WindowLayer_Install(const WindowLayer* layer) { g_layer = layer != nullptr ? layer : &NullWindowLayer; }

void WindowLayer_SetEventHandler(WindowEventHandler handler) { g_handler = handler; }
WindowEventHandler WindowLayer_GetEventHandler() { return g_handler; }

void WindowLayer_Deliver(const WindowEvent& event) {
    // Calls the handler directly and queues nothing, so it has finished with the event on return.
    if (g_handler != nullptr) g_handler(event);
}
