#pragma once

#include "script/builtin_functions.h"

// The high-score built-ins over the objects' table (objects/high_scores.h): highscore_add (name,
// score as int32), highscore_clear, highscore_name (place 1 to 10: the name, "" for an entry
// without one or a place outside) and highscore_value (place: the score, 0 outside).
BuiltinRoutine F_HighscoreAdd;
BuiltinRoutine F_HighscoreClear;
BuiltinRoutine F_HighscoreName;
BuiltinRoutine F_HighscoreValue;
