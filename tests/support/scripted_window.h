#pragma once

#include <cstdint>

#include "platform/window/window_layer.h"

// A window layer whose physical key state, lock toggles and cursor a test sets; the rest behaves as
// the null window. Installed for the life of the object, and the input state is
// put back to its start before and after.
class ScriptedWindow {
public:
    ScriptedWindow();
    ~ScriptedWindow();
    ScriptedWindow(const ScriptedWindow&) = delete;
    ScriptedWindow& operator=(const ScriptedWindow&) = delete;

    static uint8_t keys[256]; // bit 0x80 held, 0x01 toggled
    static int32_t cursorX, cursorY;

private:
    WindowLayer m_layer;
};
