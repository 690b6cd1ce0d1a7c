#include "script/variable_names.h"

#include <cstring>

#include "foundation/memory_manager.h"
#include "foundation/probe_hash_map.h"
#include "script/builtin_variables.h"

namespace {

// Keys and list entries are the map's own copies of the names.
NameMap* g_nameMap = nullptr;
char** g_userNames = nullptr;
int32_t g_userCount = 0;
int32_t g_userCapacity = 0;

NameMap* Names() {
    if (g_nameMap == nullptr) g_nameMap = new NameMap(128);
    return g_nameMap;
}

char* CopyName(const char* name) {
    size_t bytes = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(MEMORY_ALLOC(bytes));
    std::memcpy(copy, name, bytes);
    return copy;
}

} // namespace

int32_t Variable_FindId(const char* name) {
    if (name == nullptr) return -1;
    const int32_t* id = Names()->FindValue(name);
    return id != nullptr ? *id : -1;
}

int32_t Variable_FindOrAddName(const char* name) {
    if (name == nullptr) return -1;
    int32_t id = Variable_FindId(name);
    if (id >= 0) return id;
    id = BuiltinVariable_Find(name);
    if (id >= 0) return id;
    if (g_userCount == g_userCapacity) {
        int32_t capacity = g_userCapacity + 8;
        auto* grown = static_cast<char**>(MEMORY_REALLOC(g_userNames, static_cast<size_t>(capacity) * sizeof(char*)));
        if (grown == nullptr) return -1;
        g_userNames = grown;
        g_userCapacity = capacity;
    }
    int32_t position = g_userCount++;
    g_userNames[position] = CopyName(name);
    Names()->Insert(CopyName(name), VARIABLE_USER_BASE + position);
    return VARIABLE_USER_BASE + position;
}

const char* Variable_FindName(int32_t id) {
    if (id < 0) return nullptr;
    if (id < VARIABLE_USER_BASE) return BuiltinVariable_GetName(id);
    int32_t position = id - VARIABLE_USER_BASE;
    return position < g_userCount ? g_userNames[position] : nullptr;
}

const char* Variable_GetName(int32_t, int32_t id) {
    const char* name = Variable_FindName(id);
    if (name != nullptr) return name;
    return id < VARIABLE_USER_BASE ? "<unknown built-in variable>" : "<unknown variable>";
}
