/*
 * Wraps the window layer with a flag for whether the main window exists and a remembered clear
 * colour. The colour can be set before the window is created; Window_Create then applies it.
 */
#include "system/main_window.h"

#include "foundation/console.h"
#include "script/package/game_header.h"
#include "platform/window/window_layer.h"
#include "system/main_window_caption.h"

namespace {

bool g_exists = false;
uint32_t g_colour = 0xFFFFFFFFu;

} // namespace

bool Window_Create(int32_t width, int32_t height) {
    if (!WindowLayer_Get()->create(width, height, g_GameHeader.infoFlags, MainWindowCaption())) {
        OutputConsole->Output("Failed to create mainwindow\n");
        return false;
    }
    g_exists = true;
    WindowLayer_Get()->setClearColour(g_colour);
    return true;
}

void Window_Destroy() {
    if (!g_exists) return;
    WindowLayer_Get()->destroy();
    g_exists = false;
}

bool Window_Exists() { return g_exists; }

bool Window_IsVisible() { return WindowLayer_Get()->isVisible(); }

void Window_SetColour(uint32_t colour) {
    // Forces the colour opaque: 0x00102030 is kept as 0xFF102030, and Window_GetColour returns
    // that value.
    g_colour = colour | 0xFF000000u;
    if (g_exists) WindowLayer_Get()->setClearColour(g_colour);
}

uint32_t Window_GetColour() { return g_colour; }

void PostQuitToMainWindow() { WindowLayer_Get()->postQuit(); }
