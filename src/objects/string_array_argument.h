#pragma once

#include <cstdint>

struct RValue;

// A list of texts from argument i of a built-in: a string gives one text, an array its string
// elements in order (others are skipped). Anything else prints "%s: parameter %d should be string
// or array of strings\n", and an array without elements "%s: array parameter %d invalid\n", on the
// output console with `name` and i + 1, and answers null. The array is a new block of the memory
// manager that the caller frees; the texts belong to the argument's values.
const char** GetStringArrayArgument(const RValue* arguments, int32_t i, const char* name, int32_t* count);
