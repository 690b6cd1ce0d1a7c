#pragma once

#include <cstdint>

#include "script/values/value.h"

// The one three-way comparison of script values inside data structures (and of the runtime's array
// sorting and equality, which pass report = true): -1 when left is less, 0 when equal, 1 when
// greater, and -2 when undefined meets a number, struct, integer, bool or ref. Numbers and bools
// are equal within epsilon; a number against a 32-bit integer is compared in single precision;
// strings against numbers are parsed and compared exactly; strings compare bytewise. Only the low
// 24 bits of each kind word count, so nested-structure marks are ignored.
//
// "Cannot compare unset variables" is raised whatever the report flag (0 when the report returns);
// with report on, an array against a scalar raises "Illegal array use" (1 when it returns) and a
// string that is no number raises its conversion error (1 when it returns).
int32_t CompareValues(const RValue* left, const RValue* right, double epsilon, bool report);
