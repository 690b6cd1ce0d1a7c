#pragma once

#include "script/builtins/builtin_functions.h"

// The high-score built-ins over the objects' table (objects/saves/high_scores.h): highscore_add (name,
// score as int32), highscore_clear, highscore_name (place 1 to 10: the name, "" for an entry
// without one or a place outside) and highscore_value (place: the score, 0 outside).
BuiltinRoutine F_HighscoreAdd;
BuiltinRoutine F_HighscoreClear;
BuiltinRoutine F_HighscoreName;
BuiltinRoutine F_HighscoreValue;
// (x1, y1, x2, y2): the table drawn by `Highscore_DrawTable`.
BuiltinRoutine F_DrawHighscore;

// The ten places in rows (y2 - y1) / 10 pixels apart from y1 down, each name at x1 and its score
// ("%d") ending at x2, in the current font, colour and alignment, through the text drawing the
// draw subsystem installs (system/system_hooks.h). False, drawing nothing, without it.
bool Highscore_DrawTable(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
