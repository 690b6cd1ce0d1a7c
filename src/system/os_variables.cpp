#include "system/os_variables.h"

#include "script/builtin_variable_rules.h"
#include "script/builtin_variables.h"
#include "system/main_window.h"

namespace {

bool GV_OsType(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, GetOSType());
}
bool GV_OsDevice(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, -1.0);
}
bool GV_OsVersion(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, GetOSVersion());
}
bool GV_OsBrowser(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, -1.0);
}

// The back buffer's size, which the graphics device records with the window; 0 without a device.
bool GV_BrowserWidth(CVObjectBase*, int32_t, RValue* out) {
    int32_t width, height;
    Window_GetBackBufferSize(&width, &height);
    return BuiltinVariable_SetReal(out, width);
}
bool GV_BrowserHeight(CVObjectBase*, int32_t, RValue* out) {
    int32_t width, height;
    Window_GetBackBufferSize(&width, &height);
    return BuiltinVariable_SetReal(out, height);
}

constexpr BuiltinVariableRow kOSRows[] = {
    {"os_type", GV_OsType},       {"os_device", GV_OsDevice},         {"os_version", GV_OsVersion},
    {"os_browser", GV_OsBrowser}, {"browser_width", GV_BrowserWidth}, {"browser_height", GV_BrowserHeight},
};

} // namespace

double GetOSType() { return 0.0; }

// The version is read from the system's own version resource, which only the desktop it was made
// for has; elsewhere there is none, and the answer is the "cannot tell" value.
double GetOSVersion() { return -1.0; }

void RegisterOSVariables() {
    BuiltinVariable_AddTable(kOSRows);
}
