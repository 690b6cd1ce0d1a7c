/*
 * Script built-ins for keyboard, mouse, virtual keys, input recording and touch-gesture settings,
 * together with the tables that give most of them their script names. A call reads its arguments,
 * turns special codes such as "any" and "none" into loops over single keys or buttons, and passes
 * the rest to the shared input state behind the IO_ functions. Some calls go around that state:
 * the direct key check and Num Lock ask the window layer, and the gesture routines read and write
 * one settings record. RegisterInteractionFunctions puts the names in place, so it has to run
 * before a script can look them up.
 */
#include "system/os/builtins_interaction.h"

#include <cmath>
#include <iterator>

#include "foundation/text/console.h"
#include "platform/window/window_layer.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/package/game_header.h"
#include "script/script_hooks.h"
#include "system/input/gestures.h"
#include "system/input/input_recorder.h"
#include "system/input/input_state.h"
#include "system/input/key_state.h"
#include "system/input/virtual_keys.h"
#include "system/os/builtins_dialogs.h"
#include "system/os/builtins_highscore.h"
#include "system/system_registrars.h"
#include "system/window/gui_transform.h"
#include "system/window/main_window.h"

namespace {

// The pump is an optional hook. While none is installed this does nothing, and a clear that
// follows it reaches only the input already recorded.
void PumpMessages() {
    if (void (*pump)() = ScriptHooks_Get().serviceMessages) pump();
}

// Turns the check kind into the matching query on the recorded input state. It tests one real key
// code; the special meanings of 0 and 1 are settled before this point, in Keyboard_Check. The
// final false answers a value that is none of the enumerators.
bool KeyIn(int32_t key, KeyCheck check) {
    switch (check) {
    case KeyCheck::Down: return IO_KeyDown(key);
    case KeyCheck::Pressed: return IO_KeyPressed(key);
    case KeyCheck::Released: return IO_KeyReleased(key);
    }
    return false;
}

// The button counterpart of KeyIn. The order here is button, then device, as the IO_ functions
// take them, while Mouse_CheckButton takes the device first. Both are int32_t, so swapped
// arguments would compile without a warning.
bool ButtonIn(int32_t button, int32_t device, ButtonState state) {
    switch (state) {
    case ButtonState::Down: return IO_ButtonDown(button, device);
    case ButtonState::Pressed: return IO_ButtonPressed(button, device);
    case ButtonState::Released: return IO_ButtonReleased(button, device);
    }
    return false;
}

// Starts at key 0 and asks KeyIn about real codes, so codes 0 and 1 count as plain table entries
// here, not as "none" and "any". It stops at the first match.
bool AnyKeyIn(KeyCheck check) {
    for (int32_t k = 0; k < kKeyCount; ++k)
        if (KeyIn(k, check)) return true;
    return false;
}

// Bit 0x80 of a key's state byte means that the key is down at this moment. The window layer is
// asked directly, so neither the frame's snapshot nor IO_ClearKey has a part in the answer.
bool PhysicallyHeld(int32_t vk) { return (WindowLayer_Get()->keyState(vk) & 0x80) != 0; }

// Bit 0x01 is the toggle and bit 0x80 the key being held. Num Lock counts as on only when it is
// toggled and not held: 0x01 gives true, while 0x81, toggled with the key still down, gives false.
bool NumLockOn() {
    uint8_t state = WindowLayer_Get()->keyState(VK_NUMLOCK);
    return (state & 0x01) != 0 && (state & 0x80) == 0;
}

// A device's window position in GUI space.
void DeviceToGui(int32_t device, float* gx, float* gy) {
    // The raw coordinates are whole window pixels. They become floats because the GUI transform
    // may scale them to fractions, which the callers round down.
    Window_ToGuiPoint(static_cast<float>(IO_GetDeviceRawX(device)), static_cast<float>(IO_GetDeviceRawY(device)), gx,
                      gy);
}

// The range test for routines that must not go on with a bad device. The queries for room and raw
// positions do not use it and pass the device number straight on.
bool ValidDevice(int32_t device) { return device >= 0 && device < kMouseDevices; }

// The shared body of the delete, hide and show built-ins: it reads the handle, checks it and only
// then calls the change passed in. A bad handle raises the runtime error and the change is not
// called. A new operation on a virtual key should come through here to keep that check.
void VirtualKeyCall(const RValue* args, void (*change)(int32_t)) {
    int32_t handle = ArgGetInt32(args, 0);
    if (!IO_IsVirtualKeyHandle(handle)) return ReportRuntimeError("Illegal virtual key handle");
    change(handle);
}

} // namespace

