#pragma once

#include "script/builtins/builtin_functions.h"

// debug_get_callstack ([maximum depth]): an array of the running script calls, innermost first,
// at most that many (100 without an argument), each "NAME:LINE" (the name alone for code without
// debug information), and the number 0 as its last element.
BuiltinRoutine F_DebugGetCallstack;
