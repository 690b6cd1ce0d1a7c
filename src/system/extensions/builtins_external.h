#pragma once

#include "script/builtins/builtin_functions.h"

// The legacy calls into native libraries (not registered in Steam mode). Their arguments are
// checked as ever, but no native library can be loaded by them yet: a definition or a call with a
// valid id raises a runtime error saying so, and never pretends to have worked.
//
// external_define (library, function, call type, result type, n, type 0 .. type n-1)
BuiltinRoutine F_ExternalDefine;
// external_call (id, arguments ...): -1 for a negative id (or none).
BuiltinRoutine F_ExternalCall;
// external_free (library)
BuiltinRoutine F_ExternalFree;

// The options of the game's extension packages, by package name. A wrong argument count is
// reported first; an unknown package gives undefined.
BuiltinRoutine F_ExtensionGetOptions;
BuiltinRoutine F_ExtensionGetOptionCount;
BuiltinRoutine F_ExtensionGetOptionNames;
BuiltinRoutine F_ExtensionGetOptionValue;
