#pragma once

// The OS and browser built-in variables, all read-only: os_type, os_device, os_version,
// os_browser, browser_width and browser_height. Appended to the global variables, after the
// engine's own, in that order.
void RegisterOSVariables();

// The OS kind the engine reports: Linux, which is what it runs on, so that a game that branches on
// the platform sees the truth; the gamepad mappings, the debugger and the profiler read the same.
constexpr double kOsTypeLinux = 6.0;
double GetOSType();
// major x 65536 + minor of the running kernel's release ("6.1.0-18-amd64" gives 393217), else -1.
double GetOSVersion();
// The same for a release text: its leading "MAJOR.MINOR", each at most 65535; -1 when it has none.
double OsVersion_FromRelease(const char* release);
