#pragma once

#include "script/builtins/builtin_functions.h"

// show_debug_message (value): the value's text on the error console, a string as it stands and
// anything else in its display text form. A text of at most 1024 bytes is one line; a longer one
// is printed in pieces of 1023 bytes without line breaks, the last piece ending the line.
BuiltinRoutine F_ShowDebugMessage;
