#pragma once

#include <cstdint>

// SDL's keys as the virtual-key codes the engine counts in. A key is known by its place on the
// keyboard (its scancode), except the letters, which follow the keyboard layout (their keycode), as
// virtual-key codes do. The keypad's keys are digits while Num Lock is on and the editing keys
// otherwise. Control, Alt and Shift give their common codes (0x11, 0x12, 0x10); `extended` marks
// the right-hand Control and Alt, and the other keys that the extended set holds (the editing and
// arrow keys off the keypad, the keypad's Enter and divide, Num Lock, Print Screen, the system keys).

struct SdlKey {
    int32_t vk = 0; // 0: no virtual key
    bool extended = false;
};

SdlKey SdlKeys_Translate(int32_t scancode, int32_t keycode, bool numLock);

// The side-specific code of a Shift, Control or Alt key (0xA0 to 0xA5), else 0.
int32_t SdlKeys_SideCode(int32_t scancode);

// Whether a key with that virtual-key code is held in SDL's keyboard state (`held`, indexed by
// scancode). The side-specific codes 0xA0 to 0xA5 are answered too.
bool SdlKeys_Held(int32_t vk, const uint8_t* held, int32_t count, bool numLock);