// The special codes must be handled before the range test, which starts at 2. With only key 65
// down, a Down check gives false for key 0, true for key 1 and true for 65. A negative key or one
// from kKeyCount upwards gives false without reaching KeyIn.
bool Keyboard_Check(int32_t key, KeyCheck check) {
    if (key == 0) return !AnyKeyIn(check);
    if (key == 1) return AnyKeyIn(check);
    return key >= 2 && key < kKeyCount && KeyIn(key, check);
}

// The device is tested first, so a bad one gives false even for button 0: device 10 does not count
// as having no button down. With only button 2 down on device 0, button 0 gives false, -1 gives
// true, 2 gives true and 1 gives false. Other button numbers go on to the IO_ query as they are.
bool Mouse_CheckButton(int32_t device, int32_t button, ButtonState state) {
    if (!ValidDevice(device)) return false;
    if (button == 0 || button == -1) {
        bool any = false;
        // Once any is true the || no longer calls ButtonIn, so the remaining passes cost nothing.
        // Button numbers start at 1, hence the <= in the loop condition.
        for (int32_t b = 1; b <= kMouseButtons; ++b) any = any || ButtonIn(b, device, state);
        return button == 0 ? !any : any;
    }
    return ButtonIn(button, device, state);
}

BUILTIN(F_KeyboardCheck, 1) { RValue_SetReal(result, Keyboard_Check(ArgGetInt32(args, 0), KeyCheck::Down)); }
BUILTIN(F_KeyboardCheckPressed, 1) { RValue_SetReal(result, Keyboard_Check(ArgGetInt32(args, 0), KeyCheck::Pressed)); }
BUILTIN(F_KeyboardCheckReleased, 1) {
    RValue_SetReal(result, Keyboard_Check(ArgGetInt32(args, 0), KeyCheck::Released));
}

// The keys as they are now, not as the frame's snapshot holds them; any key means 8-254, leaving
// out the mouse buttons.
BUILTIN(F_KeyboardCheckDirect, 1) {
    // Only code 1 is special here. Code 0 asks about key 0 itself and does not mean "no key" as it
    // does in Keyboard_Check. A code outside the table leaves held false.
    int32_t key = ArgGetInt32(args, 0);
    bool held = false;
    if (key == 1) {
        for (int32_t k = 8; k <= 254 && !held; ++k) held = PhysicallyHeld(k);
    } else if (key >= 0 && key < kKeyCount) {
        held = PhysicallyHeld(key);
    }
    RValue_SetReal(result, held);
}

BUILTIN(F_KeyboardClear, 1) {
    int32_t key = ArgGetInt32(args, 0);
    // The order matters: were the key cleared first, a key-down message still waiting in the queue
    // would be handled later and set the key again.
    PumpMessages();
    IO_ClearKey(key);
}

BUILTIN(F_IoClear, 0) {
    PumpMessages();
    IO_Clear();
}

BUILTIN(F_KeyboardSetMap, 2) { IO_SetKeyMap(ArgGetInt32(args, 0), ArgGetInt32(args, 1)); }
BUILTIN(F_KeyboardGetMap, 1) { RValue_SetReal(result, IO_GetKeyMap(ArgGetInt32(args, 0))); }
BUILTIN(F_KeyboardUnsetMap, 0) { IO_ResetKeyMap(); }
BUILTIN(F_KeyboardGetNumlock, 0) { RValue_SetReal(result, NumLockOn()); }

