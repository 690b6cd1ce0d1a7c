#pragma once

#include "script/builtins/builtin_functions.h"

// The break-on-error switch of the error dialog, which debug_event "BreakOnError" turns on for
// the rest of the run. Off at start.
extern bool BreakOnErrorFlag;

// show_debug_overlay (flag): shows or hides the debug overlay.
BuiltinRoutine F_ShowDebugOverlay;

// debug_event (text): the text is recorded as a memory-recorder event and compared with the
// debug commands, each by its first few characters only ("DumpMe" runs "DumpMemory"); the first
// that matches runs. The result is a new struct, which "DumpMemory" and "ResourceCounts" fill.
BuiltinRoutine F_DebugEvent;
