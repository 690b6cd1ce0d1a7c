#pragma once

#include <cstdint>

#include "script/value.h"

// The number conversions the data structures need: text to number as the engine reads numbers
// everywhere (the C library's prefix conversions), and values to numbers with the runtime's
// converter messages. The script runtime's own text parsers and value converters are not part of
// this library yet; these follow the same rules for the cases that reach a data structure and are
// meant to give way to them.

// Silent text conversions: false when no prefix of the text forms a number (the out value is then
// 0, or untouched for the bool form). A bool is a number above 0.5, else the whole text "true" or
// "false" in any case.
bool DsText_TryReal(const char* text, double* value);
bool DsText_TryInt64(const char* text, int64_t* value);
bool DsText_TryBool(const char* text, bool* value);

// A value as a double: numbers and bools as they are, 32-bit integers and refs (their low 32 bits)
// and 64-bit integers converted, strings parsed. Other kinds raise "REAL argument incorrect type
// %s", unset raises "REAL argument is unset", a text that is no number "unable to convert string
// \"%s\" to number"; each gives 0 when the report returns.
double DsValue_ToReal(const RValue* value);
// A value as a 32-bit integer: numbers truncated toward zero (the smallest integer when out of
// range), the integer kinds' low 32 bits, strings parsed; the I32 messages for the rest.
int32_t DsValue_ToInt32(const RValue* value);
// A 32-bit integer or ref kind's value: refs count by their low 32 bits, as 32-bit integers do.
inline int32_t DsValue_Int32Bits(const RValue* value) { return static_cast<int32_t>(value->i64 & 0xFFFFFFFF); }

// A value read the way a built-in reads a numeric argument: numbers and bools as they are, the
// integer kinds converted, a string whose first byte is a digit and an object converted as a
// script number; any other value raises "%s argument %d incorrect type (%s) expecting a Number
// (CVQR)" with the name and position given, and gives 0.
double DsValue_ReadNumberArgument(const RValue* value, const char* name, int32_t position);
