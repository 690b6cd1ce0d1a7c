#pragma once

#include "script/builtins/builtin_functions.h"

// The display built-ins over the graphics device and its frame pacing: the refresh rate, a reset
// of the antialiasing level and vsync (applied as a window change at the next tick), the frame
// timing method and the frame wait's sleep margin. The graphics registrar (src/draw/) registers
// them in their places.
BuiltinRoutine F_DisplayGetFrequency;
// Registered with one argument and reads two: called with one, vsync stays as it is.
BuiltinRoutine F_DisplayReset;
BuiltinRoutine F_DisplaySetTimingMethod;
BuiltinRoutine F_DisplayGetTimingMethod;
// A margin below 0 counts as 0.
BuiltinRoutine F_DisplaySetSleepMargin;
BuiltinRoutine F_DisplayGetSleepMargin;
