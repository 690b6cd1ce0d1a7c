#pragma once

#include <cstdint>

#include "script/values/number_truncation.h"
#include "script/values/value.h"

// The argument readers of built-ins: each reads argument i of a call as the type a built-in needs.
// A kind a reader does not accept is reported as "<built-in> argument <i + 1> incorrect type
// (<kind>) expecting ..." with the running built-in's name (`CurrentBuiltinName`); when the report
// returns (errors being captured), the reader yields its fallback.
//
// The common kinds are answered in place. A string whose first byte is a decimal digit, and a
// struct, are converted to a number first (as script `real()` would) and read again; `ArgGetBool`,
// `ArgGetPtr`, `ArgGetPtrOrInt` and `ArgGetString` take neither conversion.
//
// Integers are read by truncation toward zero; a number outside the 64-bit range (or NaN) reads as
// the smallest 64-bit integer, whose low 32 bits are 0.

// number above 0.5; bool not 0 (NaN true); int32, ref and int64 above 0; struct and ptr not null;
// undefined false. Fallback false.
bool ArgGetBool(const RValue* arguments, int32_t i);
// The numeric readers' other kinds than a number (a number is read in line: drawing built-ins
// read several a call).
float ArgGetFloatOfOther(const RValue* arguments, int32_t i);
int32_t ArgGetInt32OfOther(const RValue* arguments, int32_t i);
// Also accepts a string of '-' and a digit. Fallback 0.
inline float ArgGetFloat(const RValue* arguments, int32_t i) {
    const RValue* value = &arguments[i];
    return RValue_Kind(value) == KIND_NUMBER ? static_cast<float>(value->real) : ArgGetFloatOfOther(arguments, i);
}
// The low 32 bits of the 64-bit truncation. Fallback 0.
inline int32_t ArgGetInt32(const RValue* arguments, int32_t i) {
    const RValue* value = &arguments[i];
    return RValue_Kind(value) == KIND_NUMBER
               ? static_cast<int32_t>(static_cast<uint32_t>(TruncateToInt64(value->real)))
               : ArgGetInt32OfOther(arguments, i);
}
// Hexadecimal texts are read as 64-bit integers. Fallback 0.
int64_t ArgGetInt64(const RValue* arguments, int32_t i);
double ArgGetReal(const RValue* arguments, int32_t i);
// A negative number through the 32-bit truncation, others the low 32 bits of the 64-bit one.
uint32_t ArgGetUInt32(const RValue* arguments, int32_t i);
// Only a ptr. Fallback null.
void* ArgGetPtr(const RValue* arguments, int32_t i);
// A number, int32, ref, int64 or the bits of a ptr; not a bool. Fallback -1.
int64_t ArgGetPtrOrInt(const RValue* arguments, int32_t i);
// A string's own text ("" for a null record); numbers, bools, int32, ref, int64 and structs as
// their display text, made in the scratch arena and valid until the next `Scratch_Reset` (after
// the built-in call). Fallback "".
const char* ArgGetString(const RValue* arguments, int32_t i);
