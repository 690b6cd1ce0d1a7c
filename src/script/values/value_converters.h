#pragma once

#include <cstdint>

#include "script/values/value.h"

// The value converters: one value read as a plain type for engine code, with their own messages
// (reported as runtime errors; when a report returns, the converter yields 0, false or null).
// Texts are read by their leading part with the engine's text-to-number rules; structs are
// converted to a number first and read again.

// number and bool above 0.5; a text as a bool ("true", "false" in any case, or a number above
// 0.5); ptr and struct not null; int32, ref, int64 above 0; undefined false.
bool RValue_ToBool(const RValue* value);
// number and bool truncated to 32 bits (-2147483648 out of range); a decimal text; the low 32
// bits of int64 and ptr.
int32_t RValue_ToInt32(const RValue* value);
int64_t RValue_ToInt64(const RValue* value);
// A text as a hexadecimal integer; the pointer bits of array, ptr and struct.
void* RValue_ToPtr(const RValue* value);
double RValue_ToReal(const RValue* value);
