#pragma once

#include "script/builtins/builtin_functions.h"

// The OS, device and display queries of the general engine family (builtins_corvel.cpp registers
// them): os_get_info and os_get_config, the user's language and region, the network state, opening
// URLs, the display's DPI and the engine's timer.
BuiltinRoutine F_OsGetInfo;
BuiltinRoutine F_OsGetConfig;
BuiltinRoutine F_OsGetLanguage;
BuiltinRoutine F_OsGetRegion;
// No argument, or 0, 1 or 2: whether the machine has a network connection; any other value is a
// runtime error and false.
BuiltinRoutine F_OsIsNetworkConnected;
// url_open and its two longer forms, which read only their first argument.
BuiltinRoutine F_UrlOpen;
BuiltinRoutine F_UrlOpenExt;
BuiltinRoutine F_UrlGetDomain;
BuiltinRoutine F_DisplayGetDpiX;
BuiltinRoutine F_DisplayGetDpiY;
// Microseconds since the program started.
BuiltinRoutine F_GetTimer;
