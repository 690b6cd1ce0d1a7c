/*
 * Passes the high-score calls straight on to the shared table and keeps nothing itself; a null
 * name from the table becomes "" before it is made a string.
 */
#include "system/builtins_highscore.h"

#include "objects/high_scores.h"
#include "script/argument_readers.h"
#include "script/builtin_routine.h"
#include "script/ref_string.h"

BUILTIN(F_HighscoreAdd, 2) { Highscore_Add(ArgGetString(args, 0), ArgGetInt32(args, 1)); }

BUILTIN(F_HighscoreClear, 0) { Highscore_Clear(); }

BUILTIN(F_HighscoreName, 1) {
    const char* name = Highscore_GetName(ArgGetInt32(args, 0));
    RValue_SetString(result, name != nullptr ? name : "");
}

BUILTIN(F_HighscoreValue, 1) { RValue_SetReal(result, Highscore_GetValue(ArgGetInt32(args, 0))); }
