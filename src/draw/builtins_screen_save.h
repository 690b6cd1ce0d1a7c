#pragma once

#include "script/builtins/builtin_functions.h"

// screen_save and screen_save_part, registered by the graphics registrar.
BuiltinRoutine F_ScreenSave;
BuiltinRoutine F_ScreenSavePart;
