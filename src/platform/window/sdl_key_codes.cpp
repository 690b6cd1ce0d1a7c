/*
 * Translates SDL keys into virtual-key codes and answers whether a given code is held. Translation
 * tries the letters first, then the digit and function-key ranges, then the keypad table and last
 * the general table, and the first match wins. The held test goes the other way: it runs each
 * pressed scancode through the same translation and compares the result, so both answers follow
 * one set of rules.
 */
#include "platform/window/sdl_key_codes.h"

#include <SDL.h>

namespace {

// Two keys may share a code and differ only in the flag: Return and the keypad's Enter both give
// 0x0D, the latter extended.
struct ScancodeRow {
    SDL_Scancode scancode;
    int32_t vk;
    bool extended;
};

// Every key but the letters, the digits and the keypad's digits, which follow by rule below.
constexpr ScancodeRow kScancodes[] = {
    {SDL_SCANCODE_RETURN, 0x0D, false},      {SDL_SCANCODE_ESCAPE, 0x1B, false},
    {SDL_SCANCODE_BACKSPACE, 0x08, false},   {SDL_SCANCODE_TAB, 0x09, false},
    {SDL_SCANCODE_SPACE, 0x20, false},       {SDL_SCANCODE_MINUS, 0xBD, false},
    {SDL_SCANCODE_EQUALS, 0xBB, false},      {SDL_SCANCODE_LEFTBRACKET, 0xDB, false},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, false}, {SDL_SCANCODE_BACKSLASH, 0xDC, false},
    {SDL_SCANCODE_NONUSHASH, 0xDC, false},   {SDL_SCANCODE_SEMICOLON, 0xBA, false},
    {SDL_SCANCODE_APOSTROPHE, 0xDE, false},  {SDL_SCANCODE_GRAVE, 0xC0, false},
    {SDL_SCANCODE_COMMA, 0xBC, false},       {SDL_SCANCODE_PERIOD, 0xBE, false},
    {SDL_SCANCODE_SLASH, 0xBF, false},       {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, false},
    {SDL_SCANCODE_CAPSLOCK, 0x14, false},    {SDL_SCANCODE_PRINTSCREEN, 0x2C, true},
    {SDL_SCANCODE_SCROLLLOCK, 0x91, false},  {SDL_SCANCODE_PAUSE, 0x13, false},
    {SDL_SCANCODE_INSERT, 0x2D, true},       {SDL_SCANCODE_HOME, 0x24, true},
    {SDL_SCANCODE_PAGEUP, 0x21, true},       {SDL_SCANCODE_DELETE, 0x2E, true},
    {SDL_SCANCODE_END, 0x23, true},          {SDL_SCANCODE_PAGEDOWN, 0x22, true},
    {SDL_SCANCODE_RIGHT, 0x27, true},        {SDL_SCANCODE_LEFT, 0x25, true},
    {SDL_SCANCODE_DOWN, 0x28, true},         {SDL_SCANCODE_UP, 0x26, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, true}, {SDL_SCANCODE_KP_DIVIDE, 0x6F, true},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, false}, {SDL_SCANCODE_KP_MINUS, 0x6D, false},
    {SDL_SCANCODE_KP_PLUS, 0x6B, false},     {SDL_SCANCODE_KP_ENTER, 0x0D, true},
    {SDL_SCANCODE_APPLICATION, 0x5D, true},  {SDL_SCANCODE_LCTRL, 0x11, false},
    {SDL_SCANCODE_LSHIFT, 0x10, false},      {SDL_SCANCODE_LALT, 0x12, false},
    {SDL_SCANCODE_LGUI, 0x5B, true},         {SDL_SCANCODE_RCTRL, 0x11, true},
    {SDL_SCANCODE_RSHIFT, 0x10, false},      {SDL_SCANCODE_RALT, 0x12, true},
    {SDL_SCANCODE_RGUI, 0x5C, true},         {SDL_SCANCODE_HELP, 0x2F, false},
    {SDL_SCANCODE_MUTE, 0xAD, false},        {SDL_SCANCODE_VOLUMEDOWN, 0xAE, false},
    {SDL_SCANCODE_VOLUMEUP, 0xAF, false},    {SDL_SCANCODE_AUDIONEXT, 0xB0, false},
    {SDL_SCANCODE_AUDIOPREV, 0xB1, false},   {SDL_SCANCODE_AUDIOSTOP, 0xB2, false},
    {SDL_SCANCODE_AUDIOPLAY, 0xB3, false},   {SDL_SCANCODE_KP_EQUALS, 0xBB, false},
};

