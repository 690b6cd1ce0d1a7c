/*
 * Holds the engine's built-in variables in a fixed array, where a record's position is its id, and
 * passes reads and writes by id to the registered getter or setter. A name map leads from names to
 * ids, and its keys are the strings the records own, so the two are filled and emptied together.
 * The table is cleared, then filled in order, and after that looked up by name once and used by
 * id. The first global id splits the array into instance variables and globals.
 */
#include "script/builtins/builtin_variables.h"

#include <cstdio>

#include "foundation/containers/probe_hash_map.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/files/file_access.h"
#include "foundation/memory/memory_manager.h"
#include "script/calls/variable_names.h"
#include "script/script_hooks.h"

// While this is 0, BuiltinVariable_InstanceField gives null for every id, so reads cannot take the
// direct field path.
int32_t BuiltinVariable_FirstGlobalId = 0;

namespace {

// The array never moves, so pointers to its records and fields stay valid while variables are
// added; clearing resets their contents.
BuiltinVariable g_variables[BUILTIN_VARIABLE_CAPACITY];
int32_t g_variableCount = 0;
// Keyed by the records' own name copies, which live as long as their entries.
NameMap* g_variablesByName = nullptr;

void ClearTable() {
    // The map is emptied before the names are freed, because its keys point at those very strings.
    if (g_variablesByName != nullptr) g_variablesByName->Clear();
    // All 500 slots are reset, not just those in use, which leaves each with a null name and a
    // field offset of -1.
    for (BuiltinVariable& record : g_variables) {
        MemoryManager_Free(record.name);
        record = BuiltinVariable{};
    }
    g_variableCount = 0;
    BuiltinVariable_FirstGlobalId = 0;
}

} // namespace

void BuiltinVariable_ClearTable() {
    if (g_variablesByName == nullptr) g_variablesByName = new NameMap(128);
    ClearTable();
}

void BuiltinVariable_AddTable(std::span<const BuiltinVariableRow> table) {
    for (const BuiltinVariableRow& row : table)
        BuiltinVariable_Add(row.name, row.getter, row.setter, row.field);
}

void BuiltinVariable_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter,
                         BuiltinVariableField field) {
    // The table does not grow: ids run from 0 to 499, and a full table refuses the call before the
    // name is looked at.
    if (g_variableCount == BUILTIN_VARIABLE_CAPACITY) {
        ScriptHooks_ShowMessage("INTERNAL ERROR: Adding too many variables");
        return;
    }
    if (name == nullptr) return;
    if (g_variablesByName == nullptr) g_variablesByName = new NameMap(128);
    BuiltinVariable& record = g_variables[g_variableCount];
    MemoryManager_Free(record.name);
    // The record takes its own copy, so the caller's string need not outlive the call.
    record.name = String_Duplicate(name);
    record.getter = getter;
    record.setter = setter;
    record.canSet = setter != nullptr;
    // A read-only variable has no store, whatever its row says.
    record.field = BuiltinVariableField{field.floatOffset, setter != nullptr ? field.storeNumber : nullptr};
    // A second registration of one name takes the name over for lookups.
    g_variablesByName->Insert(record.name, g_variableCount);
    // The count before this step is the new id: with 12 records present, the new one gets id 12
    // and the count becomes 13.
    ++g_variableCount;
}

int32_t BuiltinVariable_Find(const char* name) {
    if (name == nullptr || g_variablesByName == nullptr) return -1;
    const int32_t* id = g_variablesByName->FindValue(name);
    return id != nullptr ? *id : -1;
}

const BuiltinVariable* BuiltinVariable_GetRecord(int32_t id) {
    return id >= 0 && id < g_variableCount ? &g_variables[id] : nullptr;
}

const BuiltinVariableField* BuiltinVariable_InstanceField(int32_t id) {
    // Both limits are needed, since the first global id is a public variable set apart from the
    // count.
    if (id < 0 || id >= BuiltinVariable_FirstGlobalId || id >= g_variableCount) return nullptr;
    // Offset 0 is a valid field position; only a negative one means there is no direct field.
    return g_variables[id].field.floatOffset >= 0 ? &g_variables[id].field : nullptr;
}

const char* BuiltinVariable_GetName(int32_t id) {
    const BuiltinVariable* record = BuiltinVariable_GetRecord(id);
    return record != nullptr ? record->name : "<unknown built-in variable>";
}

int32_t BuiltinVariable_GetCount() { return g_variableCount; }

bool BuiltinVariable_Get(CVObjectBase* instance, int32_t id, int32_t arrayIndex, RValue* out) {
    // Done before the id is checked, so out has a defined state even when the read fails.
    RValue_InitUnset(out);
    const BuiltinVariable* record = BuiltinVariable_GetRecord(id);
    if (record == nullptr || record->getter == nullptr) return false;
    return record->getter(instance, arrayIndex, out);
}

bool BuiltinVariable_Set(CVObjectBase* instance, int32_t id, int32_t arrayIndex, RValue* value) {
    const BuiltinVariable* record = BuiltinVariable_GetRecord(id);
    // A read-only variable fails here just as an unknown id does, so false alone does not tell
    // them apart.
    if (record == nullptr || record->setter == nullptr) return false;
    return record->setter(instance, arrayIndex, value);
}

void DumpBuiltinVariableNames() {
    FILE* file = OpenFileUtf8("vnames.txt", "w");
    if (file == nullptr) return;
    for (int32_t id = 0; id < g_variableCount; ++id) std::fprintf(file, g_variables[id].canSet ? "%s\n" : "%s*\n", g_variables[id].name);
    std::fclose(file);
}

void BuiltinVariable_FreeTable() {
    // The map object itself is kept, only emptied, so later registrations can use it again.
    ClearTable();
    Variable_FreeGlobalFlags();
}
