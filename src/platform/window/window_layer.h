#pragma once

#include <cstdint>

// The main window as the engine needs it, as a table of operations that a back end fills. Until
// the window back end exists the null window is installed: it creates nothing, has no messages,
// no key held, the cursor at 0, 0, and reports success and itself visible. Head-less runs and tests use it too.
struct WindowLayer {
    const char* name;
    // Creates the main window with the client size and the header's info flags.
    bool (*create)(int32_t width, int32_t height, uint32_t infoFlags, const char* caption);
    void (*destroy)();
    // The colour the window clears to, 0xAABBGGRR.
    void (*setClearColour)(uint32_t colour);
    // Handles the waiting messages; false once the window was asked to quit.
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
    // Whether the main window is shown.
    bool (*isVisible)();
};

extern const WindowLayer NullWindowLayer;

// The layer in force (the null window until another is installed). Installing null puts the
// null window back.
const WindowLayer* WindowLayer_Get();
void WindowLayer_Install(const WindowLayer* layer);
