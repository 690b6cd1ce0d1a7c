/*
 * Keeps every sprite in a numbered slot beside a name string, with a hash map leading from the
 * name back to the slot. Loading a chunk, adding a sprite and filling an empty slot all end in
 * Store, which makes the slot, the map and the sprite's own index and name agree. Reads by index
 * pass the range check in Sprite_Data. The map's keys are the very strings in the slots, so the
 * code takes a key out of the map before it frees the string.
 */
#include "assets/sprites/sprite_table.h"

#include <cstdio>
#include <vector>

#include "assets/sprites/sprite.h"
#include "foundation/containers/probe_hash_map.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"

namespace {

constexpr int32_t kNameMapSize = 128;

// The sprite table: parallel slots of sprites and owned names, and the map from name to index.
// The map's keys are the names the table owns.
struct SpriteTableState {
    std::vector<CSprite*> sprites;
    std::vector<char*> names;
    // Made by Names at the first insertion; FreeAll empties it but keeps it, and Sprite_Free
    // deletes it.
    NameMap* nameMap = nullptr;
    // Moves on with every change of a slot or a sprite's content; never back, not even when the
    // table empties.
    uint32_t generation = 0;
};

SpriteTableState g_sprites;

NameMap& Names() {
    if (g_sprites.nameMap == nullptr) g_sprites.nameMap = new NameMap(kNameMapSize);
    return *g_sprites.nameMap;
}

void FreeAll() {
    ++g_sprites.generation;
    for (CSprite* sprite : g_sprites.sprites) delete sprite;
    // The map is emptied before the names go, so that it never holds a key whose memory has been
    // freed.
    if (g_sprites.nameMap != nullptr) g_sprites.nameMap->Clear();
    for (char* name : g_sprites.names) MemoryManager_Free(name);
    g_sprites.sprites.clear();
    g_sprites.sprites.shrink_to_fit();
    g_sprites.names.clear();
    g_sprites.names.shrink_to_fit();
}

// Enters a named sprite in slot `index` (the table already reaches it).
void Store(int32_t index, CSprite* sprite, const char* name) {
    // The copy comes first because `name` may be the sprite's own m_name, as it is when
    // Sprite_Load calls; that field is overwritten below. A null name is stored as an empty
    // string.
    char* copy = String_Duplicate(name != nullptr ? name : "");
    Names().Insert(copy, index);
    MemoryManager_Free(g_sprites.names[index]);
    g_sprites.names[index] = copy;
    g_sprites.sprites[index] = sprite;
    ++g_sprites.generation;
    sprite->m_index = index;
    sprite->m_name = copy;
}

} // namespace

void Sprite_Init() { FreeAll(); }

uint32_t Sprite_TableGeneration() { return g_sprites.generation; }
void Sprite_NoteChanged() { ++g_sprites.generation; }

bool Sprite_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    FreeAll();
    if (!Chunk_CheckSize("SPRT", length, 4, "its entry count")) return false;
    const uint32_t count = Package_ReadU32(body);
    // Worked out in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass. A
    // count of 3 needs 16 bytes.
    if (!Chunk_CheckSize("SPRT", length, 4 + 4ull * count, "its list of entry offsets")) return false;
    g_sprites.sprites.assign(count, nullptr);
    g_sprites.names.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Package_ReadU32(body + 4 + 4 * i);
        if (offset == 0) continue;
        auto* sprite = new CSprite();
        if (!sprite->LoadFromChunk(body, length, offset, static_cast<int32_t>(i))) {
            // The failed sprite is in no slot yet, so FreeAll would miss it. FreeAll then drops
            // the entries stored so far: a failed load leaves an empty table, not half of one.
            delete sprite;
            FreeAll();
            return false;
        }
        Store(static_cast<int32_t>(i), sprite, sprite->m_name);
    }
    return true;
}

CSprite* Sprite_Data(int32_t index) {
    return index >= 0 && index < Sprite_Count() ? g_sprites.sprites[index] : nullptr;
}

CSprite* Sprite_DataOrSay(int32_t index) {
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) OutputConsole->Output("Sprite id %d not found\n", index);
    return sprite;
}

bool Sprite_Exists(int32_t index) { return Sprite_Data(index) != nullptr; }

int32_t Sprite_FrameCount(int32_t index) {
    const CSprite* sprite = Sprite_Data(index);
    return sprite != nullptr ? sprite->m_frameCount : -1;
}

int32_t Sprite_Find(const char* name) {
    // The map is read directly, not through Names, so that a search does not create it.
    if (name == nullptr || g_sprites.nameMap == nullptr) return -1;
    const int32_t* index = g_sprites.nameMap->FindValue(name);
    return index != nullptr ? *index : -1;
}

const char* Sprite_Name(int32_t index) {
    return Sprite_Exists(index) ? g_sprites.names[index] : "<undefined>";
}

int32_t Sprite_Count() { return static_cast<int32_t>(g_sprites.sprites.size()); }

int32_t Sprite_CountLive() {
    int32_t live = 0;
    for (CSprite* sprite : g_sprites.sprites)
        if (sprite != nullptr) ++live;
    return live;
}

int32_t Sprite_AddEmpty() {
    // The count before growing is the new slot's index. Both lists grow before Store runs, since
    // Store writes into an existing slot.
    const int32_t index = Sprite_Count();
    g_sprites.sprites.push_back(nullptr);
    g_sprites.names.push_back(nullptr);
    char name[32];
    std::snprintf(name, sizeof(name), "__newsprite%d", index);
    Store(index, new CSprite(), name);
    return index;
}

bool Sprite_Delete(int32_t index) {
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return false;
    delete sprite;
    g_sprites.sprites[index] = nullptr;
    ++g_sprites.generation;
    // The map entry is removed while the name can still be read; the string is freed after that.
    Names().Delete(g_sprites.names[index]);
    MemoryManager_Free(g_sprites.names[index]);
    g_sprites.names[index] = nullptr;
    return true;
}

CSprite* Sprite_Ensure(int32_t index) {
    if (index < 0 || index >= Sprite_Count()) return nullptr;
    if (g_sprites.sprites[index] == nullptr) {
        char name[32];
        std::snprintf(name, sizeof(name), "__newsprite%d", index);
        Store(index, new CSprite(), name);
    }
    return g_sprites.sprites[index];
}

bool Sprite_DropLast(int32_t index) {
    if (index < 0 || index != Sprite_Count() - 1) return false;
    // The result is ignored: the last slot may already be empty, and it is given back all the
    // same.
    Sprite_Delete(index);
    g_sprites.sprites.pop_back();
    g_sprites.names.pop_back();
    return true;
}

void Sprite_Free() {
    FreeAll();
    delete g_sprites.nameMap;
    g_sprites.nameMap = nullptr;
}
