/*
 * Gives script calls that have no work to do on this platform a fixed real result, either silently
 * or after one line on the output console. The table below ties only the two printing routines to
 * script names, and RegisterUWPStubs hands it over in one call. The routines keep nothing between
 * calls, so the answer is the same however often a script asks.
 */
#include "system/builtins_inert.h"

#include "foundation/text/console.h"
#include "script/builtins/builtin_routine.h"
#include "system/system_registrars.h"

// Sets the result and prints nothing, so repeated calls leave no trace on the console.
BUILTIN(Inert_MinusOne, 0) { RValue_SetReal(result, -1); }

// The script sees the same real 0 from this routine as from the two printing ones below; only the
// console line differs.
BUILTIN(Inert_Zero, 0) { RValue_SetReal(result, 0); }

// Shared by all the win8_ rows of the table, so the message names the family and not the function
// the script called.
BUILTIN(Inert_Windows8, 0) {
    // Printed on each call, with no once-only guard: a script that calls such a name in a loop
    // repeats the line every time round.
    OutputConsole->Output("Windows8 functionality not supported\n");
    // A real is set even for names called for their effect: win8_livetile_tile_clear gives 0, just
    // as win8_device_touchscreen_available does.
    RValue_SetReal(result, 0);
}

// The uwp_ rows have a routine of their own so that the console line names the right family.
BUILTIN(Inert_UWP, 0) {
    OutputConsole->Output("Windows UWP functionality not supported\n");
    RValue_SetReal(result, 0);
}

namespace {

// The Windows 8 names, then the UWP ones; registered right after the general engine family. The
// argument counts are never read, so every name takes any number.
constexpr BuiltinRow kWindowsAppBuiltins[] = {
    {"win8_livetile_tile_notification", Inert_Windows8, -1},
    {"win8_livetile_tile_clear", Inert_Windows8, -1},
    {"win8_livetile_badge_notification", Inert_Windows8, -1},
    {"win8_livetile_badge_clear", Inert_Windows8, -1},
    {"win8_livetile_queue_enable", Inert_Windows8, -1},
    {"win8_appbar_enable", Inert_Windows8, -1},
    {"win8_appbar_add_element", Inert_Windows8, -1},
    {"win8_appbar_remove_element", Inert_Windows8, -1},
    {"win8_share_image", Inert_Windows8, -1},
    {"win8_share_screenshot", Inert_Windows8, -1},
    {"win8_share_file", Inert_Windows8, -1},
    {"win8_share_url", Inert_Windows8, -1},
    {"win8_share_text", Inert_Windows8, -1},
    {"win8_settingscharm_add_entry", Inert_Windows8, -1},
    {"win8_settingscharm_add_html_entry", Inert_Windows8, -1},
    {"win8_settingscharm_add_xaml_entry", Inert_Windows8, -1},
    {"win8_settingscharm_set_xaml_property", Inert_Windows8, -1},
    {"win8_settingscharm_get_xaml_property", Inert_Windows8, -1},
    {"win8_settingscharm_remove_entry", Inert_Windows8, -1},
    {"win8_search_enable", Inert_Windows8, -1},
    {"win8_search_disable", Inert_Windows8, -1},
    {"win8_search_add_suggestions", Inert_Windows8, -1},
    {"win8_device_touchscreen_available", Inert_Windows8, -1},
    {"win8_secondarytile_pin", Inert_Windows8, -1},
    {"win8_secondarytile_delete", Inert_Windows8, -1},
    {"win8_secondarytile_badge_notification", Inert_Windows8, -1},
    {"win8_livetile_notification_begin", Inert_Windows8, -1},
    {"win8_livetile_notification_secondary_begin", Inert_Windows8, -1},
    {"win8_livetile_notification_expiry", Inert_Windows8, -1},
    {"win8_livetile_notification_tag", Inert_Windows8, -1},
    {"win8_livetile_notification_text_add", Inert_Windows8, -1},
    {"win8_livetile_notification_image_add", Inert_Windows8, -1},
    {"win8_livetile_notification_end", Inert_Windows8, -1},
    {"uwp_livetile_tile_clear", Inert_UWP, -1},
    {"uwp_livetile_badge_notification", Inert_UWP, -1},
    {"uwp_livetile_badge_clear", Inert_UWP, -1},
    {"uwp_livetile_queue_enable", Inert_UWP, -1},
    {"uwp_secondarytile_pin", Inert_UWP, -1},
    {"uwp_secondarytile_delete", Inert_UWP, -1},
    {"uwp_secondarytile_badge_notification", Inert_UWP, -1},
    {"uwp_secondarytile_tile_clear", Inert_UWP, -1},
    {"uwp_secondarytile_badge_clear", Inert_UWP, -1},
    {"uwp_livetile_notification_begin", Inert_UWP, -1},
    {"uwp_livetile_notification_secondary_begin", Inert_UWP, -1},
    {"uwp_livetile_notification_expiry", Inert_UWP, -1},
    {"uwp_livetile_notification_tag", Inert_UWP, -1},
    {"uwp_livetile_notification_text_add", Inert_UWP, -1},
    {"uwp_livetile_notification_image_add", Inert_UWP, -1},
    {"uwp_livetile_notification_end", Inert_UWP, -1},
    {"uwp_livetile_notification_template_add", Inert_UWP, -1},
    {"uwp_appbar_enable", Inert_UWP, -1},
    {"uwp_appbar_add_element", Inert_UWP, -1},
    {"uwp_appbar_remove_element", Inert_UWP, -1},
    {"uwp_device_touchscreen_available", Inert_UWP, -1},
};

} // namespace

// The array is passed with neither a count nor an end row, so its length has to come from its
// type: pass the array itself, not a pointer to it.
void RegisterUWPStubs() { Function_AddTable(kWindowsAppBuiltins); }
