/*
 * Owns the script table: parallel arrays of scripts and name copies, a map from name to index, and
 * a separate list of global initialisation code. Loading sizes the table first, then reads the
 * records and stores them through Script_SetEntry, which keeps the arrays and the map in step.
 * Lookups differ in the index they use: some take or return the plain table index, others the one
 * offset by FUNCTION_SCRIPT_BASE. Emptying the table leaves the global code list alone;
 * Script_Free releases both.
 */
#include "script/scripts.h"

#include <cstdio>
#include <cstring>

#include "foundation/console.h"
#include "foundation/memory_manager.h"
#include "foundation/probe_hash_map.h"
#include "foundation/string_duplicate.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_data.h"
#include "script/package/package_image.h"
#include "script/builtin_functions.h"
#include "script/code_entry.h"

namespace {

constexpr char kScriptPrefix[] = "vtl_Script_";
// Leaves out the NUL, giving 11. With it counted, the prefix test would match just the bare prefix
// and no longer name.
constexpr size_t kScriptPrefixLength = sizeof(kScriptPrefix) - 1;

CScript** g_scripts = nullptr;
char** g_names = nullptr;
int32_t g_count = 0;
// Name copy to the highest index that carries it.
NameMap* g_byName = nullptr;

CCode** g_globalInit = nullptr;
int32_t g_globalInitCount = 0;

// Slots without a script or a name stay out of the map. For duplicates the higher index wins
// whatever the order of calls: with one name at 2 and 5, the map gives 5.
void IndexName(int32_t index) {
    if (g_scripts[index] == nullptr || g_names[index] == nullptr) return;
    const int32_t* known = g_byName->FindValue(g_names[index]);
    if (known == nullptr || *known < index) g_byName->Insert(g_names[index], index);
}

// Accepts either form of index: FUNCTION_SCRIPT_BASE + 7 and plain 7 both give 7. The result is
// not range-checked, so callers pass it through Script_GetScript.
int32_t ScriptIndex(int32_t index) { return index >= FUNCTION_SCRIPT_BASE ? index - FUNCTION_SCRIPT_BASE : index; }

bool ReadRecord(int32_t index, uint32_t record) {
    if (!Package_CheckRange(record, 8, "a script record")) return false;
    const uint8_t* r = g_PackageImage.base + record;
    const char* name;
    if (!Package_CheckText(Package_ReadU32(r), "a script's name", &name)) return false;
    auto* script = new CScript(name);
    // The record's second field depends on the package: a code id when it has a CODE chunk,
    // otherwise the offset of source text. This test therefore needs `codePresent` settled before
    // scripts are read.
    if (g_Package.codePresent) {
        script->m_codeId = static_cast<int32_t>(Package_ReadU32(r + 4));
    } else {
        const char* source;
        if (!Package_CheckText(Package_ReadU32(r + 4), "a script's source text", &source)) {
            // The table does not own the script yet, so it must be freed here.
            delete script;
            return false;
        }
        script->m_sourceText = String_Duplicate(source);
    }
    Script_SetEntry(index, script, name);
    return true;
}

} // namespace

// A script owns its code and its source copy, so deleting one ends the life of its CCode too.
// `m_name` points into the package and is not freed.
CScript::~CScript() {
    delete m_code;
    MemoryManager_Free(m_sourceText);
}

namespace {

void FreeScripts() {
    for (int32_t i = 0; i < g_count; ++i) {
        delete g_scripts[i];
        MemoryManager_Free(g_names[i]);
    }
    MemoryManager_Free(g_scripts);
    MemoryManager_Free(g_names);
    g_scripts = nullptr;
    g_names = nullptr;
    g_count = 0;
    delete g_byName;
    g_byName = nullptr;
}

} // namespace

void Script_Init() {
    if (g_scripts != nullptr) ErrorConsole->Output("Script_Init called with Script_Main_number %d\n", g_count);
    FreeScripts();
}

// A count of 0 or less leaves no arrays and no map; Script_Find tests for the missing map, and the
// index lookups fail on the zero count.
void Script_MakeTable(int32_t count) {
    Script_Init();
    if (count <= 0) return;
    g_scripts = static_cast<CScript**>(MEMORY_ALLOC_ZERO(static_cast<size_t>(count) * sizeof(CScript*)));
    g_names = static_cast<char**>(MEMORY_ALLOC_ZERO(static_cast<size_t>(count) * sizeof(char*)));
    g_count = count;
    g_byName = new NameMap(128);
}

void Script_SetEntry(int32_t index, CScript* script, const char* name) {
    if (index < 0 || index >= g_count) {
        delete script;
        return;
    }
    // Tested before the slot is overwritten, since a slot that was empty needs no map rebuild.
    bool replacing = g_scripts[index] != nullptr || g_names[index] != nullptr;
    delete g_scripts[index];
    // The old copy goes before the new one is made, so `name` must not point at the slot's own
    // copy.
    MemoryManager_Free(g_names[index]);
    g_scripts[index] = script;
    g_names[index] = String_Duplicate(name);
    if (!replacing) {
        IndexName(index);
        return;
    }
    // The map may have held the old name copy as a key.
    g_byName->Clear();
    // A full rebuild also brings back a duplicate that was hidden: with one name at 2 and 5,
    // renaming 5 must make the map answer 2.
    for (int32_t i = 0; i < g_count; ++i) IndexName(i);
}

