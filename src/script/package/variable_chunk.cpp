#include "script/package/variable_chunk.h"

#include <algorithm>

#include "script/package/package_data.h"

#include "script/builtins/builtin_variables.h"
#include "script/calls/variable_names.h"
#include "script/package/game_header.h"
#include "script/package/load_error.h"
#include "script/package/occurrence_chain.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/vm/variable_reference.h"


void VARI_SetInstanceVariableCount(int32_t count) { g_Package.instanceVariableCount = count; }

namespace {

void ForgetCounts() {
    g_Package.globalVariableCount = 0;
    g_Package.globalSlotCount = 0;
    g_Package.instanceVariableCount = 0;
    g_Package.localVariableCount = 0;
    g_Package.builtinNamedGlobals.clear();
}

constexpr uint32_t kMinimumBody = 32;
constexpr uint32_t kCountsBytes = 12;
constexpr uint32_t kVariableEntryBytes = 20;
constexpr uint32_t kOldVariableEntryBytes = 12;

// A compiled id of -6 marks a built-in variable, whatever instance type the entry gives.
int32_t VariableId(const char* name, int32_t compiledId) {
    if (compiledId == SELECTOR_BUILTIN) {
        int32_t builtin = BuiltinVariable_Find(name);
        if (builtin >= 0) return builtin;
    }
    return Variable_FindOrAdd(name);
}

// A global's id reaches the slots a game save records: a user variable's up to it, a built-in's
// (a global named like a built-in variable) in the list kept after them.
void NoteGlobal(int32_t id) {
    if (id >= VARIABLE_USER_BASE) {
        g_Package.globalSlotCount = std::max(g_Package.globalSlotCount, id - VARIABLE_USER_BASE + 1);
        return;
    }
    std::vector<int32_t>& named = g_Package.builtinNamedGlobals;
    if (std::find(named.begin(), named.end(), id) == named.end()) named.push_back(id);
}

bool LoadNewLayout(const uint8_t* body, uint32_t length) {
    uint32_t globals = Package_ReadU32(body);
    uint32_t instances = Package_ReadU32(body + 4);
    uint32_t locals = Package_ReadU32(body + 8);
    if (instances == 0) instances = 2;
    uint32_t entries = (length - kCountsBytes + kVariableEntryBytes - 1) / kVariableEntryBytes;
    // Every struct, instance and call's locals is sized by these counts, and each counted variable
    // is one of the chunk's entries or a built-in one: a count beyond that is damage, which would
    // otherwise make every new object ask for the memory it names.
    const uint64_t most = static_cast<uint64_t>(entries) + BUILTIN_VARIABLE_CAPACITY;
    if (globals > most || instances > most || locals > most) {
        Game_ReportLoadError("Error on load\nDamaged game package: the VARI chunk counts %u globals, %u instance "
                             "variables and %u locals, more than its %u entries allow\n",
                             globals, instances, locals, entries);
        return false;
    }
    Variable_InitTables(static_cast<int32_t>(globals), static_cast<int32_t>(entries));
    g_Package.globalVariableCount = static_cast<int32_t>(globals);
    g_Package.instanceVariableCount = static_cast<int32_t>(instances);
    g_Package.localVariableCount = static_cast<int32_t>(locals);
    g_Package.globalSlotCount = static_cast<int32_t>(globals);

    // A tail too short for a whole entry ends the list like a name offset of 0.
    for (uint32_t at = kCountsBytes; length - at >= kVariableEntryBytes; at += kVariableEntryBytes) {
        const uint8_t* entry = body + at;
        uint32_t nameOffset = Package_ReadU32(entry);
        if (nameOffset == 0) break;
        const char* name;
        if (!Package_CheckText(nameOffset, "a variable's name", &name)) return false;
        int32_t id = VariableId(name, static_cast<int32_t>(Package_ReadU32(entry + 8)));
        if (id < 0) return Package_FailName("variable", name, Package_ReadU32(entry + 12) != 0 ? Package_ReadU32(entry + 16) : 0);
        if (static_cast<int32_t>(Package_ReadU32(entry + 4)) == SELECTOR_GLOBAL) NoteGlobal(id);
        if (!Chain_Patch(kVariableChain, name, Package_ReadU32(entry + 16), Package_ReadU32(entry + 12),
                         static_cast<uint32_t>(id))) {
            return false;
        }
    }
    return true;
}

bool LoadOldLayout(const uint8_t* body, uint32_t length) {
    if (!Package_CheckWholeEntries("VARI", length, kOldVariableEntryBytes)) return false;
    Variable_InitTables(0, static_cast<int32_t>(length / kOldVariableEntryBytes));
    for (uint32_t at = 0; at < length; at += kOldVariableEntryBytes) {
        const uint8_t* entry = body + at;
        const char* name;
        if (!Package_CheckText(Package_ReadU32(entry), "a variable's name", &name)) return false;
        int32_t id = Variable_FindInstanceId(name);
        if (id < 0) return Package_FailName("variable", name, Package_ReadU32(entry + 4) != 0 ? Package_ReadU32(entry + 8) : 0);
        if (!Chain_Patch(kOldVariableChain, name, Package_ReadU32(entry + 8), Package_ReadU32(entry + 4),
                         static_cast<uint32_t>(id))) {
            return false;
        }
    }
    return true;
}

} // namespace

VariResult VARI_Resolve(uint8_t* body, uint32_t length) {
    ForgetCounts();
    // 32 bytes are the newer layout's counts and one entry. An older table of one or two
    // entries is shorter, and its references must be resolved all the same: left alone, their
    // operands would keep the chain distances as variable ids.
    const bool newLayout = g_GameHeader.newCodeLayout;
    if (body == nullptr || length < (newLayout ? kMinimumBody : kOldVariableEntryBytes)) {
        Variable_InitTables(0, 0);
        return VariResult::NoVariables;
    }
    bool ok = newLayout ? LoadNewLayout(body, length) : LoadOldLayout(body, length);
    return ok ? VariResult::Resolved : VariResult::Damaged;
}

bool VARI_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    return VARI_Resolve(body, length) == VariResult::Resolved;
}
