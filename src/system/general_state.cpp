/*
 * Keeps one program-wide record of pause flags and allowed orientations and passes startup,
 * shutdown and orientation changes to the platform hooks. General_Startup resets the record, so
 * orientations must be set after it.
 */
#include "system/general_state.h"

#include "system/platform_hooks.h"

namespace {

GeneralState g_general;

} // namespace

GeneralState& General() { return g_general; }

void GeneralState_Reset() { g_general = GeneralState{}; }

void General_Startup() {
    GeneralState_Reset();
    PlatformHook_Startup();
    PlatformHook_PowerSave(false);
}

void General_Shutdown() { PlatformHook_Shutdown(); }

void Orientation_SetOptions(const OrientationOptions& options) {
    g_general.orientations = options;
    PlatformHook_SetOrientations(options.landscape, options.portrait, options.landscapeFlipped,
                                 options.portraitFlipped);
}
