#pragma once

// The OS and browser built-in variables, all read-only: os_type, os_device, os_version,
// os_browser, browser_width and browser_height. Appended to the global variables, after the
// engine's own, in that order.
void RegisterOSVariables();

// The OS kind the engine reports: 0, the desktop it was made for; the gamepad mappings, the
// debugger and the profiler read the same.
double GetOSType();
// major x 65536 + minor of the OS version when the system names one, else -1.
double GetOSVersion();
