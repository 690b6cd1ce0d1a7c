#include "platform/window/window_layer.h"

#include <atomic>

namespace {

std::atomic<bool> g_nullQuit{false};

bool NullCreate(int32_t, int32_t, uint32_t, const char*) {
    g_nullQuit = false;
    return true;
}
void NullDestroy() { g_nullQuit = false; }
void NullSetClearColour(uint32_t) {}
bool NullPump() { return !g_nullQuit.exchange(false); }
void NullPostQuit() { g_nullQuit = true; }
uint8_t NullKeyState(int32_t) { return 0; }
void NullSetKeyToggled(int32_t, bool) {}
void NullCursorPosition(int32_t* x, int32_t* y) { *x = *y = 0; }
bool NullIsVisible() { return true; }

const WindowLayer* g_layer = &NullWindowLayer;

} // namespace

const WindowLayer NullWindowLayer = {"null",         NullCreate,        NullDestroy,        NullSetClearColour,
                                     NullPump,       NullPostQuit,      NullKeyState,       NullSetKeyToggled,
                                     NullCursorPosition, NullIsVisible};

const WindowLayer* WindowLayer_Get() { return g_layer; }

void WindowLayer_Install(const WindowLayer* layer) { g_layer = layer != nullptr ? layer : &NullWindowLayer; }
