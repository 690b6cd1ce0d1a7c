#pragma once

#include "script/builtins/builtin_functions.h"

// The legacy calls into native libraries (not registered in Steam mode), over the external
// functions of external_functions.h.
//
// external_define (library, function, call type, result type, n, type 0 .. type n-1): the index
// of the definition (type 1 is a string, anything else a number). A wrong count, more than 16
// arguments and a string among more than 4 are runtime errors before anything is defined; a
// definition that fails is "Error defining an external function." with the result -1.
BuiltinRoutine F_ExternalDefine;
// external_call (id, arguments ...): -1 for a negative id (or none), else what the call gives.
BuiltinRoutine F_ExternalCall;
// external_free (library): unloads the library of that recorded path.
BuiltinRoutine F_ExternalFree;

// The options of the game's extension packages, by package name. A wrong argument count is
// reported first; an unknown package gives undefined.
BuiltinRoutine F_ExtensionGetOptions;
BuiltinRoutine F_ExtensionGetOptionCount;
BuiltinRoutine F_ExtensionGetOptionNames;
BuiltinRoutine F_ExtensionGetOptionValue;