// The game sees a Num Lock press and release, and its own Num Lock toggle follows.
BUILTIN(F_KeyboardSetNumlock, 1) {
    bool wanted = ArgGetBool(args, 0);
    // Without this early return a call that asks for the present state would still show the game a
    // Num Lock press and release.
    if (wanted == NumLockOn()) return;
    // The press comes before the release, so the input state sees one complete keystroke and the
    // key is not left down. Only after that is the toggle set to the wanted value, which NumLockOn
    // then reads back.
    IO_OnKeyDown(VK_NUMLOCK, false);
    IO_OnKeyUp(VK_NUMLOCK);
    WindowLayer_Get()->setKeyToggled(VK_NUMLOCK, wanted);
}

// A key code is one byte, as in a key message.
BUILTIN(F_KeyboardKeyPress, 1) { IO_OnKeyDown(static_cast<uint8_t>(ArgGetInt32(args, 0)), false); }
BUILTIN(F_KeyboardKeyRelease, 1) { IO_OnKeyUp(static_cast<uint8_t>(ArgGetInt32(args, 0))); }

// The mouse checks without a device number are the device checks fixed to device 0, so both
// families follow the same button rule.
BUILTIN(F_MouseCheckButton, 1) { RValue_SetReal(result, Mouse_CheckButton(0, ArgGetInt32(args, 0), ButtonState::Down)); }
BUILTIN(F_MouseCheckButtonPressed, 1) {
    RValue_SetReal(result, Mouse_CheckButton(0, ArgGetInt32(args, 0), ButtonState::Pressed));
}
BUILTIN(F_MouseCheckButtonReleased, 1) {
    RValue_SetReal(result, Mouse_CheckButton(0, ArgGetInt32(args, 0), ButtonState::Released));
}
BUILTIN(F_MouseWheelUp, 0) { RValue_SetReal(result, IO_WheelUp(0)); }
BUILTIN(F_MouseWheelDown, 0) { RValue_SetReal(result, IO_WheelDown(0)); }

BUILTIN(F_MouseClear, 1) {
    int32_t button = ArgGetInt32(args, 0);
    PumpMessages();
    // Only -1 is widened to a loop over the buttons. Any other number, 0 included, goes to
    // IO_ClearMouseButton unchanged. Device 0 is the only one cleared.
    if (button == -1) {
        for (int32_t b = 1; b <= kMouseButtons; ++b) IO_ClearMouseButton(b, 0);
    } else {
        IO_ClearMouseButton(button, 0);
    }
}

// Prints a console message and answers 0; the argument is not read.
BUILTIN(F_LoadInfo, 1) {
    OutputConsole->Output("load_info(str) not supported\n");
    RValue_SetReal(result, 0);
}
BUILTIN(F_BrowserInputCapture, 1) {}
BUILTIN(F_KeyboardVirtualShow, 4) {}
BUILTIN(F_KeyboardVirtualHide, 0) {}
BUILTIN(F_KeyboardVirtualStatus, 0) {}
BUILTIN(F_KeyboardVirtualHeight, 0) {}

// No window is shown. The input state is cleared all the same, so keys and buttons recorded before
// the call do not carry over it.
BUILTIN(F_ShowInfo, 0) {
    OutputConsole->Output("show_info(str) not supported\n");
    IO_Clear();
}

BUILTIN(F_DeviceMouseCheckButton, 2) {
    RValue_SetReal(result, Mouse_CheckButton(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ButtonState::Down));
}
BUILTIN(F_DeviceMouseCheckButtonPressed, 2) {
    RValue_SetReal(result, Mouse_CheckButton(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ButtonState::Pressed));
}
BUILTIN(F_DeviceMouseCheckButtonReleased, 2) {
    RValue_SetReal(result, Mouse_CheckButton(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ButtonState::Released));
}
// The room position comes from the input state, already converted, whereas the raw and GUI
// routines below start from the device's window position.
BUILTIN(F_DeviceMouseX, 1) { RValue_SetReal(result, IO_GetMouseRoomX(ArgGetInt32(args, 0))); }
BUILTIN(F_DeviceMouseY, 1) { RValue_SetReal(result, IO_GetMouseRoomY(ArgGetInt32(args, 0))); }
BUILTIN(F_DeviceMouseRawX, 1) { RValue_SetReal(result, IO_GetDeviceRawX(ArgGetInt32(args, 0))); }
BUILTIN(F_DeviceMouseRawY, 1) { RValue_SetReal(result, IO_GetDeviceRawY(ArgGetInt32(args, 0))); }

