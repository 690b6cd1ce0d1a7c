#pragma once

#include <cstdint>

#include "script/builtins/builtin_functions.h"
#include "script/values/value.h"

class RefDynamicArrayOfRValue;

// The element get and set built-ins do their work here on a value, for engine code that has the
// array value rather than an argument array. `arrayValue` may also be a pointer value (kind
// `KIND_PTR`) to the value that holds the array, as element reads for writing give them. Each
// raises the built-in's own runtime errors.

// array_get: result becomes a copy of element `index`, or with `forWrite` a pointer value to it
// (a non-array element first replaced by a new empty array).
void Array_GetOnValue(RValue* result, RValue* arrayValue, int32_t index, bool forWrite);
// array_set: element `index` becomes a copy of `element`, growing the array (in place, no
// copy-on-write).
void Array_SetOnValue(RValue* arrayValue, int32_t index, const RValue* element);
// array_set_2D: element `column` of row `row` becomes a copy of `element`; the outer array grows
// to hold the row and a row that is not an array becomes one.
void Array_Set2DOnValue(RValue* arrayValue, int32_t row, int32_t column, const RValue* element);

// 0 exactly when the two arrays have equal lengths and pairwise equal elements (numbers within
// `MathEpsilon`, nested arrays compared the same way); otherwise the first difference the walk
// meets. A pair of arrays met again inside its own comparison (arrays that contain themselves)
// counts as equal there, so cyclic arrays compare without end-less recursion. A null array counts
// as empty. Arrays nested deeper than `VALUE_NESTING_LIMIT` are a runtime error (non-zero while
// errors are captured).
int32_t Array_CompareElements(const RefDynamicArrayOfRValue* x, const RefDynamicArrayOfRValue* y);

// The routines of the array family. The math registrar adds them in its interleaved order.
BuiltinRoutine F_ArrayLength, F_ArrayLength2D, F_ArrayHeight2D, F_ArrayGet, F_ArraySet, F_ArraySetPre,
    F_ArraySetPost, F_ArrayGet2D, F_ArraySet2D, F_ArraySet2DPre, F_ArraySet2DPost, F_ArrayEquals, F_ArrayCreate,
    F_ArrayCopy, F_ArrayResize, F_ArrayPush, F_ArrayPop, F_ArrayInsert, F_ArrayDelete, F_ArraySort, F_ArraySetOwner;
