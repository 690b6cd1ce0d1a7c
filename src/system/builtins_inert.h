#pragma once

#include "script/builtins/builtin_functions.h"

// The built-ins of other platforms (consoles, phones, other Windows app models). Games are built
// once for many devices, so their code may name functions that only another platform carries
// out; every such name is registered so that the package loads and runs. None of these routines
// reads its arguments.

// Each routine's comment starts with what it answers, a sentence the reference of the built-ins
// (tools/builtin_names/reference.py) lists the names under.

// Answers the real -1.
BuiltinRoutine Inert_MinusOne;
// Answers the real 0. Also the routine of extension_stubfunc_real.
BuiltinRoutine Inert_Zero;
// Answers the real 0 after the line "Windows8 functionality not supported" on the output console.
BuiltinRoutine Inert_Windows8;
// Answers the real 0 after the line "Windows UWP functionality not supported" on the output console.
BuiltinRoutine Inert_UWP;
