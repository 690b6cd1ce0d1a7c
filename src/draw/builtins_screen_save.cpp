/*
 * Passes a string, and for a partial save four integers in script order, from the script's
 * arguments to the screen-save functions.
 */
#include "draw/builtins_screen_save.h"

#include "draw/screen_save.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"

BUILTIN(F_ScreenSave, 1) { Screen_Save(ArgGetString(args, 0)); }

BUILTIN(F_ScreenSavePart, 5) {
    Screen_SavePart(ArgGetString(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2), ArgGetInt32(args, 3),
                    ArgGetInt32(args, 4));
}
