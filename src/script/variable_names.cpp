/*
 * Translates variable names to numeric ids and back, and keeps one byte per user id that marks
 * declared globals. Ids below VARIABLE_USER_BASE belong to the built-in table; a user id is that
 * base plus the name's position in a list that only grows until the tables are reset. A hash map
 * serves name to id and the list id to name, each owning its copies of the names.
 * Variable_FindInstanceId adds to the list alone and Variable_AddName to the map alone. The flag
 * table has a lifetime of its own, apart from Variable_InitTables and Variable_FreeTables.
 */
#include "script/variable_names.h"

#include <cstring>

#include "foundation/memory_manager.h"
#include "foundation/probe_hash_map.h"
#include "foundation/string_duplicate.h"
#include "script/builtin_variables.h"

namespace {

// The map's keys are its own copies of the names, freed with their entries.
void FreeKey(const char** key, int32_t*) { MemoryManager_Free(const_cast<char*>(*key)); }

NameMap* g_nameMap = nullptr;
// Entry i is the name of id VARIABLE_USER_BASE + i, so entries must not be moved or removed while
// ids are in use.
char** g_userNames = nullptr;
int32_t g_userCount = 0;
int32_t g_userCapacity = 0;

NameMap* Names() {
    if (g_nameMap == nullptr) g_nameMap = new NameMap(128, FreeKey);
    return g_nameMap;
}

void FreeUserNames() {
    for (int32_t i = 0; i < g_userCount; ++i) MemoryManager_Free(g_userNames[i]);
    MemoryManager_Free(g_userNames);
    // Pointer, count and capacity are reset together: a leftover capacity would let
    // ReserveUserNames succeed without an array.
    g_userNames = nullptr;
    g_userCount = 0;
    g_userCapacity = 0;
}

bool ReserveUserNames(int32_t capacity) {
    if (capacity <= g_userCapacity) return true;
    auto* grown = static_cast<char**>(MEMORY_REALLOC(g_userNames, static_cast<size_t>(capacity) * sizeof(char*)));
    // The list pointer and capacity change only after this test, so a failed growth leaves the
    // existing names usable.
    if (grown == nullptr) return false;
    g_userNames = grown;
    g_userCapacity = capacity;
    return true;
}

// Appends a copy of the name to the user name list; its id, or -1 when memory ran out.
int32_t AppendUserName(const char* name) {
    if (g_userCount == g_userCapacity) {
        // Grows by half, but by at least 8: capacities run 8, 16, 24, 36.
        int32_t step = g_userCapacity / 2 > 8 ? g_userCapacity / 2 : 8;
        if (!ReserveUserNames(g_userCapacity + step)) return -1;
    }
    g_userNames[g_userCount] = String_Duplicate(name);
    return VARIABLE_USER_BASE + g_userCount++;
}

// The id of the member name "length", which every call of a function value reads: looked up once
// per name table. -1 until the name has an id.
int32_t g_lengthId = -1;

uint8_t* g_globalFlags = nullptr;
int32_t g_globalFlagCount = 0;

bool ResizeGlobalFlags(int32_t count) {
    auto* grown = static_cast<uint8_t*>(MEMORY_REALLOC(g_globalFlags, static_cast<size_t>(count)));
    if (grown == nullptr) return false;
    // Only the added tail is cleared, which keeps earlier declarations: growing from 10000 to
    // 11000 zeroes entries 10000 to 10999.
    if (count > g_globalFlagCount) std::memset(grown + g_globalFlagCount, 0, static_cast<size_t>(count - g_globalFlagCount));
    g_globalFlags = grown;
    g_globalFlagCount = count;
    return true;
}

} // namespace

void Variable_InitTables(int32_t, int32_t userCapacity) {
    FreeUserNames();
    ReserveUserNames(userCapacity > 0 ? userCapacity : 8);
    delete g_nameMap;
    g_nameMap = new NameMap(128, FreeKey);
    // An id remembered from the former tables could now belong to another name.
    g_lengthId = -1;
}

void Variable_FreeTables() {
    FreeUserNames();
    delete g_nameMap;
    g_nameMap = nullptr;
    g_lengthId = -1;
}

// Asks the map alone, so a built-in name is found here only if Variable_AddName put it there.
int32_t Variable_FindId(const char* name) {
    if (name == nullptr) return -1;
    const int32_t* id = Names()->FindValue(name);
    return id != nullptr ? *id : -1;
}

int32_t Variable_FindOrAdd(const char* name) {
    if (name == nullptr) return -1;
    int32_t id = Variable_FindId(name);
    if (id >= 0) return id;
    id = BuiltinVariable_Find(name);
    if (id >= 0) return id;
    id = AppendUserName(name);
    // A second copy is made because the map and the list each free their own.
    if (id >= 0) Names()->Insert(String_Duplicate(name), id);
    return id;
}

