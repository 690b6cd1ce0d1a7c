/*
 * Script-callable functions that read and set gamepad state, and the table that gives them their
 * script names. A per-pad function turns its first argument into a pad through `PadArgument`, and
 * then reads or changes that shared pad; the input poll refreshes the same pads between script
 * calls. The per-pad numeric queries write 0 into the result first and overwrite it once a pad is
 * found, so a bad slot number gives a plain 0 instead of an error. Button and axis constants are
 * translated for the given slot before the pad is asked. The hardware mapping functions work on
 * the mapping database instead of on a pad.
 */
#include "system/input/builtins_gamepad.h"

#include "foundation/text/console.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"
#include "system/input/gamepad_mapping.h"
#include "system/input/gamepad_table.h"
#include "system/system_registrars.h"

namespace {

// The pad the first argument names, or null (the result then stays as the built-in set it).
CGamepad* PadArgument(const RValue* args) { return GamePad_Get(ArgGetInt32(args, 0)); }

// Builds a result of string kind that holds no text. The kind is written last, after the pointer
// and flags, because `RValue_SetUndefined` has set the value to another kind before that.
void SetNullString(RValue* result) {
    RValue_SetUndefined(result);
    result->str = nullptr;
    result->flags = 0;
    result->kind = KIND_STRING;
}

// The button constant of the second argument as the pad's index word.
int32_t ButtonWord(const RValue* args) { return GamePad_MapButtonConstant(ArgGetInt32(args, 0), ArgGetInt32(args, 1)); }

BUILTIN(F_GamepadIsSupported, 0) { RValue_SetReal(result, GamePad_IsSupported() ? 1 : 0); }
BUILTIN(F_GamepadGetDeviceCount, 0) { RValue_SetReal(result, GamePad_Count()); }

// Finding a pad is not enough for a 1: a slot can have a pad in the table while no device is
// attached, so the flag decides.
BUILTIN(F_GamepadIsConnected, 1) {
    RValue_SetReal(result, 0);
    if (const CGamepad* pad = PadArgument(args)) RValue_SetReal(result, pad->connected ? 1 : 0);
}

// A slot without a pad answers with the null string, while a pad with nothing attached answers
// with whatever description it holds, which is the empty text after its device has left.
BUILTIN(F_GamepadGetDescription, 1) {
    SetNullString(result);
    if (const CGamepad* pad = PadArgument(args)) RValue_SetString(result, pad->description.c_str());
}

BUILTIN(F_GamepadGetButtonThreshold, 1) {
    RValue_SetReal(result, 0);
    if (const CGamepad* pad = PadArgument(args)) RValue_SetReal(result, pad->buttonThreshold);
}

// Answers 0 whether or not the threshold was stored, so a script can't tell from the result; only
// a value outside 0 to 1 raises an error. The slot is checked first, so a bad slot returns quietly
// even when the value is bad too.
BUILTIN(F_GamepadSetButtonThreshold, 2) {
    RValue_SetReal(result, 0);
    CGamepad* pad = PadArgument(args);
    if (pad == nullptr) return;
    const float value = ArgGetFloat(args, 1);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well. The limits themselves pass: 0 and 1 are stored, 1.01 is reported and the old threshold
    // stays.
    if (!(value >= 0.0f && value <= 1.0f)) return ReportRuntimeError("Button threshold is outside the accepted range");
    pad->buttonThreshold = value;
}

BUILTIN(F_GamepadGetAxisDeadzone, 1) {
    RValue_SetReal(result, 0);
    if (const CGamepad* pad = PadArgument(args)) RValue_SetReal(result, pad->axisDeadzone);
}

// Follows the same steps as `F_GamepadSetButtonThreshold`: 0 as the result, a quiet return without
// a pad, then the range test.
BUILTIN(F_GamepadSetAxisDeadzone, 2) {
    RValue_SetReal(result, 0);
    CGamepad* pad = PadArgument(args);
    if (pad == nullptr) return;
    const float value = ArgGetFloat(args, 1);
    // The negated form also catches NaN, which would otherwise be stored and make later
    // comparisons against the dead zone false.
    if (!(value >= 0.0f && value <= 1.0f)) return ReportRuntimeError("Axis dead zone is outside the accepted range");
    pad->axisDeadzone = value;
}

// The count needs a connected pad: one that is in the table without a device answers 0, whatever
// size its button list still has.
BUILTIN(F_GamepadButtonCount, 1) {
    RValue_SetReal(result, 0);
    if (const CGamepad* pad = PadArgument(args); pad != nullptr && pad->connected) RValue_SetReal(result, pad->ButtonCount());
}

// The state comes from the last poll, not from the device, so repeated calls between two polls
// agree with each other.
BUILTIN(F_GamepadButtonCheck, 2) {
    RValue_SetReal(result, 0);
    if (const CGamepad* pad = PadArgument(args)) RValue_SetReal(result, GamePad_ButtonDown(*pad, ButtonWord(args)) ? 1 : 0);
}

// `ButtonWord` is evaluated only once a pad is found, so the constant is never mapped for a slot
// that has none.
BUILTIN(F_GamepadButtonCheckPressed, 2) {
    RValue_SetReal(result, 0);
    if (const CGamepad* pad = PadArgument(args)) RValue_SetReal(result, GamePad_ButtonPressed(*pad, ButtonWord(args)) ? 1 : 0);
}

BUILTIN(F_GamepadButtonCheckReleased, 2) {
    RValue_SetReal(result, 0);
    if (const CGamepad* pad = PadArgument(args)) RValue_SetReal(result, GamePad_ButtonReleased(*pad, ButtonWord(args)) ? 1 : 0);
}

BUILTIN(F_GamepadButtonValue, 2) {
    RValue_SetReal(result, 0);
    if (const CGamepad* pad = PadArgument(args)) RValue_SetReal(result, GamePad_ButtonValue(*pad, ButtonWord(args)));
}

BUILTIN(F_GamepadAxisCount, 1) {
    RValue_SetReal(result, 0);
    if (const CGamepad* pad = PadArgument(args); pad != nullptr && pad->connected) RValue_SetReal(result, pad->AxisCount());
}

// The axis constant goes through its own mapping function, not through `ButtonWord`, since buttons
// and axes are numbered apart.
BUILTIN(F_GamepadAxisValue, 2) {
    RValue_SetReal(result, 0);
    if (const CGamepad* pad = PadArgument(args))
        RValue_SetReal(result, GamePad_AxisValue(*pad, GamePad_MapAxisConstant(ArgGetInt32(args, 0), ArgGetInt32(args, 1))));
}

// The hat number is passed on as the script gave it, with no constant mapping as buttons and axes
// have.
BUILTIN(F_GamepadHatValue, 2) {
    RValue_SetReal(result, 0);
    if (const CGamepad* pad = PadArgument(args)) RValue_SetReal(result, GamePad_HatValue(*pad, ArgGetInt32(args, 1)));
}

BUILTIN(F_GamepadHatCount, 1) {
    RValue_SetReal(result, 0);
    if (const CGamepad* pad = PadArgument(args); pad != nullptr && pad->connected) RValue_SetReal(result, pad->HatCount());
}

// Leaves the result as it was on entry, with or without a pad.
BUILTIN(F_GamepadRemoveMapping, 1) {
    if (CGamepad* pad = PadArgument(args)) pad->RemoveMapping();
}

// Gives the mapping to this one pad and does not add it to the database, unlike
// `F_GamepadAddHardwareMappingFromString`.
BUILTIN(F_GamepadTestMapping, 2) {
    if (CGamepad* pad = PadArgument(args)) pad->SetMappingFromString(ArgGetString(args, 1));
}

// Always answers with text, so a script must compare it with the two fixed messages to tell a bad
// slot or an unmapped pad from a real mapping string.
BUILTIN(F_GamepadGetMapping, 1) {
    const CGamepad* pad = PadArgument(args);
    if (pad == nullptr) return RValue_SetString(result, "device index out of range");
    RValue_SetString(result, pad->mapping != nullptr ? GamepadMapping_ToString(*pad->mapping).c_str() : "no mapping");
}

BUILTIN(F_GamepadGetGuid, 1) {
    const CGamepad* pad = PadArgument(args);
    if (pad == nullptr) return RValue_SetString(result, "device index out of range");
    RValue_SetString(result, pad->guidText.empty() ? "none" : pad->guidText.c_str());
}

// Hands the two strengths to the pad; the back end's poll sends the strengths held there to the
// motors.
BUILTIN(F_GamepadSetVibration, 3) {
    RValue_SetReal(result, 0);
    if (CGamepad* pad = PadArgument(args)) pad->SetVibration(ArgGetFloat(args, 1), ArgGetFloat(args, 2));
}

// Nothing is written to the result. A null text is handled by the parser, which answers null, and
// is then printed as an empty string, since "%s" must not be given a null pointer.
BUILTIN(F_GamepadAddHardwareMappingFromString, 1) {
    const char* text = ArgGetString(args, 0);
    std::unique_ptr<CGamepadMapping> mapping = GamepadMapping_Parse(text);
    if (mapping == nullptr) return ErrorConsole->Output("Unable to parse mapping string - %s\n", text != nullptr ? text : "");
    // The `true` marks the record as the script's own, so `GamepadMapping_ForgetScriptMappings`
    // will remove it. Ownership passes to the database here.
    GamepadMapping_AddToDatabase(std::move(mapping), true);
}

// Answers the number of mappings added, so 0 stands both for a file that was not found and for one
// with no line that parses.
BUILTIN(F_GamepadAddHardwareMappingFromFile, 1) {
    RValue_SetReal(result, GamepadMapping_AddFromFile(ArgGetString(args, 0), true));
}

BUILTIN(F_GamepadGetHardwareMappings, 0) { RValue_SetString(result, GamepadMapping_DatabaseText().c_str()); }

// The colour reaches nothing on this platform.
BUILTIN(F_GamepadSetColour, 2) {
    // The second argument is still read and its value dropped; the answer is 0 in either case.
    RValue_SetReal(result, 0);
    if (PadArgument(args) != nullptr) ArgGetInt32(args, 1);
}

// No pad here declares options: setting one always fails and getting one finds none.
BUILTIN(F_GamepadSetOption, 3) {
    RValue_SetBool(result, false);
    const int32_t slot = ArgGetInt32(args, 0);
    if (GamePad_Get(slot) == nullptr) return;
    // The name is read only when the argument really is a string; for any other kind the message
    // shows an empty name instead of a converted value.
    const char* name = RValue_Kind(&args[1]) == KIND_STRING ? ArgGetString(args, 1) : nullptr;
    ErrorConsole->Output("Failed to set option '%s' for gamepad %d.\n", name != nullptr ? name : "", slot);
}

// Unlike the setter, this writes nothing to the result, so the caller gets the value that was
// there on entry.
BUILTIN(F_GamepadGetOption, 2) {
    const int32_t slot = ArgGetInt32(args, 0);
    if (GamePad_Get(slot) == nullptr) return;
    const char* name = RValue_Kind(&args[1]) == KIND_STRING ? ArgGetString(args, 1) : nullptr;
    ErrorConsole->Output("Could not get option '%s' for gamepad %d.\n", name != nullptr ? name : "", slot);
}

// Script name, function and argument count. The count repeats the number given to `BUILTIN`, so
// the two must be changed together. Both spellings of colour lead to one function.
constexpr BuiltinRow kGamepadBuiltins[] = {
    {"gamepad_is_supported", F_GamepadIsSupported, 0},
    {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0},
    {"gamepad_is_connected", F_GamepadIsConnected, 1},
    {"gamepad_get_description", F_GamepadGetDescription, 1},
    {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1},
    {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2},
    {"gamepad_button_count", F_GamepadButtonCount, 1},
    {"gamepad_button_check", F_GamepadButtonCheck, 2},
    {"gamepad_button_check_pressed", F_GamepadButtonCheckPressed, 2},
    {"gamepad_button_check_released", F_GamepadButtonCheckReleased, 2},
    {"gamepad_button_value", F_GamepadButtonValue, 2},
    {"gamepad_axis_count", F_GamepadAxisCount, 1},
    {"gamepad_axis_value", F_GamepadAxisValue, 2},
    {"gamepad_hat_value", F_GamepadHatValue, 2},
    {"gamepad_hat_count", F_GamepadHatCount, 1},
    {"gamepad_remove_mapping", F_GamepadRemoveMapping, 1},
    {"gamepad_test_mapping", F_GamepadTestMapping, 2},
    {"gamepad_get_mapping", F_GamepadGetMapping, 1},
    {"gamepad_get_guid", F_GamepadGetGuid, 1},
    {"gamepad_set_vibration", F_GamepadSetVibration, 3},
    {"gamepad_add_hardware_mapping_from_string", F_GamepadAddHardwareMappingFromString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_GamepadAddHardwareMappingFromFile, 1},
    {"gamepad_get_hardware_mappings", F_GamepadGetHardwareMappings, 0},
    {"gamepad_set_color", F_GamepadSetColour, 2},
    {"gamepad_set_colour", F_GamepadSetColour, 2},
    {"gamepad_set_option", F_GamepadSetOption, 3},
    {"gamepad_get_option", F_GamepadGetOption, 2},
};

} // namespace

// The database fills once, however often the family is registered.
void RegisterGamepadFunctions() {
    Function_AddTable(kGamepadBuiltins);
    // The once-only guard lives in the database, so registering again after
    // `GamepadMappings_Reset` fills it anew.
    GamepadMapping_FillDatabase();
}
