#pragma once

#include "script/builtins/builtin_functions.h"

// The built-ins of other platforms (consoles, phones, other Windows app models). Games are built
// once for many devices, so their code may name functions that only another platform carries
// out; every such name is registered so that the package loads and runs. None of these routines
// reads its arguments.

// The real -1.
BuiltinRoutine Inert_MinusOne;
// The real 0 (also the routine of extension_stubfunc_real).
BuiltinRoutine Inert_Zero;
// The real 0, after "Windows8 functionality not supported\n" on the output console.
BuiltinRoutine Inert_Windows8;
// The real 0, after "Windows UWP functionality not supported\n" on the output console.
BuiltinRoutine Inert_UWP;
