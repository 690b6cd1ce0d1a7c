#pragma once

#include "script/builtin_functions.h"

// The math registrar adds four families in one interleaved order; each family keeps its own
// routines by name and the registrar asks each in turn. A name no family knows yet is registered
// as not available.
BuiltinFn MathFamily_Find(const char* name);
BuiltinFn StringFamily_Find(const char* name);
BuiltinFn ArrayFamily_Find(const char* name);
BuiltinFn TypeFamily_Find(const char* name);
