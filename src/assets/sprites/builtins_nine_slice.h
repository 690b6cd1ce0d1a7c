#pragma once

#include "script/builtins/builtin_functions.h"

// The nine-slice built-ins of the resource registrar, over the settings object (nine_slice.h) and
// the sprite table.
BuiltinRoutine F_SpriteGetNineslice;
BuiltinRoutine F_SpriteSetNineslice;
BuiltinRoutine F_SpriteNinesliceCreate;
