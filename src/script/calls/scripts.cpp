/*
 * Owns the script table and answers lookups by index, name, native routine and code index. Loading
 * runs from SCPT_Load through Script_MakeTable and ReadRecord to Script_SetEntry, which keeps the
 * script array, the name copies and the name map in step. Code entries are not made here during
 * loading, so a script has only its code id or source text until it is prepared. The global
 * initialisation code is a separate list in the same structure: rebuilding the script table leaves
 * it alone, and only Script_Free releases it.
 */
#include "script/calls/scripts.h"

#include <cstdio>
#include <cstring>

#include "foundation/containers/probe_hash_map.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/code_entry.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_data.h"
#include "script/package/package_image.h"
#include "script/vm/calls/vm_frame.h"

namespace {

constexpr char kScriptPrefix[] = "vtl_Script_";
constexpr size_t kScriptPrefixLength = sizeof(kScriptPrefix) - 1;

// The script table: the scripts by index with copies of their names, the map from a name to the
// highest index that carries it, and the global initialisation code. Keyed by the package: emptied
// before the chunk walk, freed when the package goes (`Script_Free`).
struct ScriptTable {
    CScript** scripts = nullptr;
    char** names = nullptr;
    // The length of both arrays above; entries without a script stay null in each.
    int32_t count = 0;
    NameMap* byName = nullptr; // name copy to the highest index that carries it
    CCode** globalInit = nullptr;
    int32_t globalInitCount = 0;
};
ScriptTable g_scriptTable;

// Keeps the highest index whatever the order of calls: with one name at 2 and 7, indexing 2 after
// 7 leaves 7 in the map.
void IndexName(int32_t index) {
    if (g_scriptTable.scripts[index] == nullptr || g_scriptTable.names[index] == nullptr) return;
    const int32_t* known = g_scriptTable.byName->FindValue(g_scriptTable.names[index]);
    if (known == nullptr || *known < index) g_scriptTable.byName->Insert(g_scriptTable.names[index], index);
}

// Accepts both numberings: 100,003 becomes 3, and 3 stays 3. A negative index passes through and
// is turned away by Script_GetScript.
int32_t ScriptIndex(int32_t index) { return index >= FUNCTION_SCRIPT_BASE ? index - FUNCTION_SCRIPT_BASE : index; }

bool ReadRecord(int32_t index, uint32_t record) {
    // The record is an offset from the image base, so its 8 bytes are checked before either word
    // is read.
    if (!Package_CheckRange(record, 8, "a script record")) return false;
    const uint8_t* r = g_PackageImage.base + record;
    const char* name;
    if (!Package_CheckText(Package_ReadU32(r), "a script's name", &name)) return false;
    auto* script = new CScript(name);
    if (g_Package.codePresent) {
        // Only the id is kept; m_code stays null until Script_PrepareCode builds the entry from
        // it.
        script->m_codeId = static_cast<int32_t>(Package_ReadU32(r + 4));
    } else {
        const char* source;
        if (!Package_CheckText(Package_ReadU32(r + 4), "a script's source text", &source)) {
            // The table does not own the script yet, so this failure path has to free it.
            delete script;
            return false;
        }
        script->m_sourceText = String_Duplicate(source);
    }
    Script_SetEntry(index, script, name);
    return true;
}

} // namespace

// The name, native entry and static object are not released here.
CScript::~CScript() {
    delete m_code;
    MemoryManager_Free(m_sourceText);
}

namespace {

void FreeScripts() {
    VM_ForgetCallees(); // (the fast loop's calls found their callees through the table)
    for (int32_t i = 0; i < g_scriptTable.count; ++i) {
        delete g_scriptTable.scripts[i];
        MemoryManager_Free(g_scriptTable.names[i]);
    }
    MemoryManager_Free(g_scriptTable.scripts);
    MemoryManager_Free(g_scriptTable.names);
    g_scriptTable.scripts = nullptr;
    g_scriptTable.names = nullptr;
    g_scriptTable.count = 0;
    delete g_scriptTable.byName;
    g_scriptTable.byName = nullptr;
}

} // namespace

void Script_Init() {
    // Reported before the table is freed, while the old count is still there to print.
    if (g_scriptTable.scripts != nullptr) ErrorConsole->Output("Script_Init called with Script_Main_number %d\n", g_scriptTable.count);
    FreeScripts();
}

void Script_MakeTable(int32_t count) {
    Script_Init();
    // A count of zero leaves the arrays and the map null, which the lookups allow for.
    if (count <= 0) return;
    // Zeroed because Script_SetEntry reads and deletes whatever an entry held before.
    g_scriptTable.scripts = static_cast<CScript**>(MEMORY_ALLOC_ZERO(static_cast<size_t>(count) * sizeof(CScript*)));
    g_scriptTable.names = static_cast<char**>(MEMORY_ALLOC_ZERO(static_cast<size_t>(count) * sizeof(char*)));
    g_scriptTable.count = count;
    g_scriptTable.byName = new NameMap(128);
}

void Script_SetEntry(int32_t index, CScript* script, const char* name) {
    if (index < 0 || index >= g_scriptTable.count) {
        // Ownership passes to this function even when the index is refused, so callers must not
        // use the script afterwards.
        delete script;
        return;
    }
    // Callees the fast loop has found may include the script about to be deleted, so they are
    // dropped first.
    VM_ForgetCallees();
    // Worked out before the entry is overwritten, since afterwards a first fill and a replacement
    // look the same.
    bool replacing = g_scriptTable.scripts[index] != nullptr || g_scriptTable.names[index] != nullptr;
    delete g_scriptTable.scripts[index];
    MemoryManager_Free(g_scriptTable.names[index]);
    g_scriptTable.scripts[index] = script;
    g_scriptTable.names[index] = String_Duplicate(name);
    // A first fill adds just its own name, which spares loading a rebuild of the map for every
    // script.
    if (!replacing) {
        IndexName(index);
        return;
    }
    // The map may have held the old name copy as a key.
    g_scriptTable.byName->Clear();
    // Indexing everything again also brings back lower duplicates: if 2 and 7 share a name and 7
    // is renamed, the name leads to 2 again.
    for (int32_t i = 0; i < g_scriptTable.count; ++i) IndexName(i);
}

