#pragma once

#include "script/builtins/builtin_functions.h"

// game_set_speed (value, type): the game-speed timer's rate, type 0 in frames per second, type 1
// in microseconds per frame; 0 stops the fixed rate whatever the type, another type changes
// nothing, and a negative value is refused ("game time can't run backwards").
BuiltinRoutine F_GameSetSpeed;
// game_get_speed (type): frames per second for type 0, microseconds per frame otherwise; 0 while
// no fixed rate is set.
BuiltinRoutine F_GameGetSpeed;
