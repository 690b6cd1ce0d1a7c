#pragma once

#include <cstdint>

// The two legacy joysticks of the mouse event type, over SDL's joystick interface. Positions run
// from 0 to 65535 with the centre at 32768; buttons are a bit mask, button 1 in bit 0. When the
// joystick subsystem cannot start, no joystick answers.

struct LegacyJoystickPosition {
    uint32_t x;
    uint32_t y;
    uint32_t buttons;
};

// Whether joystick `index` (0 or 1) is connected; opens it for the reads that follow, and lets go
// of one that is gone.
bool LegacyJoystick_CheckPresent(int32_t index);
// The position and buttons of an open joystick; false when it does not answer.
bool LegacyJoystick_Read(int32_t index, LegacyJoystickPosition* out);
// Closes the joysticks.
void LegacyJoystick_Close();
