#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "system/input/key_state.h"

// The keyboard and mouse subsystem's one record: the key-state block and the pointers, the
// virtual keys, the input recorder and the legacy frame file. `Input_Reset` puts it back as a pass
// of the program starts it (closing the frame file); the recorder's buffers belong to the buffer
// table and go with the package (`InputRecorder_PackageGone`).

// One virtual key: a rectangle in GUI space that acts as a key (or a mouse button of device 0)
// while a pointer is held in it.
struct VirtualKey {
    uint16_t flags; // bit 0 in use, bit 1 visible
    int16_t index;  // its own index; the script handle is index + 1
    int32_t left, top, right, bottom; // right and bottom exclusive
    int32_t width, height;
    int32_t reserved[2];
    int32_t keyCode;     // 1-255; 0 drives `mouseButton` instead
    int32_t mouseButton; // 1-5 of device 0
};

constexpr uint16_t VIRTUAL_KEY_IN_USE = 0x1;
constexpr uint16_t VIRTUAL_KEY_VISIBLE = 0x2;
constexpr int32_t kVirtualKeyEntries = 128;

struct VirtualKeyTable {
    VirtualKey* entries = nullptr; // made by IO_Init, freed by IO_Shutdown
    int32_t count = 0;
    uint32_t heldMask = 0; // entries 0-31 held at the last update
};

// What the input recorder keeps between its built-ins (see input_recorder.h).
struct InputRecorder {
    std::string name;
    int32_t reserved = 0;
    int32_t recordBuffer = -1;
    int32_t playBuffer = -1;
    int32_t frameCount = 0;
    int32_t frameCountOffset = 0;
    int32_t dataSize = 0;
    int32_t flags = 0;
    bool playing = false;
    bool recording = false;
};

// The "-record" / "-playback" file, open from IO_Init to IO_Shutdown.
struct LegacyFrameFile {
    std::FILE* file = nullptr;
    bool recording = false;
    bool playing = false;
};

struct InputState {
    KeyStateBlock keys;
    PointerBlock currentPointers;
    PointerBlock previousPointers;
    char keyboardStringUtf8[kKeyboardTextMost * 4 + 1];
    VirtualKeyTable virtualKeys;
    InputRecorder recorder;
    LegacyFrameFile legacy;
    bool doubleClickEnabled = false; // stored for device_mouse_dbclick_enable; nothing reads it here
};

InputState& Input();
// Closes the frame file, frees the virtual-key table and puts everything back to the start state.
void Input_Reset();
