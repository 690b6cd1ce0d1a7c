/*
 * Installs a copy of the null window layer whose key, toggle and cursor entries answer from static
 * state. The entries are lambdas without captures, so they cannot reach an object; instances share
 * the state, and the constructor clears it.
 */
#include "scripted_window.h"

#include <cstring>

#include "system/input/input_state.h"

uint8_t ScriptedWindow::keys[256];
int32_t ScriptedWindow::cursorX = 0;
int32_t ScriptedWindow::cursorY = 0;

ScriptedWindow::ScriptedWindow() : m_layer(NullWindowLayer) {
    std::memset(keys, 0, sizeof keys);
    cursorX = cursorY = 0;
    m_layer.name = "scripted";
    m_layer.keyState = [](int32_t vk) -> uint8_t { return vk >= 0 && vk < 256 ? keys[vk] : 0; };
    m_layer.setKeyToggled = [](int32_t vk, bool on) {
        // Only the toggle bit changes: a held key at 0x80 becomes 0x81 when switched on and 0x80
        // again when off.
        if (vk >= 0 && vk < 256) keys[vk] = static_cast<uint8_t>(on ? keys[vk] | 0x01 : keys[vk] & ~0x01);
    };
    m_layer.cursorPosition = [](int32_t* x, int32_t* y) {
        *x = cursorX;
        *y = cursorY;
    };
    WindowLayer_Install(&m_layer);
    Input_Reset();
}

ScriptedWindow::~ScriptedWindow() {
    Input_Reset();
    // The layer was handed over by address, so it is taken out before m_layer is destroyed.
    WindowLayer_Install(nullptr);
}
