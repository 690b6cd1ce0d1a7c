#pragma once

#include <cmath>
#include <cstdint>

#include "script/values/number_truncation.h"
#include "script/values/value.h"
#include "script/values/value_converters.h"

// The conversions every built-in variable accessor shares, so that each family reads its
// assigned values by the same rules.

// A getter's number: out becomes the real, and the read succeeded.
inline bool BuiltinVariable_SetReal(RValue* out, double number) {
    RValue_SetReal(out, number);
    return true;
}

// What a getter gives where the variable has no value (an instance variable read without an
// instance): undefined, and the read succeeded.
inline bool BuiltinVariable_SetUndefined(RValue* out) {
    RValue_SetUndefined(out);
    return true;
}

// A number as it stands; any other kind through the converter, which reports its own errors.
inline double BuiltinVariable_Number(const RValue* value) {
    return RValue_Kind(value) == KIND_NUMBER ? value->real : RValue_ToReal(value);
}

// The number narrowed to single precision, as the instance's float fields keep it.
inline float BuiltinVariable_Float(const RValue* value) {
    return NarrowToFloat(BuiltinVariable_Number(value));
}

// To the nearest integer, halves to the even neighbour (the default rounding mode).
inline int32_t BuiltinVariable_Round(double number) { return TruncateToInt32(std::nearbyint(number)); }
// The same in 64 bits, for colours that read back unsigned.
inline int64_t BuiltinVariable_Round64(double number) { return TruncateToInt64(std::nearbyint(number)); }
// Narrowed to a float first, then rounded.
inline int32_t BuiltinVariable_RoundThroughFloat(double number) {
    return TruncateToInt32(std::nearbyint(static_cast<double>(NarrowToFloat(number))));
}

// The three ways an assignment reads as true: the rounded value is 1 or more; the value rounded
// through single precision is not 0 (so -1 counts); the unrounded value is above one half.
inline bool BuiltinVariable_Positive(double number) { return std::nearbyint(number) > 0.5; }
inline bool BuiltinVariable_NonZero(double number) { return BuiltinVariable_RoundThroughFloat(number) != 0; }
inline bool BuiltinVariable_OverOneHalf(double number) { return number > 0.5; }

// Array variables test their index with one unsigned comparison: anything outside 0..count-1,
// negative indexes and no index at all included, selects element 0.
inline int32_t BuiltinVariable_ClampIndex(int32_t index, int32_t count) {
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(count) ? index : 0;
}