// The keypad's digit keys and its point: the digit codes with Num Lock on, the editing keys with
// it off.
struct KeypadRow {
    SDL_Scancode scancode;
    int32_t withNumLock;
    int32_t withoutNumLock;
};
constexpr KeypadRow kKeypad[] = {
    {SDL_SCANCODE_KP_0, 0x60, 0x2D}, {SDL_SCANCODE_KP_1, 0x61, 0x23}, {SDL_SCANCODE_KP_2, 0x62, 0x28},
    {SDL_SCANCODE_KP_3, 0x63, 0x22}, {SDL_SCANCODE_KP_4, 0x64, 0x25}, {SDL_SCANCODE_KP_5, 0x65, 0x0C},
    {SDL_SCANCODE_KP_6, 0x66, 0x27}, {SDL_SCANCODE_KP_7, 0x67, 0x24}, {SDL_SCANCODE_KP_8, 0x68, 0x26},
    {SDL_SCANCODE_KP_9, 0x69, 0x21}, {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x2E},
};

} // namespace

SdlKey SdlKeys_Translate(int32_t scancode, int32_t keycode, bool numLock) {
    // The layout's letter goes before the position: on a French keyboard the key at the place of Q
    // types an A, and gives 0x41.
    if (keycode >= SDLK_a && keycode <= SDLK_z) return {0x41 + (keycode - SDLK_a), false};
    // Reached when the layout gives no Latin letter, as a Cyrillic one does; the key's place then
    // decides.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return {0x41 + (scancode - SDL_SCANCODE_A), false};
    // SDL numbers the digit row 1 to 9 and then 0, while the codes begin with 0 at 0x30, hence the
    // separate line for 0.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return {0x31 + (scancode - SDL_SCANCODE_1), false};
    if (scancode == SDL_SCANCODE_0) return {0x30, false};
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return {0x70 + (scancode - SDL_SCANCODE_F1), false};
    // SDL's scancodes for F13 to F24 do not follow F12, though the codes do: 0x70 + 12 is 0x7C.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return {0x7C + (scancode - SDL_SCANCODE_F13), false};
    // Keypad 7 gives 0x67 with Num Lock and 0x24 without. The flag stays false in both cases,
    // which tells it from the Home key, 0x24 with the flag set.
    for (const KeypadRow& row : kKeypad)
        if (row.scancode == scancode) return {numLock ? row.withNumLock : row.withoutNumLock, false};
    for (const ScancodeRow& row : kScancodes)
        if (row.scancode == scancode) return {row.vk, row.extended};
    // Code 0, which callers take as a key to ignore.
    return {};
}

// Tells left from right where the translation gives one code for both, as for the two Shift keys.
int32_t SdlKeys_SideCode(int32_t scancode) {
    switch (scancode) {
    case SDL_SCANCODE_LSHIFT: return 0xA0;
    case SDL_SCANCODE_RSHIFT: return 0xA1;
    case SDL_SCANCODE_LCTRL: return 0xA2;
    case SDL_SCANCODE_RCTRL: return 0xA3;
    case SDL_SCANCODE_LALT: return 0xA4;
    case SDL_SCANCODE_RALT: return 0xA5;
    default: return 0;
    }
}

bool SdlKeys_Held(int32_t vk, const uint8_t* held, int32_t count, bool numLock) {
    // Keys without a code translate to 0, and so does the side code of ordinary keys; without this
    // test, asking for 0 would match them.
    if (vk <= 0) return false;
    for (int32_t s = 0; s < count; ++s) {
        if (held[s] == 0) continue;
        const auto scancode = static_cast<SDL_Scancode>(s);
        // The state array holds no keycodes, so the current layout is asked for each pressed key.
        // A held right Control answers to both 0xA3 and 0x11.
        if (SdlKeys_SideCode(s) == vk || SdlKeys_Translate(s, SDL_GetKeyFromScancode(scancode), numLock).vk == vk)
            return true;
    }
    return false;
}
