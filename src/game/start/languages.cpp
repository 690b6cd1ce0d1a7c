/*
 * Loads the language chunk into one table and answers text lookups from it. The table has a list
 * of keys and, for each language, a list of texts in the same order, so a key's index finds its
 * text in whichever language is current. Loading replaces the old table and selects the first
 * language; Language_Select can then change the choice by name and region. The arrays belong to
 * the table, but the texts they point to do not, so pointers handed out are not for the caller to
 * free.
 */
#include "game/start/languages.h"

#include <cstring>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"

namespace {

struct Language {
    const char* name;
    const char* region;
    const char** texts; // one per key
};

// `current` is -1 while nothing is loaded and otherwise a valid index into `languages`; the
// lookups rely on this.
struct LanguageTable {
    int32_t count = 0;
    int32_t keyCount = 0;
    Language* languages = nullptr;
    const char** keys = nullptr;
    int32_t current = -1;
};

LanguageTable g_table;

// Null equals nothing, not even another null, so a language without a name is never matched.
bool Same(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }
bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// Reads `count` text offsets from `words` into `texts`; false (reported) at the first bad one.
bool ReadTexts(const uint8_t* words, uint32_t count, const char* what, const char** texts) {
    for (uint32_t i = 0; i < count; ++i) {
        if (!Package_CheckText(Package_ReadU32(words + 4ull * i), what, &texts[i])) return false;
    }
    return true;
}

} // namespace

// Also copes with a half-filled table: the arrays are allocated zeroed, so a language that was not
// reached has null `texts`.
void Language_Free() {
    for (int32_t i = 0; i < g_table.count; ++i) MemoryManager_Free(g_table.languages[i].texts);
    MemoryManager_Free(g_table.languages);
    MemoryManager_Free(g_table.keys);
    g_table = LanguageTable{};
}

bool Language_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    Language_Free();
    if (!Chunk_CheckSize("LANG", length, 12, "its counts")) return false;
    auto n = static_cast<int32_t>(Package_ReadU32(body + 4));
    auto m = static_cast<int32_t>(Package_ReadU32(body + 8));
    // A chunk without languages or keys is valid: the load succeeds and the table stays empty.
    if (n <= 0 || m <= 0) return true;
    // A record is two offsets, name and region, followed by one offset per key. With 3 keys and 2
    // languages a record takes 20 bytes and the chunk needs 12 + 12 + 40 = 64.
    uint64_t recordBytes = 4ull * (static_cast<uint64_t>(m) + 2);
    if (!Chunk_CheckSize("LANG", length, 12 + 4ull * m + recordBytes * static_cast<uint64_t>(n),
                         "its keys and languages")) {
        return false;
    }
    LanguageTable table;
    table.count = n;
    table.keyCount = m;
    table.keys = static_cast<const char**>(MEMORY_ALLOC_ZERO(static_cast<size_t>(m) * sizeof(char*)));
    table.languages = static_cast<Language*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(n) * sizeof(Language)));
    bool ok = ReadTexts(body + 12, static_cast<uint32_t>(m), "a language key", table.keys);
    const uint8_t* record = body + 12 + 4ull * m;
    for (int32_t i = 0; ok && i < n; ++i, record += recordBytes) {
        Language& language = table.languages[i];
        language.texts = static_cast<const char**>(MEMORY_ALLOC_ZERO(static_cast<size_t>(m) * sizeof(char*)));
        ok = Package_CheckText(Package_ReadU32(record), "a language's name", &language.name) &&
             Package_CheckText(Package_ReadU32(record + 4), "a language's region", &language.region) &&
             ReadTexts(record + 8, static_cast<uint32_t>(m), "a language's text", language.texts);
    }
    // Stored even when a text was bad, so that Language_Free can release whatever had been
    // allocated by then.
    g_table = table;
    if (!ok) {
        Language_Free();
        return false;
    }
    g_table.current = 0;
    return true;
}

// Hands out copies that the caller owns, so they outlast a later load. Both are null when no
// language is loaded.
void Language_GetCurrent(char** name, char** region) {
    if (name == nullptr || region == nullptr) return;
    *name = *region = nullptr;
    if (g_table.current < 0 || g_table.current >= g_table.count) return;
    *name = String_Duplicate(g_table.languages[g_table.current].name);
    *region = String_Duplicate(g_table.languages[g_table.current].region);
}

// An exact match of name and region wins at once. Otherwise a language of the same name is taken,
// preferably one without a region, and failing that the first in the table. With en/US, en without
// region and fr/FR loaded, asking for en/GB picks index 1 and asking for de/DE picks index 0.
void Language_Select(const char* name, const char* region) {
    if (name == nullptr || region == nullptr || g_table.count <= 0) return;
    int32_t fallback = -1;
    for (int32_t i = 0; i < g_table.count; ++i) {
        const Language& language = g_table.languages[i];
        if (!Same(language.name, name)) continue;
        if (Same(language.region, region)) {
            g_table.current = i;
            return;
        }
        // The first language of that name is remembered; a later one replaces it only when it has
        // no region.
        if (fallback < 0 || Empty(language.region)) fallback = i;
    }
    g_table.current = fallback >= 0 ? fallback : 0;
}

int32_t Language_Count() { return g_table.count; }
int32_t Language_KeyCount() { return g_table.keyCount; }
int32_t Language_CurrentIndex() { return g_table.current; }

// One key range serves all languages, as each was loaded with `keyCount` texts. Null means an
// index out of range or no language loaded.
const char* Language_Text(int32_t key) {
    if (g_table.current < 0 || key < 0 || key >= g_table.keyCount) return nullptr;
    return g_table.languages[g_table.current].texts[key];
}

// Needs no current language: the keys are shared by all of them.
const char* Language_KeyName(int32_t key) {
    if (key < 0 || key >= g_table.keyCount) return nullptr;
    return g_table.keys[key];
}
