/*
 * Keeps up to two SDL joysticks open in g_open, shared by all three functions.
 * LegacyJoystick_CheckPresent is what opens them, so it must succeed for an index before a read
 * can. Closing empties the slots but leaves the SDL subsystem running, and a later check opens
 * them again.
 */
#include "platform/window/legacy_joystick.h"

#include <SDL.h>

namespace {

constexpr int32_t kJoysticks = 2;

SDL_Joystick* g_open[kJoysticks] = {};
bool g_started = false;

bool Start() {
    // A failed start is not remembered, so the next check tries again.
    if (!g_started) g_started = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    return g_started;
}

uint32_t Position(SDL_Joystick* joystick, int axis) {
    // Shifts SDL's signed range up: -32768 becomes 0, 0 becomes 32768, 32767 becomes 65535.
    return static_cast<uint32_t>(SDL_JoystickGetAxis(joystick, axis) + 32768);
}

} // namespace

bool LegacyJoystick_CheckPresent(int32_t index) {
    if (index < 0 || index >= kJoysticks || !Start()) return false;
    SDL_JoystickUpdate();
    if (g_open[index] != nullptr && SDL_JoystickGetAttached(g_open[index])) return true;
    // A detached handle is closed before the slot is filled again.
    if (g_open[index] != nullptr) SDL_JoystickClose(g_open[index]);
    g_open[index] = index < SDL_NumJoysticks() ? SDL_JoystickOpen(index) : nullptr;
    return g_open[index] != nullptr;
}

bool LegacyJoystick_Read(int32_t index, LegacyJoystickPosition* out) {
    if (index < 0 || index >= kJoysticks || g_open[index] == nullptr) return false;
    SDL_JoystickUpdate();
    SDL_Joystick* joystick = g_open[index];
    if (!SDL_JoystickGetAttached(joystick)) return false;
    // A missing axis reads as centred.
    out->x = SDL_JoystickNumAxes(joystick) > 0 ? Position(joystick, 0) : 32768;
    out->y = SDL_JoystickNumAxes(joystick) > 1 ? Position(joystick, 1) : 32768;
    out->buttons = 0;
    int buttons = SDL_JoystickNumButtons(joystick);
    // The mask has 32 bits, so further buttons are left out.
    for (int b = 0; b < buttons && b < 32; ++b)
        if (SDL_JoystickGetButton(joystick, b) != 0) out->buttons |= 1u << b;
    return true;
}

void LegacyJoystick_Close() {
    for (SDL_Joystick*& joystick : g_open) {
        if (joystick != nullptr) SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
}