int32_t Variable_FindOrAddName(const char* name) { return Variable_FindOrAdd(name); }

int32_t Variable_FindInstanceId(const char* name) {
    if (name == nullptr) return -1;
    int32_t id = BuiltinVariable_Find(name);
    if (id >= 0) return id;
    // Searches the list rather than the map, so the cost grows with the number of user names.
    for (int32_t i = 0; i < g_userCount; ++i)
        if (g_userNames[i] != nullptr && std::strcmp(g_userNames[i], name) == 0) return VARIABLE_USER_BASE + i;
    return AppendUserName(name);
}

int32_t Variable_FindByKind(const char* name, int32_t kind) {
    int32_t id = BuiltinVariable_Find(name);
    if (id >= 0) return id;
    // Never adds a name. A built-in name is found whatever the kind; for other names a kind such
    // as 3 gives -1.
    if (kind == 0 || kind == 1 || kind == 2 || kind == 4) return Variable_FindId(name);
    return -1;
}

void Variable_AddName(const char* name, int32_t id) {
    if (name == nullptr) return;
    Names()->Insert(String_Duplicate(name), id);
    // The name may have just received a different id, so the remembered one is dropped and looked
    // up again on demand.
    if (std::strcmp(name, "length") == 0) g_lengthId = -1;
}

int32_t Variable_LengthId() {
    if (g_lengthId < 0) g_lengthId = Variable_FindId("length");
    return g_lengthId;
}

// The text belongs to the tables and must not be freed; a user name's text lasts until they are
// reset.
const char* Variable_FindName(int32_t id) {
    if (id < 0) return nullptr;
    if (id < VARIABLE_USER_BASE) {
        const BuiltinVariable* record = BuiltinVariable_GetRecord(id);
        return record != nullptr ? record->name : nullptr;
    }
    int32_t position = id - VARIABLE_USER_BASE;
    return position < g_userCount ? g_userNames[position] : nullptr;
}

const char* Variable_GetName(int32_t, int32_t id) {
    if (id < VARIABLE_USER_BASE) return BuiltinVariable_GetName(id);
    const char* name = Variable_FindName(id);
    return name != nullptr ? name : "<unknown variable>";
}

int32_t Variable_GetUserCount() { return g_userCount; }

void Variable_ResetGlobalFlags() {
    // Freeing first makes all 10000 entries count as new, so that ResizeGlobalFlags clears every
    // one.
    Variable_FreeGlobalFlags();
    ResizeGlobalFlags(10000);
}

void Variable_DeclareGlobal(int32_t id) {
    if (id < VARIABLE_USER_BASE) return;
    int32_t entry = id - VARIABLE_USER_BASE;
    if (entry >= g_globalFlagCount) {
        // Rounds up to whole steps of 1000 that include the entry: with 10000 flags, entry 10000
        // needs one step (11000) and entry 12500 three (13000).
        int64_t steps = (static_cast<int64_t>(entry) - g_globalFlagCount) / 1000 + 1;
        if (!ResizeGlobalFlags(static_cast<int32_t>(g_globalFlagCount + steps * 1000))) return;
    }
    g_globalFlags[entry] = 1;
}

bool Variable_IsDeclaredGlobal(int32_t id) {
    if (id < VARIABLE_USER_BASE) return false;
    int32_t entry = id - VARIABLE_USER_BASE;
    // An id beyond the table was never declared, so it reads as false rather than making the table
    // grow.
    return entry < g_globalFlagCount && g_globalFlags[entry] != 0;
}

void Variable_FreeGlobalFlags() {
    MemoryManager_Free(g_globalFlags);
    g_globalFlags = nullptr;
    g_globalFlagCount = 0;
}

int32_t Variable_GetGlobalFlagCount() { return g_globalFlagCount; }

bool Variable_SetGlobalFlags(const uint8_t* flags, int32_t count) {
    if (count <= 0) {
        Variable_FreeGlobalFlags();
        return true;
    }
    auto* table = static_cast<uint8_t*>(MEMORY_ALLOC(static_cast<size_t>(count)));
    if (table == nullptr) return false;
    // The caller keeps its array; nonzero bytes are stored as 1. The old table is freed only after
    // the new one is filled, so a failed allocation leaves the old flags in force.
    for (int32_t i = 0; i < count; ++i) table[i] = flags[i] != 0 ? 1 : 0;
    MemoryManager_Free(g_globalFlags);
    g_globalFlags = table;
    g_globalFlagCount = count;
    return true;
}
