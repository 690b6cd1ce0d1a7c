#pragma once

#include <cstddef>

#include "script/builtin_functions.h"

// A family's routines by name, for a registrar that adds the names of several families in one
// order of its own: each family keeps one such table and answers lookups from it.
struct BuiltinName {
    const char* name;
    BuiltinFn routine;
};

// The routine of that name among the `count` entries, or null (also for a null name).
BuiltinFn BuiltinName_Find(const BuiltinName* table, size_t count, const char* name);