bool SCPT_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    if (!Chunk_CheckSize("SCPT", length, 4, "the script count")) return false;
    uint32_t count = Package_ReadU32(body);
    if (!Chunk_CheckSize("SCPT", length, 4 + 4ull * count, "its table of script records")) return false;
    Script_MakeTable(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record = Package_ReadU32(body + 4 + 4 * i);
        // A zero offset leaves its slot empty, so later scripts keep their indices. A bad record
        // stops the load with the earlier scripts still in the table.
        if (record != 0 && !ReadRecord(static_cast<int32_t>(i), record)) return false;
    }
    return true;
}

int32_t Script_Count() { return g_count; }

CScript* Script_GetScript(int32_t index) { return index >= 0 && index < g_count ? g_scripts[index] : nullptr; }

bool Script_Exists(int32_t index) { return Script_GetScript(ScriptIndex(index)) != nullptr; }

// Takes either form of index and skips the prefix, so "vtl_Script_foo" reads as "foo". The result
// points into the table's own copy and lasts until that slot is replaced or the table is emptied.
const char* Script_GetName(int32_t index) {
    int32_t i = ScriptIndex(index);
    if (Script_GetScript(i) == nullptr) return "<undefined>";
    const char* name = g_names[i] != nullptr ? g_names[i] : "";
    return std::strncmp(name, kScriptPrefix, kScriptPrefixLength) == 0 ? name + kScriptPrefixLength : name;
}

// Takes the plain index alone and keeps the prefix.
const char* Script_GetNameByIndex(int32_t index) {
    if (Script_GetScript(index) == nullptr || g_names[index] == nullptr) return "<undefined>";
    return g_names[index];
}

int32_t Script_Find(const char* name) {
    if (name == nullptr || g_byName == nullptr) return -1;
    const int32_t* index = g_byName->FindValue(name);
    return index != nullptr ? *index : -1;
}

int32_t Script_FindByName(const char* name) {
    if (name == nullptr) return -1;
    char prefixed[1024];
    std::snprintf(prefixed, sizeof prefixed, "%s%s", kScriptPrefix, name);
    // Walks down so that the highest index wins, whichever of the two spellings it carries. Unlike
    // Script_Find, the answer is offset by FUNCTION_SCRIPT_BASE.
    for (int32_t i = g_count - 1; i >= 0; --i) {
        if (g_names[i] == nullptr) continue;
        if (std::strcmp(g_names[i], prefixed) == 0 || std::strcmp(g_names[i], name) == 0) {
            return FUNCTION_SCRIPT_BASE + i;
        }
    }
    return -1;
}

// Scripts without a native function are skipped; if several share the routine, the lowest index is
// returned.
CScript* Script_FindByNativeFunction(ScriptNativeRoutine routine) {
    for (int32_t i = 0; i < g_count; ++i) {
        CScript* s = g_scripts[i];
        if (s != nullptr && s->m_native != nullptr && s->m_native->routine == routine) return s;
    }
    return nullptr;
}

// Matches on the attached code object and not on `m_codeId`, so a script whose code has not been
// attached is not found.
CScript* Script_FindByCodeIndex(int32_t codeIndex) {
    for (int32_t i = 0; i < g_count; ++i) {
        CScript* s = g_scripts[i];
        if (s != nullptr && s->m_code != nullptr && s->m_code->m_codeIndex == codeIndex) return s;
    }
    return nullptr;
}

// The list takes ownership of `code`, which Script_Free deletes. It grows by one slot per call and
// may move, so hold the entries and not the array's address.
void Script_AddGlobalInitCode(CCode* code) {
    g_globalInit = static_cast<CCode**>(
        MEMORY_REALLOC(g_globalInit, static_cast<size_t>(g_globalInitCount + 1) * sizeof(CCode*)));
    g_globalInit[g_globalInitCount++] = code;
}

int32_t Script_GlobalInitCount() { return g_globalInitCount; }

CCode* Script_GlobalInitCode(int32_t index) {
    return index >= 0 && index < g_globalInitCount ? g_globalInit[index] : nullptr;
}

void Script_Free() {
    ErrorConsole->Output("Script_Free called with %d and global %d\n", g_count, g_globalInitCount);
    FreeScripts();
    // These entries are deleted apart from the scripts' own code, so one CCode must not be in both
    // places.
    for (int32_t i = 0; i < g_globalInitCount; ++i) delete g_globalInit[i];
    MemoryManager_Free(g_globalInit);
    g_globalInit = nullptr;
    g_globalInitCount = 0;
}
