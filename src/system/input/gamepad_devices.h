#pragma once

// The back end that fills the pad table (gamepad_table.h) from SDL's devices
// (platform/gamepad): game controllers take slots 0 to 3 in the controller layout, other
// joysticks slots 4 to 11, raw or through their mapping; a device beyond the slots of its kind is
// left alone. The slot freed last is the first taken again.

// SDL's game-controller part started and the devices present taken into slots; the table says
// gamepads are supported. Without SDL's part nothing connects.
void GamePad_StartBackEnd();
// Every device closed and let go of.
void GamePad_StopBackEnd();

// A joystick or game controller was attached or detached: devices gone leave their slots (with
// "gamepad lost" and their values zero), new ones take slots (with "gamepad discovered").
void GamePad_OnDeviceChange();

// The per-frame poll, in the input update: the devices looked at again, then every slot's device
// read into its pad (current values becoming the previous ones) and its motors set. While the
// window is not active the pads keep their values.
void GamePad_Poll();
