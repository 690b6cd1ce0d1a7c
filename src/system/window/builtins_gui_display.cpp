/*
 * Script entry points for the GUI's settings and the application surface's switches. The two GUI
 * setters store their settings first and then run the guiSettingsChanged hook, so whatever listens
 * there finds the new values. The getters and surface switches go straight to the shared state and
 * run no hook.
 */
#include "system/window/builtins_gui_display.h"

#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/values/ref_array.h"
#include "script/values/value.h"
#include "system/system_hooks.h"
#include "system/window/app_surface.h"
#include "system/window/gui_transform.h"
#include "system/window/view_mappings.h"

namespace {

void ApplyGuiSettings() {
    // The hook may be unset, and then the settings are just stored.
    if (SystemHooks_Get().guiSettingsChanged != nullptr) SystemHooks_Get().guiSettingsChanged();
}

} // namespace

BUILTIN(F_DisplaySetGuiSize, 2) {
    Gui_SetSize(ArgGetInt32(args, 0), ArgGetInt32(args, 1));
    ApplyGuiSettings();
    RValue_SetReal(result, 0);
}

// Registered with two arguments; up to four are read.
BUILTIN(F_DisplaySetGuiMaximise, 2) {
    // With three arguments the count is 3, so the fourth value stays 0 here and is not taken up as
    // an offset.
    float values[4] = {0, 0, 0, 0};
    const int32_t count = argc < 4 ? argc : 4;
    for (int32_t i = 0; i < count; ++i) values[i] = ArgGetFloat(args, i);
    Gui_SetMaximise(count, values);
    ApplyGuiSettings();
}

BUILTIN(F_DisplayGetGuiWidth, 0) { RValue_SetReal(result, Gui_GetWidth()); }

BUILTIN(F_DisplayGetGuiHeight, 0) { RValue_SetReal(result, Gui_GetHeight()); }

// Numbers above 0.5 switch it on: 1 does, 0.5 and 0 do not.
BUILTIN(F_ApplicationSurfaceEnable, 1) { AppSurface_Enable(ArgGetReal(args, 0) > 0.5); }

BUILTIN(F_ApplicationSurfaceIsEnabled, 0) { RValue_SetReal(result, AppSurface_State().enabled ? 1 : 0); }

BUILTIN(F_ApplicationSurfaceDrawEnable, 1) { AppSurface_State().drawToWindow = ArgGetReal(args, 0) > 0.5; }

BUILTIN(F_ApplicationGetPosition, 0) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
    CreateArrayOfReals(result, 4, static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
                       static_cast<double>(bottom));
}
