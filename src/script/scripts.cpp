#include "script/scripts.h"

#include "foundation/console.h"
#include "foundation/memory_manager.h"
#include "foundation/probe_hash_map.h"
#include "foundation/string_duplicate.h"

namespace {

CScript** g_scripts = nullptr;
char** g_names = nullptr;
int32_t g_count = 0;
// Name copy to the highest index that carries it.
NameMap* g_byName = nullptr;

void IndexName(int32_t index) {
    if (g_scripts[index] == nullptr || g_names[index] == nullptr) return;
    const int32_t* known = g_byName->FindValue(g_names[index]);
    if (known == nullptr || *known < index) g_byName->Insert(g_names[index], index);
}

} // namespace

void Script_Init() {
    if (g_scripts != nullptr) ErrorConsole->Output("Script_Init called with Script_Main_number %d\n", g_count);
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
    bool replacing = g_scripts[index] != nullptr || g_names[index] != nullptr;
    delete g_scripts[index];
    MemoryManager_Free(g_names[index]);
    g_scripts[index] = script;
    g_names[index] = String_Duplicate(name);
    if (!replacing) {
        IndexName(index);
        return;
    }
    // The map may have held the old name copy as a key.
    g_byName->Clear();
    for (int32_t i = 0; i < g_count; ++i) IndexName(i);
}

int32_t Script_Count() { return g_count; }

CScript* Script_GetScript(int32_t index) { return index >= 0 && index < g_count ? g_scripts[index] : nullptr; }

int32_t Script_Find(const char* name) {
    if (name == nullptr || g_byName == nullptr) return -1;
    const int32_t* index = g_byName->FindValue(name);
    return index != nullptr ? *index : -1;
}
