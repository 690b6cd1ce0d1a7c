#pragma once

#include "script/builtins/builtin_functions.h"

// The GUI size built-ins of the general engine family (builtins_corvel.cpp registers them).
BuiltinRoutine F_DisplaySetGuiSize;
BuiltinRoutine F_DisplaySetGuiMaximise;
BuiltinRoutine F_DisplayGetGuiWidth;
BuiltinRoutine F_DisplayGetGuiHeight;
// The application surface's switches.
BuiltinRoutine F_ApplicationSurfaceEnable;
BuiltinRoutine F_ApplicationSurfaceIsEnabled;
BuiltinRoutine F_ApplicationSurfaceDrawEnable;
// Where the application surface shows in the window: [left, top, right, bottom].
BuiltinRoutine F_ApplicationGetPosition;
