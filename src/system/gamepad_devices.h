#pragma once

// A joystick or game controller was attached or detached: the gamepad table looks for its pads
// again. The gamepads are not read yet, so there is nothing to look again at; the legacy joysticks
// check their presence at every poll and need no call.
void GamePad_OnDeviceChange();
