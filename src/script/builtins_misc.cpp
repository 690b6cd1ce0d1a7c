/*
 * Adds a fixed table of runtime functions to the engine's function list, and implements the debug
 * message function itself. RegisterMiscFunctions walks kMiscBuiltins from top to bottom, asks
 * Wanted whether the run settings admit a row, and passes the name, routine and argument count on
 * to Function_Add. The run settings must be settled before that call, since a row turned down then
 * is not looked at again here. F_ShowDebugMessage, reached through a row of the same table, turns
 * its first argument into text and leaves the cutting of long text to PrintDebugText.
 */
#include "script/builtins_misc.h"

#include "foundation/console.h"
#include "foundation/run_settings.h"
#include "game/builtins_game_speed.h"
#include "objects/builtins_events.h"
#include "script/builtin_functions.h"
#include "script/builtins_date.h"
#include "script/builtins_debug.h"
#include "script/builtins_variables.h"
#include "script/debug/builtins_callstack.h"
#include "script/gc/builtins_gc.h"
#include "script/ref_string.h"
#include "script/runtime_registrars.h"
#include "script/value_text.h"
#include "system/builtins_external.h"

namespace {

// Longest text, in bytes, that goes out in a single console call, not counting the newline. A text
// of exactly 1024 bytes is still printed whole.
constexpr size_t kLineBytes = 1024;
// Serves both as the width of a piece and as the step between pieces, so consecutive pieces meet
// without a gap or an overlap.
constexpr size_t kPieceBytes = 1023;

// The text must end in a zero byte as well as match its length: the short path and the tail are
// printed with %s, and length only decides where to cut. A message gets one newline of its own
// however many pieces it takes.
void PrintDebugText(const char* text, size_t length) {
    if (length <= kLineBytes) {
        ErrorConsole->Output("%s\n", text);
        return;
    }
    // Subtracting 1 keeps the tail from being empty, so it holds 1 to 1023 bytes. Length 2046
    // gives 2045 / 1023 = 1 piece and a tail of 1023; length 2047 gives 2 pieces and a tail of 1.
    const size_t pieces = (length - 1) / kPieceBytes;
    for (size_t i = 0; i < pieces; ++i) {
        // The precision ends the output after 1023 bytes, as the text has no terminator at the
        // cut. A printf-style format expects that precision as an int, hence the cast.
        ErrorConsole->Output("%.*s", static_cast<int>(kPieceBytes), text + i * kPieceBytes);
    }
    // Picks up where the last full piece ended and adds the newline the pieces left out.
    ErrorConsole->Output("%s\n", text + pieces * kPieceBytes);
}

// The condition for registering a row, tested by Wanted. A new value needs its own case there, or
// the default would let its rows through unconditionally.
enum class Registered { Always, NotInSteamMode, NewerFormat };

// Several names may lead to one routine: variable_struct_get and variable_instance_get both use
// F_VariableInstanceGet.
struct MiscBuiltin {
    const char* name;
    BuiltinFn routine;
    // Reaches Function_Add as it stands, including the -1 that external_call and gif_open carry in
    // place of a count.
    int32_t argumentCount;
    // A row turned down takes up no index, so the rows after it move up. In Steam mode the three
    // external_ rows drop out, and window_handle is the sixth function added from this table
    // instead of the ninth.
    Registered when;
};

// Registration order fixes every index. The events that run an object's event code, the alarms,
// the window, clipboard and gif names and the extensions' options come with their subsystems and
// are registered in their places meanwhile.
const MiscBuiltin kMiscBuiltins[] = {
    {"event_inherited", Function_NotAvailable, 0, Registered::Always},
    {"event_perform", Function_NotAvailable, 2, Registered::Always},
    {"event_perform_async", F_EventPerformAsync, 2, Registered::Always},
    {"event_user", Function_NotAvailable, 1, Registered::Always},
    {"event_perform_object", Function_NotAvailable, 3, Registered::Always},
    {"external_define", F_ExternalDefine, -1, Registered::NotInSteamMode},
    {"external_call", F_ExternalCall, -1, Registered::NotInSteamMode},
    {"external_free", F_ExternalFree, 1, Registered::NotInSteamMode},
    {"window_handle", Function_NotAvailable, 0, Registered::Always},
    {"window_device", Function_NotAvailable, 0, Registered::Always},
    {"show_debug_message", F_ShowDebugMessage, 1, Registered::Always},
    {"show_debug_overlay", F_ShowDebugOverlay, 1, Registered::Always},
    {"debug_event", F_DebugEvent, 1, Registered::Always},
    {"debug_get_callstack", F_DebugGetCallstack, 0, Registered::Always},
    {"gif_add_surface", Function_NotAvailable, 3, Registered::NewerFormat},
    {"gif_save", Function_NotAvailable, 2, Registered::NewerFormat},
    {"gif_save_buffer", Function_NotAvailable, 1, Registered::NewerFormat},
    {"gif_open", Function_NotAvailable, -1, Registered::NewerFormat},
    {"alarm_set", Function_NotAvailable, 2, Registered::Always},
    {"alarm_get", Function_NotAvailable, 1, Registered::Always},
    {"variable_global_exists", F_VariableGlobalExists, 1, Registered::Always},
    {"variable_global_get", F_VariableGlobalGet, 1, Registered::Always},
    {"variable_global_set", F_VariableGlobalSet, 2, Registered::Always},
    {"variable_instance_exists", F_VariableInstanceExists, 2, Registered::Always},
    {"variable_instance_get", F_VariableInstanceGet, 2, Registered::Always},
    {"variable_instance_set", F_VariableInstanceSet, 3, Registered::Always},
    {"variable_instance_get_names", F_VariableInstanceGetNames, 1, Registered::Always},
    {"variable_instance_names_count", F_VariableInstanceNamesCount, 1, Registered::Always},
    {"variable_struct_exists", F_VariableInstanceExists, 2, Registered::Always},
    {"variable_struct_get", F_VariableInstanceGet, 2, Registered::Always},
    {"variable_struct_set", F_VariableInstanceSet, 3, Registered::Always},
    {"variable_struct_set_pre", F_VariableStructSetPre, 3, Registered::Always},
    {"variable_struct_set_post", F_VariableStructSetPost, 3, Registered::Always},
    {"variable_struct_get_names", F_VariableInstanceGetNames, 1, Registered::Always},
    {"variable_struct_names_count", F_VariableInstanceNamesCount, 1, Registered::Always},
    {"variable_struct_remove", F_VariableStructRemove, 2, Registered::Always},
    {"gc_collect", F_GcCollect, 0, Registered::NewerFormat},
    {"gc_enable", F_GcEnable, 1, Registered::NewerFormat},
    {"gc_is_enabled", F_GcIsEnabled, 0, Registered::NewerFormat},
    {"gc_get_stats", F_GcGetStats, 0, Registered::NewerFormat},
    {"gc_target_frame_time", F_GcTargetFrameTime, 1, Registered::NewerFormat},
    {"gc_get_target_frame_time", F_GcGetTargetFrameTime, 1, Registered::NewerFormat},
    {"clipboard_has_text", Function_NotAvailable, 0, Registered::Always},
    {"clipboard_set_text", Function_NotAvailable, 1, Registered::Always},
    {"clipboard_get_text", Function_NotAvailable, 0, Registered::Always},
    {"date_current_datetime", F_DateCurrentDatetime, 0, Registered::Always},
    {"date_create_datetime", F_DateCreateDatetime, 6, Registered::Always},
    {"date_valid_datetime", F_DateValidDatetime, 6, Registered::Always},
    {"date_inc_year", F_DateIncYear, 2, Registered::Always},
    {"date_inc_month", F_DateIncMonth, 2, Registered::Always},
    {"date_inc_week", F_DateIncWeek, 2, Registered::Always},
    {"date_inc_day", F_DateIncDay, 2, Registered::Always},
    {"date_inc_hour", F_DateIncHour, 2, Registered::Always},
    {"date_inc_minute", F_DateIncMinute, 2, Registered::Always},
    {"date_inc_second", F_DateIncSecond, 2, Registered::Always},
    {"date_get_year", F_DateGetYear, 1, Registered::Always},
    {"date_get_month", F_DateGetMonth, 1, Registered::Always},
    {"date_get_week", F_DateGetWeek, 1, Registered::Always},
    {"date_get_day", F_DateGetDay, 1, Registered::Always},
    {"date_get_hour", F_DateGetHour, 1, Registered::Always},
    {"date_get_minute", F_DateGetMinute, 1, Registered::Always},
    {"date_get_second", F_DateGetSecond, 1, Registered::Always},
    {"date_get_weekday", F_DateGetWeekday, 1, Registered::Always},
    {"date_get_day_of_year", F_DateGetDayOfYear, 1, Registered::Always},
    {"date_get_hour_of_year", F_DateGetHourOfYear, 1, Registered::Always},
    {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1, Registered::Always},
    {"date_get_second_of_year", F_DateGetSecondOfYear, 1, Registered::Always},
    {"date_year_span", F_DateYearSpan, 2, Registered::Always},
    {"date_month_span", F_DateMonthSpan, 2, Registered::Always},
    {"date_week_span", F_DateWeekSpan, 2, Registered::Always},
    {"date_day_span", F_DateDaySpan, 2, Registered::Always},
    {"date_hour_span", F_DateHourSpan, 2, Registered::Always},
    {"date_minute_span", F_DateMinuteSpan, 2, Registered::Always},
    {"date_second_span", F_DateSecondSpan, 2, Registered::Always},
    {"date_compare_datetime", F_DateCompareDatetime, 2, Registered::Always},
    {"date_compare_date", F_DateCompareDate, 2, Registered::Always},
    {"date_compare_time", F_DateCompareTime, 2, Registered::Always},
    {"date_date_of", F_DateDateOf, 1, Registered::Always},
    {"date_time_of", F_DateTimeOf, 1, Registered::Always},
    {"date_datetime_string", F_DateDatetimeString, 1, Registered::Always},
    {"date_date_string", F_DateDateString, 1, Registered::Always},
    {"date_time_string", F_DateTimeString, 1, Registered::Always},
    {"date_days_in_month", F_DateDaysInMonth, 1, Registered::Always},
    {"date_days_in_year", F_DateDaysInYear, 1, Registered::Always},
    {"date_leap_year", F_DateLeapYear, 1, Registered::Always},
    {"date_is_today", F_DateIsToday, 1, Registered::Always},
    {"date_set_timezone", F_DateSetTimezone, 1, Registered::Always},
    {"date_get_timezone", F_DateGetTimezone, 0, Registered::Always},
    {"game_set_speed", F_GameSetSpeed, 2, Registered::Always},
    {"game_get_speed", F_GameGetSpeed, 2, Registered::Always},
    {"extension_get_options", F_ExtensionGetOptions, 1, Registered::Always},
    {"extension_get_option_count", F_ExtensionGetOptionCount, 1, Registered::Always},
    {"extension_get_option_names", F_ExtensionGetOptionNames, 1, Registered::Always},
    {"extension_get_option_value", F_ExtensionGetOptionValue, 2, Registered::Always},
};

// A false answer leaves the name out altogether, unlike a Function_NotAvailable row, which keeps
// its name and its index.
bool Wanted(Registered when) {
    switch (when) {
    case Registered::NotInSteamMode:
        return !RunSettings_SteamMode();
    case Registered::NewerFormat:
        return RunSettings_NewPackageFormat();
    default:
        return true;
    }
}

} // namespace

