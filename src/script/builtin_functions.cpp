/*
 * Answers the count of registered built-in functions, for now a constant 0.
 */
#include "script/builtin_functions.h"

int32_t Function_GetCount() { return 0; }
