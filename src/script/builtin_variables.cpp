/*
 * Answers each built-in variable lookup as not found: -1 or null.
 */
#include "script/builtin_variables.h"

int32_t BuiltinVariable_Find(const char*) { return -1; }

const char* BuiltinVariable_GetName(int32_t) { return nullptr; }