BUILTIN(F_DeviceMouseXToGui, 1) {
    int32_t device = ArgGetInt32(args, 0);
    // A bad device returns before result is written, so result stays as the caller prepared it.
    if (!ValidDevice(device)) return;
    float gx = 0;
    float gy = 0;
    DeviceToGui(device, &gx, &gy);
    // Rounds down, not towards zero, so that points left of the GUI's origin keep their own pixel:
    // -0.5 gives -1, where a cast to an integer would give 0.
    RValue_SetReal(result, std::floor(gx));
}
BUILTIN(F_DeviceMouseYToGui, 1) {
    int32_t device = ArgGetInt32(args, 0);
    if (!ValidDevice(device)) return;
    float gx = 0;
    float gy = 0;
    DeviceToGui(device, &gx, &gy);
    RValue_SetReal(result, std::floor(gy));
}

BUILTIN(F_DeviceMouseDbclickEnable, 1) { Input().doubleClickEnabled = ArgGetBool(args, 0); }

BUILTIN(F_VirtualKeyAdd, 5) {
    // The answer is the new key's handle, the number which the delete, hide and show calls below
    // expect back.
    RValue_SetReal(result, IO_AddVirtualKey(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2),
                                            ArgGetInt32(args, 3), ArgGetInt32(args, 4)));
}
BUILTIN(F_VirtualKeyDelete, 1) { VirtualKeyCall(args, IO_DeleteVirtualKey); }
BUILTIN(F_VirtualKeyHide, 1) { VirtualKeyCall(args, IO_HideVirtualKey); }
BUILTIN(F_VirtualKeyShow, 1) { VirtualKeyCall(args, IO_ShowVirtualKey); }

BUILTIN(F_QrbInputPlayback, 1) {
    // The recording must be loaded before playback starts, since StartPlayback takes no file name
    // and works on what the recorder holds.
    InputRecorder_Load(ArgGetString(args, 0));
    InputRecorder_StartPlayback();
}
BUILTIN(F_QrbRecordInputPlayback, 1) { InputRecorder_StartRecording(ArgGetInt32(args, 0)); }
BUILTIN(F_QrbSaveInputPlayback, 1) { InputRecorder_Save(ArgGetString(args, 0)); }

