/*
 * Finds a routine by a case-sensitive linear search; among duplicate names the first entry wins.
 */
#include "script/builtin_name_table.h"

#include <cstring>

BuiltinFn BuiltinName_Find(const BuiltinName* table, size_t count, const char* name) {
    if (name == nullptr) return nullptr;
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(table[i].name, name) == 0) return table[i].routine;
    return nullptr;
}
