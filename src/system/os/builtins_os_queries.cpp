/*
 * Answers script questions about the machine and the running game, and opens URLs. Most routines
 * pass on a single value from the OS, window, timing or game-header code. The URL routines and the
 * network query check their arguments first and store a failure answer before they raise an error.
 */
#include "system/os/builtins_os_queries.h"

#include "foundation/run/timing.h"
#include "platform/os_info/network_state.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/package/game_header.h"
#include "script/values/ref_string.h"
#include "system/os/os_info_map.h"
#include "system/os/os_language.h"
#include "system/os/url_open.h"
#include "system/window/main_window.h"

namespace {

// The three ways of asking os_is_network_connected takes all ask the same question here.
constexpr int32_t kNetworkProbes = 3;

// url_open's checks of its one text, then its work; the result stays 0 after an error.
void OpenFirstArgument(RValue* result, int32_t argc, const RValue* args) {
    RValue_SetReal(result, 0);
    // The count is tested before args[0] is touched, since without arguments there is no first
    // value to look at. A number is refused here and not turned into text.
    if (argc != 1) return ReportRuntimeError("Illegal argument count");
    if (RValue_Kind(&args[0]) != KIND_STRING) return ReportRuntimeError("Illegal argument type");
    RValue_SetReal(result, UrlOpen(ArgGetString(args, 0)));
}

} // namespace

// Each call builds a new map and answers its handle, so the map is the script's to destroy.
BUILTIN(F_OsGetInfo, 0) { RValue_SetReal(result, OSInfo_CreateMap()); }
BUILTIN(F_OsGetConfig, 0) { RValue_SetString(result, g_GameHeader.configName.c_str()); }
BUILTIN(F_OsGetLanguage, 0) { RValue_SetString(result, GetOSLanguage()); }
BUILTIN(F_OsGetRegion, 0) { RValue_SetString(result, GetOSRegion().c_str()); }

BUILTIN(F_OsIsNetworkConnected, 0) {
    // The argument is optional, so argc decides whether it may be read. A valid probe number has
    // no effect on the answer.
    if (argc > 0) {
        const int32_t probe = ArgGetInt32(args, 0);
        if (probe < 0 || probe >= kNetworkProbes) {
            RValue_SetBool(result, false);
            return ReportRuntimeError("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n",
                                      probe);
        }
    }
    RValue_SetBool(result, OsInfo_IsNetworkConnected());
}

BUILTIN(F_UrlOpen, 0) { OpenFirstArgument(result, argc, args); }
// Reduces the count to 1 or 0: a call with three arguments passes the check for exactly one, and a
// call with none still raises the count error.
BUILTIN(F_UrlOpenExt, 0) { OpenFirstArgument(result, argc > 0 ? 1 : 0, args); }
BUILTIN(F_UrlGetDomain, 0) { RValue_SetString(result, "localhost"); }

BUILTIN(F_DisplayGetDpiX, 0) {
    double x, y;
    // The window code gives both axes together; each of the two routines keeps one.
    Window_GetDisplayDpi(&x, &y);
    RValue_SetReal(result, x);
}
BUILTIN(F_DisplayGetDpiY, 0) {
    double x, y;
    Window_GetDisplayDpi(&x, &y);
    RValue_SetReal(result, y);
}

// A double holds whole numbers exactly up to 2^53, which in microseconds is about 285 years.
BUILTIN(F_GetTimer, 0) { RValue_SetReal(result, static_cast<double>(Timing_Time())); }
