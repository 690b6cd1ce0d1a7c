/*
 * Connects the script's display functions to the graphics device, the frame pacer and the sleep
 * margin; each routine passes its arguments on or returns one value.
 */
#include "graphics/builtins_display.h"

#include <algorithm>

#include "foundation/timing.h"
#include "graphics/frame_pacer.h"
#include "graphics/graphics_device.h"
#include "script/argument_readers.h"
#include "script/builtin_routine.h"
#include "script/value.h"
#include "system/main_window.h"

BUILTIN(F_DisplayGetFrequency, 0) { RValue_SetReal(result, GR_D3D_GetRefreshRate()); }

BUILTIN(F_DisplayReset, 2) {
    // Only the low byte counts, so 260 asks for level 4; both settings go in before the reset
    // request.
    GR_D3D_SetMultisampleLevel(ArgGetInt32(args, 0) & 0xFF);
    if (argc >= 2) GR_D3D_SetVsync(ArgGetBool(args, 1));
    Window_RequestDisplayReset();
}

BUILTIN(F_DisplaySetTimingMethod, 1) { GR_SetTimingMethod(ArgGetInt32(args, 0)); }
BUILTIN(F_DisplayGetTimingMethod, 0) { RValue_SetReal(result, GR_GetTimingMethod()); }
BUILTIN(F_DisplaySetSleepMargin, 1) { Timing_SetSleepMargin(std::max(0, ArgGetInt32(args, 0))); }
BUILTIN(F_DisplayGetSleepMargin, 0) { RValue_SetReal(result, Timing_GetSleepMargin()); }
