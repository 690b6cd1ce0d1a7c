/*
 * Checks the mapping from SDL keys to virtual-key codes in both directions. One test runs a table
 * of scancode, keycode and Num Lock state through the translation and compares the code and the
 * extended flag. The other fills an array of held scancodes and asks which codes count as down,
 * then checks the codes that tell left from right. Num Lock is passed in on each call, so no test
 * depends on the real keyboard.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/window/sdl_key_codes.h"

namespace {

// The first three fields are the arguments of SdlKeys_Translate and the last two its expected
// result; vk is 0 for a key that has no code.
struct KeyCase {
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    bool numLock;
    int32_t vk;
    bool extended;
};

// Letters follow the layout (a French keyboard's Q place types 'a'), every other key its place;
// the keypad's digits are the editing keys without Num Lock; the right-hand Control and Alt and
// the editing keys off the keypad are extended, their left-hand and keypad twins are not.
TEST(SdlKeyCodes, TranslatesEachKindOfKey) {
    // The semicolon place typing 'm' gives 0x4D, but a letter place with an unknown keycode falls
    // back to its own letter, so Z gives 0x5A. Function keys stay consecutive across the gap in
    // SDL's scancodes between F12 and F13: 0x7B, then 0x7C.
    const KeyCase cases[] = {
        {SDL_SCANCODE_A, SDLK_a, false, 0x41, false},
        {SDL_SCANCODE_Q, SDLK_a, false, 0x41, false},
        {SDL_SCANCODE_SEMICOLON, SDLK_m, false, 0x4D, false},
        {SDL_SCANCODE_Z, SDLK_UNKNOWN, false, 0x5A, false},
        {SDL_SCANCODE_1, SDLK_AMPERSAND, false, 0x31, false},
        {SDL_SCANCODE_0, SDLK_0, false, 0x30, false},
        {SDL_SCANCODE_F1, SDLK_F1, false, 0x70, false},
        {SDL_SCANCODE_F12, SDLK_F12, false, 0x7B, false},
        {SDL_SCANCODE_F13, SDLK_F13, false, 0x7C, false},
        {SDL_SCANCODE_F24, SDLK_F24, false, 0x87, false},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, false, 0x11, false},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, false, 0x11, true},
        {SDL_SCANCODE_LALT, SDLK_LALT, false, 0x12, false},
        {SDL_SCANCODE_RALT, SDLK_RALT, false, 0x12, true},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, 0x10, false},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false, 0x10, false},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, false, 0x0D, false},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, false, 0x0D, true},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, false, 0x08, false},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false, 0x1B, false},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, false, 0x25, true},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, false, 0x2E, true},
        {SDL_SCANCODE_KP_4, SDLK_KP_4, true, 0x64, false},
        {SDL_SCANCODE_KP_4, SDLK_KP_4, false, 0x25, false},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, true, 0x6E, false},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, false, 0x2E, false},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, false, 0x0C, false},
        {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, false, 0x6F, true},
        {SDL_SCANCODE_MINUS, SDLK_MINUS, false, 0xBD, false},
        {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, false, 0xC0, false},
        {SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, false, 0xE2, false},
        {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, false, 0x90, true},
        {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, false, 0x14, false},
        {SDL_SCANCODE_AC_BACK, SDLK_AC_BACK, false, 0, false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        const SdlKey key = SdlKeys_Translate(c.scancode, c.keycode, c.numLock);
        EXPECT_EQ(key.vk, c.vk);
        EXPECT_EQ(key.extended, c.extended);
    }
}

TEST(SdlKeyCodes, TheHeldStateAnswersTheCommonAndTheSideCodes) {
    // One byte for each scancode, nonzero while the key is down; the queries get the array
    // together with its number of entries.
    std::vector<uint8_t> held(SDL_NUM_SCANCODES, 0);
    held[SDL_SCANCODE_RCTRL] = 1;
    held[SDL_SCANCODE_KP_8] = 1;
    const int32_t count = SDL_NUM_SCANCODES;
    EXPECT_TRUE(SdlKeys_Held(0x11, held.data(), count, false)) << "Control";
    EXPECT_TRUE(SdlKeys_Held(0xA3, held.data(), count, false)) << "the right Control";
    EXPECT_FALSE(SdlKeys_Held(0xA2, held.data(), count, false)) << "not the left one";
    // Keypad digits count up from 0x60, so 8 is 0x68; the same held key stands for up, 0x26, once
    // Num Lock is off.
    EXPECT_TRUE(SdlKeys_Held(0x68, held.data(), count, true)) << "keypad 8 with Num Lock";
    EXPECT_TRUE(SdlKeys_Held(0x26, held.data(), count, false)) << "up without it";
    EXPECT_FALSE(SdlKeys_Held(0x26, held.data(), count, true));
    // Code 0 is what the translation gives a key without a code, so it must not match although
    // keys are held.
    EXPECT_FALSE(SdlKeys_Held(0, held.data(), count, false));
    EXPECT_EQ(SdlKeys_SideCode(SDL_SCANCODE_LSHIFT), 0xA0);
    EXPECT_EQ(SdlKeys_SideCode(SDL_SCANCODE_RALT), 0xA5);
    EXPECT_EQ(SdlKeys_SideCode(SDL_SCANCODE_A), 0);
}

} // namespace