namespace {

// The interaction registrar adds three tables one after the other: the keyboard and mouse names;
// the dialog and high-score names, which come with the dialogs, game saves and drawing; and, for
// packages of the newer format, the touch-gesture settings, which come with touch input.
// The gesture settings. Times are given in seconds and kept in whole microseconds; no setter
// checks its range.
GestureSettings& TouchGestureSettings() { return Gestures().settings; }
// The cast drops any fraction of a microsecond: 0.25 s becomes 250000, and 0.0000019 s becomes 1.
// A getter can therefore return slightly less than was set.
int64_t GestureMicroseconds(double seconds) { return static_cast<int64_t>(seconds * 1e6); }
// The inverse of GestureMicroseconds: 250000 gives 0.25. A time setting has to use both, because a
// getter without the division would answer in microseconds.
double GestureSeconds(int64_t microseconds) { return static_cast<double>(microseconds) / 1e6; }

// Times are read as doubles, while the distances, speeds and angles are read as floats and stored
// with no conversion of unit.
BUILTIN(F_GestureDragTime, 1) { TouchGestureSettings().dragTime = GestureMicroseconds(ArgGetReal(args, 0)); }
BUILTIN(F_GestureDragDistance, 1) { TouchGestureSettings().dragDistance = ArgGetFloat(args, 0); }
BUILTIN(F_GestureFlickSpeed, 1) { TouchGestureSettings().flickSpeed = ArgGetFloat(args, 0); }
BUILTIN(F_GestureDoubleTapTime, 1) { TouchGestureSettings().doubleTapTime = GestureMicroseconds(ArgGetReal(args, 0)); }
BUILTIN(F_GestureDoubleTapDistance, 1) { TouchGestureSettings().doubleTapDistance = ArgGetFloat(args, 0); }
BUILTIN(F_GesturePinchDistance, 1) { TouchGestureSettings().pinchDistance = ArgGetFloat(args, 0); }
BUILTIN(F_GesturePinchAngleTowards, 1) { TouchGestureSettings().pinchAngleTowards = ArgGetFloat(args, 0); }
BUILTIN(F_GesturePinchAngleAway, 1) { TouchGestureSettings().pinchAngleAway = ArgGetFloat(args, 0); }
BUILTIN(F_GestureRotateTime, 1) { TouchGestureSettings().rotateTime = GestureMicroseconds(ArgGetReal(args, 0)); }
BUILTIN(F_GestureRotateAngle, 1) { TouchGestureSettings().rotateAngle = ArgGetFloat(args, 0); }
// The argument is reduced to a boolean, so the getter answers just 1 or 0.
BUILTIN(F_GestureTapCount, 1) { TouchGestureSettings().tapCount = ArgGetBool(args, 0); }
BUILTIN(F_GestureGetDragTime, 0) { RValue_SetReal(result, GestureSeconds(TouchGestureSettings().dragTime)); }
BUILTIN(F_GestureGetDragDistance, 0) { RValue_SetReal(result, TouchGestureSettings().dragDistance); }
BUILTIN(F_GestureGetFlickSpeed, 0) { RValue_SetReal(result, TouchGestureSettings().flickSpeed); }
BUILTIN(F_GestureGetDoubleTapTime, 0) { RValue_SetReal(result, GestureSeconds(TouchGestureSettings().doubleTapTime)); }
BUILTIN(F_GestureGetDoubleTapDistance, 0) { RValue_SetReal(result, TouchGestureSettings().doubleTapDistance); }
BUILTIN(F_GestureGetPinchDistance, 0) { RValue_SetReal(result, TouchGestureSettings().pinchDistance); }
BUILTIN(F_GestureGetPinchAngleTowards, 0) { RValue_SetReal(result, TouchGestureSettings().pinchAngleTowards); }
BUILTIN(F_GestureGetPinchAngleAway, 0) { RValue_SetReal(result, TouchGestureSettings().pinchAngleAway); }
BUILTIN(F_GestureGetRotateTime, 0) { RValue_SetReal(result, GestureSeconds(TouchGestureSettings().rotateTime)); }
BUILTIN(F_GestureGetRotateAngle, 0) { RValue_SetReal(result, TouchGestureSettings().rotateAngle); }
BUILTIN(F_GestureGetTapCount, 0) { RValue_SetReal(result, TouchGestureSettings().tapCount ? 1.0 : 0.0); }

// Each row gives the script name, the routine and its argument count; a fourth entry limits the
// row to some packages. Only the keyboard_virtual_ rows have one here. The per-device mouse,
// virtual-key and recorder routines above are not in this table, as another family registers them.
constexpr BuiltinRow kKeyboardMouseBuiltins[] = {
    {"keyboard_check", F_KeyboardCheck, 1},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"keyboard_clear", F_KeyboardClear, 1},
    {"io_clear", F_IoClear, 0},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"mouse_check_button", F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0},
    {"mouse_clear", F_MouseClear, 1},
    {"load_info", F_LoadInfo, 1},
    {"browser_input_capture", F_BrowserInputCapture, 1},
    {"keyboard_virtual_show", F_KeyboardVirtualShow, 4, BuiltinWhen::NewerFormat},
    {"keyboard_virtual_hide", F_KeyboardVirtualHide, 0, BuiltinWhen::NewerFormat},
    {"keyboard_virtual_status", F_KeyboardVirtualStatus, 0, BuiltinWhen::NewerFormat},
    {"keyboard_virtual_height", F_KeyboardVirtualHeight, 0, BuiltinWhen::NewerFormat},
};

