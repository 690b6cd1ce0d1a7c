/*
 * Lets scripts read the refresh rate and tune antialiasing, vsync and frame waiting; no state is
 * kept here, as values go straight to the device, the pacer or the timing code.
 */
#include "graphics/device/builtins_display.h"

#include <algorithm>

#include "foundation/run/timing.h"
#include "graphics/device/frame_pacer.h"
#include "graphics/device/graphics_device.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/values/value.h"
#include "system/window/main_window.h"

BUILTIN(F_DisplayGetFrequency, 0) { RValue_SetReal(result, GR_D3D_GetRefreshRate()); }

BUILTIN(F_DisplayReset, 2) {
    GR_D3D_SetMultisampleLevel(ArgGetInt32(args, 0) & 0xFF);
    if (argc >= 2) GR_D3D_SetVsync(ArgGetBool(args, 1));
    // Asked for last, when the multisample level and any vsync change are already set.
    Window_RequestDisplayReset();
}

BUILTIN(F_DisplaySetTimingMethod, 1) { GR_SetTimingMethod(ArgGetInt32(args, 0)); }
BUILTIN(F_DisplayGetTimingMethod, 0) { RValue_SetReal(result, GR_GetTimingMethod()); }
BUILTIN(F_DisplaySetSleepMargin, 1) { Timing_SetSleepMargin(std::max(0, ArgGetInt32(args, 0))); }
BUILTIN(F_DisplayGetSleepMargin, 0) { RValue_SetReal(result, Timing_GetSleepMargin()); }
