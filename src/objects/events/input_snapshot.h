#pragma once

#include <cstdint>

// The frame's keyboard and mouse as the input update publishes them: the published half of the
// key state (the system floor's input, src/system/input/key_state.h, keeps the pending half and
// writes this one) and whether the main window is shown. It stands here, below the system floor,
// because the event passes read it; the built-ins that clear or simulate keys and buttons change
// it in place, so a pass reads what the frame's scripts left. The room position of the mouse
// goes through the current views at the moment a pass asks, so it stays an operation
// (`InputOperations`, objects_hooks.h).

constexpr int32_t kKeyCount = 256;
constexpr int32_t kMouseDevices = 10;
constexpr int32_t kMouseButtons = 5;
constexpr int32_t kMouseButtonSlots = kMouseDevices * kMouseButtons;
constexpr int32_t kKeyboardTextUnits = 1025; // 1024 units and the terminating 0
constexpr int32_t kKeyboardTextMost = 1024;

// The any-key bytes: the keyboard pass adds them to its own tests. Only recordings set them.
constexpr int32_t ANY_KEY_PRESSED = 0;
constexpr int32_t ANY_KEY_RELEASED = 1;
constexpr int32_t ANY_KEY_DOWN = 2;

// The published half, in the field order that the legacy frame file dumps (`deviceX`, `deviceY`
// and what follows them are not dumped).
struct PublishedKeyState {
    int32_t lastChar;
    uint32_t text[kKeyboardTextUnits];
    int32_t lastKey;
    int32_t currentKey;
    uint8_t keyDown[kKeyCount];
    uint8_t keyReleased[kKeyCount];
    uint8_t keyPressed[kKeyCount];
    int32_t lastButton[kMouseDevices];
    int32_t button[kMouseDevices];
    uint8_t buttonDown[kMouseButtonSlots]; // device x 5 + button - 1
    uint8_t buttonReleased[kMouseButtonSlots];
    uint8_t buttonPressed[kMouseButtonSlots];
    uint8_t wheelUp[kMouseDevices];
    uint8_t wheelDown[kMouseDevices];
    int32_t cursorScreen[2];
    int32_t mouseX;
    int32_t mouseY;
    int32_t deviceX[kMouseDevices];
    int32_t deviceY[kMouseDevices];
    uint8_t anyKeyFlags[3];
    int32_t keyMap[kKeyCount];
    bool seedPending;
};

struct InputSnapshot {
    PublishedKeyState keys;
    // Whether the main window is shown: the mouse pass runs only then. The input update copies it
    // from the window each frame.
    bool windowVisible;
};

InputSnapshot& InputSnapshot_Get();
// Every key, button, wheel and position cleared, the window shown (the system floor's reset of its
// key state calls it).
void InputSnapshot_Reset();