// The result parameter has no name because nothing is handed back to the script. A string is
// printed straight from its record, while a value of another kind is converted to text first.
void F_ShowDebugMessage(RValue*, CVObjectBase*, CVObjectBase*, int32_t argumentCount, RValue* arguments) {
    // Takes the place of the argument when the call has none, so value can be read without a
    // further check and a bare call prints what an undefined value would.
    RValue missing;
    RValue_InitUndefined(&missing);
    const RValue* value = argumentCount > 0 ? &arguments[0] : &missing;
    if (RValue_Kind(value) == KIND_STRING) {
        const RefString* record = value->str;
        // A string value may come without a record or without text; it then prints as an empty
        // line.
        if (record == nullptr || record->text == nullptr) {
            PrintDebugText("", 0);
        } else {
            PrintDebugText(record->text, static_cast<size_t>(record->length));
        }
        return;
    }
    ScopedTextBuffer text(256);
    RValue_ToText(text.Get(), value);
    // The length is the distance from start to cursor, which relies on RValue_ToText leaving the
    // cursor just past the last character it wrote.
    PrintDebugText(text->start, static_cast<size_t>(text->cursor - text->start));
}

// Accepted rows are added in table order, so a row inserted in the middle shifts the index of the
// accepted rows after it.
void RegisterMiscFunctions() {
    for (const MiscBuiltin& builtin : kMiscBuiltins) {
        if (Wanted(builtin.when)) Function_Add(builtin.name, builtin.routine, builtin.argumentCount);
    }
}
