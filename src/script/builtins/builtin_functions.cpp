/*
 * Keeps native routines in one growable array and turns script-visible names into call indexes.
 * Registration appends records, while a hash map beside the array leads from a name to its
 * position, so array, count and map have to change together. Name lookup asks the scripts, then
 * the extensions, then this table, and adds a base to the first two so that one integer tells the
 * three ranges apart. An index is a record's position, so it holds only until the table is freed.
 */
#include "script/builtins/builtin_functions.h"

#include <cstring>

#include "foundation/containers/probe_hash_map.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/run_settings.h"
#include "script/builtins/builtin_routine.h"
#include "script/calls/scripts.h"
#include "script/errors/runtime_error.h"
#include "script/script_hooks.h"

const char* CurrentBuiltinName = "";

namespace {

// Room for every family's rows at once (a run registers some 2,400), so that the table is not
// moved, and the name index rebuilt, again and again while the families register.
constexpr int32_t kFirstCapacity = 4096;

BuiltinFunction* g_table = nullptr;
int32_t g_count = 0;
int32_t g_capacity = 0;

// Name to the first record of that name. Its keys point at the records' own names, so it is
// rebuilt whenever the table moves.
NameMap* g_byName = nullptr;

void IndexName(int32_t index) {
    // The first registration wins: if one name is added at 10 and again at 40, the map keeps 10,
    // and record 40 is reachable by index only.
    const char* name = g_table[index].name;
    if (g_byName->FindValue(name) == nullptr) g_byName->Insert(name, index);
}

void RebuildIndex() {
    if (g_byName == nullptr) g_byName = new NameMap(kFirstCapacity);
    g_byName->Clear();
    // Ascending order matters, because it lets the earliest of several equal names claim the entry
    // again.
    for (int32_t i = 0; i < g_count; ++i) IndexName(i);
}

int32_t FindBuiltin(const char* name) {
    if (g_byName == nullptr) return -1;
    const int32_t* index = g_byName->FindValue(name);
    return index != nullptr ? *index : -1;
}

} // namespace

void Function_Add(const char* name, BuiltinFn routine, int32_t argumentCount) {
    if (name == nullptr) return;
    if (g_count == g_capacity) {
        int32_t capacity = g_capacity == 0 ? kFirstCapacity : g_capacity * 2;
        auto* grown = static_cast<BuiltinFunction*>(
            MEMORY_REALLOC(g_table, static_cast<size_t>(capacity) * sizeof(BuiltinFunction)));
        // The globals are assigned only after this check, so a failed growth drops the new name
        // and leaves pointer, count and capacity as they were.
        if (grown == nullptr) return;
        bool moved = grown != g_table;
        g_table = grown;
        g_capacity = capacity;
        // The first allocation counts as a move from null, so this also creates the map before
        // IndexName first uses it.
        if (moved) RebuildIndex();
    }
    // Cleared here rather than the whole room when it is made: no record past the count is read.
    BuiltinFunction& record = g_table[g_count];
    std::memset(&record, 0, sizeof record);
    // At most 63 bytes are taken, so the NUL fits even at name[63]; a 70-byte name is stored, and
    // indexed, by its first 63.
    size_t length = strnlen(name, sizeof record.name - 1);
    std::memcpy(record.name, name, length);
    record.name[length] = '\0';
    record.routine = routine;
    record.argumentCount = argumentCount;
    record.reserved = -1;
    IndexName(g_count++);
}

void Function_AddTable(std::span<const BuiltinRow> table) {
    for (const BuiltinRow& row : table) {
        // The settings are consulted only during registration, so they must be final by then; a
        // skipped row is not revisited.
        if (row.when == BuiltinWhen::NewerFormat && !RunSettings_NewPackageFormat()) continue;
        if (row.when == BuiltinWhen::NotInSteamMode && RunSettings_SteamMode()) continue;
        Function_Add(row.name, row.routine, row.argumentCount);
    }
}

bool Function_Find(const char* name, int32_t* index) {
    *index = -1;
    if (name == nullptr || name[0] == '\0') return false;
    int32_t found = Script_Find(name);
    // Script 5 gives 100005 and extension function 5 gives 500005, while a built-in's position is
    // returned without a base.
    if (found >= 0) {
        *index = FUNCTION_SCRIPT_BASE + found;
        return true;
    }
    found = ScriptHooks_FindExtension(name);
    if (found >= 0) {
        *index = FUNCTION_EXTENSION_BASE + found;
        return true;
    }
    found = FindBuiltin(name);
    if (found < 0) return false;
    *index = found;
    return true;
}

int32_t Function_FindBuiltin(const char* name) { return name != nullptr ? FindBuiltin(name) : -1; }

void Function_GetInfo(int32_t index, const char** name, BuiltinFn* routine, int32_t* argumentCount) {
    const BuiltinFunction* record = Function_GetRecord(index);
    if (record == nullptr) return;
    *name = record->name;
    *routine = record->routine;
    *argumentCount = record->argumentCount;
}

const BuiltinFunction* Function_GetRecord(int32_t index) {
    return index >= 0 && index < g_count ? &g_table[index] : nullptr;
}

int32_t Function_GetArgCount(int32_t index) {
    // The higher base is tested first, since an extension index such as 500003 would also pass the
    // script test below.
    if (index >= FUNCTION_EXTENSION_BASE) return ScriptHooks_ExtensionArgumentCount(index - FUNCTION_EXTENSION_BASE);
    if (index >= FUNCTION_SCRIPT_BASE) return -1;
    if (index < 0 || index >= g_count) return -100;
    return g_table[index].argumentCount;
}

void Function_Replace(const char* name, BuiltinFn routine) {
    if (name == nullptr) return;
    int32_t index = FindBuiltin(name);
    // Only the routine changes; index and argument count stay, so code that already holds the
    // index reaches the new routine.
    if (index >= 0) g_table[index].routine = routine;
}

void Function_FreeTable() {
    MemoryManager_Free(g_table);
    g_table = nullptr;
    // With count and capacity back at 0, index lookups give null and the next Function_Add
    // allocates afresh.
    g_count = 0;
    g_capacity = 0;
    delete g_byName;
    g_byName = nullptr;
}

int32_t Function_GetCount() { return g_count; }

BUILTIN(Function_NotAvailable, 0) { ReportRuntimeError("%s is not available yet", CurrentBuiltinName); }
