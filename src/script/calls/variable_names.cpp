/*
 * Translates variable names to integer ids and back, and keeps one declared-global flag per user
 * id. A lookup goes through the name map and the built-in table, and a name unknown to both is
 * appended to the user list, whose position gives the id. Positions therefore must not shift while
 * ids are in use. All of it lives in g_variableNames; emptying the names leaves the flags alone,
 * and VariableNames_Reset clears both.
 */
#include "script/calls/variable_names.h"

#include <cstring>

#include "foundation/containers/probe_hash_map.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "script/builtins/builtin_variables.h"

namespace {

// The map's keys are its own copies of the names, freed with their entries.
void FreeKey(const char** key, int32_t*) { MemoryManager_Free(const_cast<char*>(*key)); }

// The variable-name table: the name map with its own copies of the names, the user name list (an
// id's name by its position), the id of "length", and the declared-global flags. Keyed by the
// package: `VariableNames_Reset` empties it when the package goes.
struct VariableNameTable {
    NameMap* nameMap = nullptr;
    // Owned copies, separate from the map's keys; entries from userCount up to userCapacity are
    // uninitialised and must not be read.
    char** userNames = nullptr;
    int32_t userCount = 0;
    int32_t userCapacity = 0;
    // The id of the member name "length", which every call of a function value reads: looked up
    // once per name table. -1 until the name has an id.
    int32_t lengthId = -1;
    // Indexed by id minus VARIABLE_USER_BASE, one byte each. Its length is independent of
    // userCount.
    uint8_t* globalFlags = nullptr;
    int32_t globalFlagCount = 0;
};
VariableNameTable g_variableNames;

NameMap* Names() {
    // Created on demand, so lookups also work before Variable_InitTables and after
    // Variable_FreeTables.
    if (g_variableNames.nameMap == nullptr) g_variableNames.nameMap = new NameMap(128, FreeKey);
    return g_variableNames.nameMap;
}

void FreeUserNames() {
    for (int32_t i = 0; i < g_variableNames.userCount; ++i) MemoryManager_Free(g_variableNames.userNames[i]);
    MemoryManager_Free(g_variableNames.userNames);
    g_variableNames.userNames = nullptr;
    // With the count back at 0 the next appended name gets id 100000 again, so ids handed out
    // earlier no longer mean anything.
    g_variableNames.userCount = 0;
    g_variableNames.userCapacity = 0;
}

bool ReserveUserNames(int32_t capacity) {
    if (capacity <= g_variableNames.userCapacity) return true;
    auto* grown = static_cast<char**>(MEMORY_REALLOC(g_variableNames.userNames, static_cast<size_t>(capacity) * sizeof(char*)));
    // A failed reallocation leaves the old block valid, so the table's fields change only after
    // success.
    if (grown == nullptr) return false;
    g_variableNames.userNames = grown;
    g_variableNames.userCapacity = capacity;
    return true;
}

// Appends a copy of the name to the user name list; its id, or -1 when memory ran out.
int32_t AppendUserName(const char* name) {
    if (g_variableNames.userCount == g_variableNames.userCapacity) {
        // Grows by half the capacity but by at least 8: 0, 8, 16, 24, 36. The minimum is what gets
        // an empty list started.
        int32_t step = g_variableNames.userCapacity / 2 > 8 ? g_variableNames.userCapacity / 2 : 8;
        if (!ReserveUserNames(g_variableNames.userCapacity + step)) return -1;
    }
    g_variableNames.userNames[g_variableNames.userCount] = String_Duplicate(name);
    return VARIABLE_USER_BASE + g_variableNames.userCount++;
}

bool ResizeGlobalFlags(int32_t count) {
    auto* grown = static_cast<uint8_t*>(MEMORY_REALLOC(g_variableNames.globalFlags, static_cast<size_t>(count)));
    if (grown == nullptr) return false;
    // Reallocated memory beyond the old size has no defined content, so the added flags are
    // cleared. This needs the old count and must come before globalFlagCount is updated.
    if (count > g_variableNames.globalFlagCount) std::memset(grown + g_variableNames.globalFlagCount, 0, static_cast<size_t>(count - g_variableNames.globalFlagCount));
    g_variableNames.globalFlags = grown;
    g_variableNames.globalFlagCount = count;
    return true;
}

} // namespace

void Variable_InitTables(int32_t, int32_t userCapacity) {
    FreeUserNames();
    // The result can be ignored: if this fails, AppendUserName tries to grow the list itself.
    ReserveUserNames(userCapacity > 0 ? userCapacity : 8);
    delete g_variableNames.nameMap;
    g_variableNames.nameMap = new NameMap(128, FreeKey);
    // The cached id belongs to the old numbering and would point at some other name after a
    // reload.
    g_variableNames.lengthId = -1;
}

void Variable_FreeTables() {
    FreeUserNames();
    delete g_variableNames.nameMap;
    g_variableNames.nameMap = nullptr;
    g_variableNames.lengthId = -1;
}

int32_t Variable_FindId(const char* name) {
    if (name == nullptr) return -1;
    const int32_t* id = Names()->FindValue(name);
    return id != nullptr ? *id : -1;
}

int32_t Variable_FindOrAdd(const char* name) {
    if (name == nullptr) return -1;
    // The map is asked before the built-in table, so an id entered with Variable_AddName takes
    // precedence over a built-in of the same name.
    int32_t id = Variable_FindId(name);
    if (id >= 0) return id;
    id = BuiltinVariable_Find(name);
    if (id >= 0) return id;
    id = AppendUserName(name);
    // The map gets a second copy of the name because list and map each free their own; sharing one
    // would free it twice.
    if (id >= 0) Names()->Insert(String_Duplicate(name), id);
    return id;
}

