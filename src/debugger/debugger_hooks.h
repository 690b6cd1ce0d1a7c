#pragma once

// What the debugger installs into the lower floors at start-up: into the foundation
// (foundation_hooks.h) its console capture as the console tap, its memory report and the
// profiler's report; into the net floor (net_hooks.h) its server's logins, records and departures.
void Debugger_InstallHooks();
