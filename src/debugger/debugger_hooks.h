#pragma once

// What the debugger installs into the foundation at start-up (foundation_hooks.h): its console
// capture as the console tap, its memory report, and the profiler's report.
void Debugger_InstallHooks();