int32_t Variable_FindOrAddName(const char* name) { return Variable_FindOrAdd(name); }

int32_t Variable_FindExistingId(const char* name) {
    const int32_t id = Variable_FindId(name);
    return id >= 0 || name == nullptr ? id : BuiltinVariable_Find(name);
}

int32_t Variable_FindInstanceId(const char* name) {
    if (name == nullptr) return -1;
    int32_t id = BuiltinVariable_Find(name);
    if (id >= 0) return id;
    // Compares the names one after another, so the cost grows with the list, and the lowest id
    // wins among equal entries. Null entries are skipped, as strcmp can't take them.
    for (int32_t i = 0; i < g_variableNames.userCount; ++i)
        if (g_variableNames.userNames[i] != nullptr && std::strcmp(g_variableNames.userNames[i], name) == 0) return VARIABLE_USER_BASE + i;
    return AppendUserName(name);
}

int32_t Variable_FindByKind(const char* name, int32_t kind) {
    int32_t id = BuiltinVariable_Find(name);
    if (id >= 0) return id;
    if (kind == 0 || kind == 1 || kind == 2 || kind == 4) return Variable_FindId(name);
    return -1;
}

void Variable_AddName(const char* name, int32_t id) {
    if (name == nullptr) return;
    Names()->Insert(String_Duplicate(name), id);
    // The name may just have received a different id, so the cached one is dropped and
    // Variable_LengthId looks it up again.
    if (std::strcmp(name, "length") == 0) g_variableNames.lengthId = -1;
}

int32_t Variable_LengthId() {
    // A failed lookup stays at -1 and is repeated on the next call, so "length" is picked up as
    // soon as it enters the map.
    if (g_variableNames.lengthId < 0) g_variableNames.lengthId = Variable_FindId("length");
    return g_variableNames.lengthId;
}

const char* Variable_FindName(int32_t id) {
    if (id < 0) return nullptr;
    if (id < VARIABLE_USER_BASE) {
        const BuiltinVariable* record = BuiltinVariable_GetRecord(id);
        return record != nullptr ? record->name : nullptr;
    }
    int32_t position = id - VARIABLE_USER_BASE;
    // With three names, id 100002 gives the last one and 100003 gives null. The text belongs to
    // the list and is valid until the names are emptied.
    return position < g_variableNames.userCount ? g_variableNames.userNames[position] : nullptr;
}

const char* Variable_GetName(int32_t, int32_t id) {
    if (id < VARIABLE_USER_BASE) return BuiltinVariable_GetName(id);
    const char* name = Variable_FindName(id);
    return name != nullptr ? name : "<unknown variable>";
}

int32_t Variable_GetUserCount() { return g_variableNames.userCount; }

void Variable_ResetGlobalFlags() {
    // Freeing first brings the count to 0, which makes ResizeGlobalFlags clear all 10,000 entries
    // instead of keeping old flags.
    Variable_FreeGlobalFlags();
    ResizeGlobalFlags(10000);
}

void Variable_DeclareGlobal(int32_t id) {
    if (id < VARIABLE_USER_BASE) return;
    int32_t entry = id - VARIABLE_USER_BASE;
    if (entry >= g_variableNames.globalFlagCount) {
        // Rounds up to enough steps of 1,000: with 10,000 flags, entry 12,345 gives 2345 / 1000 +
        // 1 = 3 steps and 13,000 flags. The added 1 covers an entry equal to the count. If memory
        // runs out, the flag is not set.
        int64_t steps = (static_cast<int64_t>(entry) - g_variableNames.globalFlagCount) / 1000 + 1;
        if (!ResizeGlobalFlags(static_cast<int32_t>(g_variableNames.globalFlagCount + steps * 1000))) return;
    }
    g_variableNames.globalFlags[entry] = 1;
}

bool Variable_IsDeclaredGlobal(int32_t id) {
    if (id < VARIABLE_USER_BASE) return false;
    int32_t entry = id - VARIABLE_USER_BASE;
    // The range test comes first, so a freed table with count 0 answers false without its null
    // pointer being read.
    return entry < g_variableNames.globalFlagCount && g_variableNames.globalFlags[entry] != 0;
}

void Variable_FreeGlobalFlags() {
    MemoryManager_Free(g_variableNames.globalFlags);
    g_variableNames.globalFlags = nullptr;
    g_variableNames.globalFlagCount = 0;
}

int32_t Variable_GetGlobalFlagCount() { return g_variableNames.globalFlagCount; }

bool Variable_SetGlobalFlags(const uint8_t* flags, int32_t count) {
    if (count <= 0) {
        Variable_FreeGlobalFlags();
        return true;
    }
    auto* table = static_cast<uint8_t*>(MEMORY_ALLOC(static_cast<size_t>(count)));
    if (table == nullptr) return false;
    for (int32_t i = 0; i < count; ++i) table[i] = flags[i] != 0 ? 1 : 0;
    // The old table is released after the new one is filled, so a failed allocation above leaves
    // the current flags in force.
    MemoryManager_Free(g_variableNames.globalFlags);
    g_variableNames.globalFlags = table;
    g_variableNames.globalFlagCount = count;
    return true;
}

void VariableNames_Reset() {
    // The memory has to be released before the struct is overwritten, since the assignment drops
    // the pointers without freeing them.
    Variable_FreeTables();
    Variable_FreeGlobalFlags();
    g_variableNames = VariableNameTable{};
}