bool SCPT_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    if (!Chunk_CheckSize("SCPT", length, 4, "the script count")) return false;
    uint32_t count = Package_ReadU32(body);
    // The 64-bit 4ull keeps the size from wrapping: a count of 0x40000000 would otherwise need
    // only 4 bytes and pass.
    if (!Chunk_CheckSize("SCPT", length, 4 + 4ull * count, "its table of script records")) return false;
    Script_MakeTable(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record = Package_ReadU32(body + 4 + 4 * i);
        // A zero offset leaves its entry null but still uses up the index, so later scripts keep
        // their numbers.
        if (record != 0 && !ReadRecord(static_cast<int32_t>(i), record)) return false;
    }
    return true;
}

int32_t Script_Count() { return g_scriptTable.count; }

CScript* Script_GetScript(int32_t index) { return index >= 0 && index < g_scriptTable.count ? g_scriptTable.scripts[index] : nullptr; }

bool Script_Exists(int32_t index) { return Script_GetScript(ScriptIndex(index)) != nullptr; }

const char* Script_GetName(int32_t index) {
    int32_t i = ScriptIndex(index);
    if (Script_GetScript(i) == nullptr) return "<undefined>";
    const char* name = g_scriptTable.names[i] != nullptr ? g_scriptTable.names[i] : "";
    // "vtl_Script_move" gives "move". The result points into the table's own copy, so it lasts
    // only until the entry is replaced or freed.
    return std::strncmp(name, kScriptPrefix, kScriptPrefixLength) == 0 ? name + kScriptPrefixLength : name;
}

const char* Script_GetNameByIndex(int32_t index) {
    // Takes the plain index only, without removing the 100,000 base, and the name keeps its
    // prefix.
    if (Script_GetScript(index) == nullptr || g_scriptTable.names[index] == nullptr) return "<undefined>";
    return g_scriptTable.names[index];
}

int32_t Script_Find(const char* name) {
    if (name == nullptr || g_scriptTable.byName == nullptr) return -1;
    const int32_t* index = g_scriptTable.byName->FindValue(name);
    return index != nullptr ? *index : -1;
}

int32_t Script_FindByName(const char* name) {
    if (name == nullptr) return -1;
    char prefixed[1024];
    std::snprintf(prefixed, sizeof prefixed, "%s%s", kScriptPrefix, name);
    // Searching downwards makes the first match the highest index, whichever form matched:
    // "vtl_Script_a" at 2 and "a" at 5 give 100,005 for "a".
    for (int32_t i = g_scriptTable.count - 1; i >= 0; --i) {
        if (g_scriptTable.names[i] == nullptr) continue;
        if (std::strcmp(g_scriptTable.names[i], prefixed) == 0 || std::strcmp(g_scriptTable.names[i], name) == 0) {
            return FUNCTION_SCRIPT_BASE + i;
        }
    }
    return -1;
}

CScript* Script_FindByNativeFunction(ScriptNativeRoutine routine) {
    for (int32_t i = 0; i < g_scriptTable.count; ++i) {
        CScript* s = g_scriptTable.scripts[i];
        if (s != nullptr && s->m_native != nullptr && s->m_native->routine == routine) return s;
    }
    return nullptr;
}

CScript* Script_FindByCodeIndex(int32_t codeIndex) {
    for (int32_t i = 0; i < g_scriptTable.count; ++i) {
        CScript* s = g_scriptTable.scripts[i];
        // Scripts whose code entry has not been made are passed over, so nothing is found before
        // preparation.
        if (s != nullptr && s->m_code != nullptr && s->m_code->m_codeIndex == codeIndex) return s;
    }
    return nullptr;
}

void Script_AddGlobalInitCode(CCode* code) {
    // The array grows by one entry per call and may move, so pointers into it must not be kept
    // across calls.
    g_scriptTable.globalInit = static_cast<CCode**>(
        MEMORY_REALLOC(g_scriptTable.globalInit, static_cast<size_t>(g_scriptTable.globalInitCount + 1) * sizeof(CCode*)));
    g_scriptTable.globalInit[g_scriptTable.globalInitCount++] = code;
}

// Script_PrepareCode starts its GLOB loop at this count, so preparing again does not add the same
// entries twice.
int32_t Script_GlobalInitCount() { return g_scriptTable.globalInitCount; }

CCode* Script_GlobalInitCode(int32_t index) {
    return index >= 0 && index < g_scriptTable.globalInitCount ? g_scriptTable.globalInit[index] : nullptr;
}

void Script_Free() {
    ErrorConsole->Output("Script_Free called with %d and global %d\n", g_scriptTable.count, g_scriptTable.globalInitCount);
    FreeScripts();
    for (int32_t i = 0; i < g_scriptTable.globalInitCount; ++i) delete g_scriptTable.globalInit[i];
    MemoryManager_Free(g_scriptTable.globalInit);
    // FreeScripts has reset the script fields; this also clears the global list, so a later
    // Script_AddGlobalInitCode starts from null and zero.
    g_scriptTable = ScriptTable{};
}