// Of these routines only F_ShowInfo is defined in this file; the others are declared in the dialog
// and high-score headers.
constexpr BuiltinRow kDialogBuiltins[] = {
    {"show_message", F_ShowMessage, 1},
    {"show_message_async", F_ShowMessageAsync, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_question_async", F_ShowQuestionAsync, 1},
    {"get_string", F_GetString, 2},
    {"get_string_async", F_GetStringAsync, 2},
    {"get_integer", F_GetInteger, 2},
    {"get_integer_async", F_GetStringAsync, 2},
    {"get_login_async", F_GetLoginAsync, 2},
    {"get_open_filename", F_GetOpenFilename, 2},
    {"get_open_filename_ext", F_GetOpenFilenameExt, 4},
    {"get_save_filename", F_GetSaveFilename, 2},
    {"get_save_filename_ext", F_GetSaveFilenameExt, 4},
    {"show_error", F_ShowError, 2},
    {"show_info", F_ShowInfo, 0},
    {"highscore_add", F_HighscoreAdd, 2},
    {"highscore_clear", F_HighscoreClear, 0},
    {"highscore_name", F_HighscoreName, 1},
    {"highscore_value", F_HighscoreValue, 1},
    {"draw_highscore", F_DrawHighscore, 4},
};

// Setters take one argument and getters none. Every row carries the NewerFormat condition, and a
// new gesture name needs it too, because the table is added without a test around it.
constexpr BuiltinRow kGestureBuiltins[] = {
    {"gesture_drag_time", F_GestureDragTime, 1, BuiltinWhen::NewerFormat},
    {"gesture_drag_distance", F_GestureDragDistance, 1, BuiltinWhen::NewerFormat},
    {"gesture_flick_speed", F_GestureFlickSpeed, 1, BuiltinWhen::NewerFormat},
    {"gesture_double_tap_time", F_GestureDoubleTapTime, 1, BuiltinWhen::NewerFormat},
    {"gesture_double_tap_distance", F_GestureDoubleTapDistance, 1, BuiltinWhen::NewerFormat},
    {"gesture_pinch_distance", F_GesturePinchDistance, 1, BuiltinWhen::NewerFormat},
    {"gesture_pinch_angle_towards", F_GesturePinchAngleTowards, 1, BuiltinWhen::NewerFormat},
    {"gesture_pinch_angle_away", F_GesturePinchAngleAway, 1, BuiltinWhen::NewerFormat},
    {"gesture_rotate_time", F_GestureRotateTime, 1, BuiltinWhen::NewerFormat},
    {"gesture_rotate_angle", F_GestureRotateAngle, 1, BuiltinWhen::NewerFormat},
    {"gesture_tap_count", F_GestureTapCount, 1, BuiltinWhen::NewerFormat},
    {"gesture_get_drag_time", F_GestureGetDragTime, 0, BuiltinWhen::NewerFormat},
    {"gesture_get_drag_distance", F_GestureGetDragDistance, 0, BuiltinWhen::NewerFormat},
    {"gesture_get_flick_speed", F_GestureGetFlickSpeed, 0, BuiltinWhen::NewerFormat},
    {"gesture_get_double_tap_time", F_GestureGetDoubleTapTime, 0, BuiltinWhen::NewerFormat},
    {"gesture_get_double_tap_distance", F_GestureGetDoubleTapDistance, 0, BuiltinWhen::NewerFormat},
    {"gesture_get_pinch_distance", F_GestureGetPinchDistance, 0, BuiltinWhen::NewerFormat},
    {"gesture_get_pinch_angle_towards", F_GestureGetPinchAngleTowards, 0, BuiltinWhen::NewerFormat},
    {"gesture_get_pinch_angle_away", F_GestureGetPinchAngleAway, 0, BuiltinWhen::NewerFormat},
    {"gesture_get_rotate_time", F_GestureGetRotateTime, 0, BuiltinWhen::NewerFormat},
    {"gesture_get_rotate_angle", F_GestureGetRotateAngle, 0, BuiltinWhen::NewerFormat},
    {"gesture_get_tap_count", F_GestureGetTapCount, 0, BuiltinWhen::NewerFormat},
};

} // namespace

// The caption is copied first, so that window_get_caption has the game's caption before the
// window exists.
void RegisterInteractionFunctions() {
    // Reads the package's header, so g_GameHeader must be filled in before this function is
    // called.
    Window_SetCaption(g_GameHeader.displayName.c_str());
    Function_AddTable(kKeyboardMouseBuiltins);
    Function_AddTable(kDialogBuiltins);
    Function_AddTable(kGestureBuiltins);
}
