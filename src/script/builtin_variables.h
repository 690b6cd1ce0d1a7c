#pragma once

#include <cstdint>

// The built-in variable table, as far as member names consult it. No built-in variable is
// registered yet, so every name is a user name.

// The built-in variable of that name, or -1.
int32_t BuiltinVariable_Find(const char* name);
// The name of a built-in variable id, or null past the table.
const char* BuiltinVariable_GetName(int32_t id);
