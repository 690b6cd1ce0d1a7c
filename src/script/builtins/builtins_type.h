#pragma once

#include "script/builtins/builtin_functions.h"

// The routines of the type family: type tests, method values and weak references. The math
// registrar adds them in its interleaved order.
BuiltinRoutine F_IsBool, F_IsReal, F_IsNumeric, F_IsString, F_IsArray, F_IsUndefined, F_IsInt32, F_IsInt64,
    F_IsPtr, F_IsVec3, F_IsVec4, F_IsMatrix, F_IsStruct, F_CvAsm, F_Method, F_MethodGetIndex, F_MethodGetSelf,
    F_IsMethod, F_IsNaN, F_IsInfinity, F_TypeOfValue, F_InstanceOfValue, F_WeakRefCreate, F_WeakRefAlive,
    F_WeakRefAnyAlive;
