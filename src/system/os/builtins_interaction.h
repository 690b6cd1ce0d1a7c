#pragma once

#include "script/builtins/builtin_functions.h"

// The keyboard and mouse built-ins. Key codes are virtual-key codes, 0 standing for no key and 1
// for any key; mouse buttons 1-5 (left, right, middle, X1, X2), 0 for none and -1 for any; mouse
// devices 0-9. The built-ins that clear input pump the waiting window messages first, so that
// input which arrived since the frame's update goes too.
BuiltinRoutine F_KeyboardCheck;
BuiltinRoutine F_KeyboardCheckPressed;
BuiltinRoutine F_KeyboardCheckReleased;
BuiltinRoutine F_KeyboardCheckDirect;
BuiltinRoutine F_KeyboardClear;
BuiltinRoutine F_IoClear;
BuiltinRoutine F_KeyboardSetMap;
BuiltinRoutine F_KeyboardGetMap;
BuiltinRoutine F_KeyboardUnsetMap;
BuiltinRoutine F_KeyboardGetNumlock;
BuiltinRoutine F_KeyboardSetNumlock;
// A synthetic key press or release reaches the game's own input, as a key message would; it never
// goes to the desktop or other programs.
BuiltinRoutine F_KeyboardKeyPress;
BuiltinRoutine F_KeyboardKeyRelease;
BuiltinRoutine F_MouseCheckButton;
BuiltinRoutine F_MouseCheckButtonPressed;
BuiltinRoutine F_MouseCheckButtonReleased;
BuiltinRoutine F_MouseWheelUp;
BuiltinRoutine F_MouseWheelDown;
BuiltinRoutine F_MouseClear;
BuiltinRoutine F_LoadInfo;
BuiltinRoutine F_BrowserInputCapture;
BuiltinRoutine F_KeyboardVirtualShow;
BuiltinRoutine F_KeyboardVirtualHide;
BuiltinRoutine F_KeyboardVirtualStatus;
BuiltinRoutine F_KeyboardVirtualHeight;
BuiltinRoutine F_ShowInfo;

// The per-device mouse queries, which the general engine family registers (with their "Corvel_"
// aliases).
BuiltinRoutine F_DeviceMouseCheckButton;
BuiltinRoutine F_DeviceMouseCheckButtonPressed;
BuiltinRoutine F_DeviceMouseCheckButtonReleased;
BuiltinRoutine F_DeviceMouseX;
BuiltinRoutine F_DeviceMouseY;
BuiltinRoutine F_DeviceMouseRawX;
BuiltinRoutine F_DeviceMouseRawY;
BuiltinRoutine F_DeviceMouseXToGui;
BuiltinRoutine F_DeviceMouseYToGui;
// Takes one boolean and keeps it (a call without one keeps false); nothing on this platform reads
// it.
BuiltinRoutine F_DeviceMouseDbclickEnable;

// The virtual keys (registered by the general engine family): handles are index + 1; a handle
// outside the table is the runtime error "Illegal virtual key handle".
BuiltinRoutine F_VirtualKeyAdd;
BuiltinRoutine F_VirtualKeyDelete;
BuiltinRoutine F_VirtualKeyHide;
BuiltinRoutine F_VirtualKeyShow;

// The input recorder's built-ins (registered by the general engine family).
BuiltinRoutine F_QrbInputPlayback;
BuiltinRoutine F_QrbRecordInputPlayback;
BuiltinRoutine F_QrbSaveInputPlayback;

// The button rule of the mouse checks: button 0 is 1 when no button 1-5 of the device is in the
// state, -1 when any is, 1-5 that button; anything else (and a device outside 0-9) is 0.
enum class ButtonState { Down, Pressed, Released };
bool Mouse_CheckButton(int32_t device, int32_t button, ButtonState state);
// The key rule of the keyboard checks: key 0 is 1 when no key 0-255 is in the state, 1 when any
// is; 2-255 that key; anything else 0.
enum class KeyCheck { Down, Pressed, Released };
bool Keyboard_Check(int32_t key, KeyCheck check);
