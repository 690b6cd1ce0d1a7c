/*
 * Answers the OS and browser built-in variables through one getter per variable, listed in a table
 * that RegisterOSVariables hands to the built-in variables. The values are worked out on each
 * read; os_version asks for the kernel release and parses it every time.
 */
#include "system/os/os_variables.h"

#include "platform/os_info/kernel_release.h"
#include "script/builtins/builtin_variable_rules.h"
#include "script/builtins/builtin_variables.h"
#include "system/window/main_window.h"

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

// The row order is the order in which the variables are appended, so it is part of the behaviour.
constexpr BuiltinVariableRow kOSRows[] = {
    {"os_type", GV_OsType},       {"os_device", GV_OsDevice},         {"os_version", GV_OsVersion},
    {"os_browser", GV_OsBrowser}, {"browser_width", GV_BrowserWidth}, {"browser_height", GV_BrowserHeight},
};

} // namespace

double GetOSType() { return kOsTypeLinux; }

double OsVersion_FromRelease(const char* release) {
    if (release == nullptr) return -1.0;
    // Reads one decimal number and moves the caller's cursor past it; fails when no digit stands
    // there.
    const auto number = [](const char*& at, int64_t* value) {
        if (*at < '0' || *at > '9') return false;
        *value = 0;
        while (*at >= '0' && *at <= '9') {
            *value = *value * 10 + (*at - '0');
            // Tested after each digit, so a long run of digits cannot overflow, and a minor of
            // 65536 cannot carry into the major part.
            if (*value > 0xFFFF) return false;
            ++at;
        }
        return true;
    };
    const char* at = release;
    int64_t major = 0, minor = 0;
    // The order matters: the '.' is stepped over only after the major number. For "6" the
    // terminator is not '.', so it stops before reading further.
    if (!number(at, &major) || *at++ != '.' || !number(at, &minor)) return -1.0;
    // The largest result, 65535.65535, is 4294967295: too big for int32_t, but exact in a double.
    return static_cast<double>(major * 65536 + minor);
}

double GetOSVersion() {
    char release[256];
    return OsInfo_KernelRelease(release, sizeof release) ? OsVersion_FromRelease(release) : -1.0;
}

void RegisterOSVariables() {
    BuiltinVariable_AddTable(kOSRows);
}
