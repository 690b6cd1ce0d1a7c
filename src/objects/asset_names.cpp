/*
 * Translates between an asset's name and its index and kind. Asset_GetName switches on the kind
 * and asks that kind's table, while Asset_FindByName walks kSearchOrder and stops at the first
 * table that knows the name. Sounds, shaders, sequences and curves are reached through function
 * tables from ObjectsHooks_Get, fetched anew on each call. Where such a table or its function is
 * not set, the answer is the same as for an unknown asset: null for a name, -1 for an index.
 */
#include "objects/asset_names.h"

#include "assets/font_table.h"
#include "assets/sprites/sprite_table.h"
#include "foundation/run/run_settings.h"
#include "objects/motion/path_table.h"
#include "objects/object_type.h"
#include "objects/objects_hooks.h"
#include "objects/timelines/timeline.h"
#include "rooms/room_names.h"
#include "rooms/room_table.h"
#include "rooms/tiles/background_table.h"
#include "script/calls/scripts.h"

const char* Asset_GetName(int32_t index, int32_t kind) {
    switch (kind) {
    case ASSET_OBJECT:
        // The index is checked first because the lookup's result is used at once.
        return Object_Exists(index) ? Object_Find(index)->m_name : nullptr;
    case ASSET_SPRITE:
        return Sprite_Exists(index) ? Sprite_Name(index) : nullptr;
    case ASSET_ROOM:
        return Room_Exists(index) ? Room_GetName(index) : nullptr;
    case ASSET_BACKGROUND:
    case ASSET_TILESET:
        return Background_Exists(index) ? Background_GetName(index) : nullptr;
    case ASSET_PATH:
        return Path_Exists(index) ? Path_GetName(index) : nullptr;
    case ASSET_SCRIPT: {
        CScript* script = Script_GetScript(index);
        return script != nullptr ? script->m_name : nullptr;
    }
    case ASSET_FONT:
        return Font_Exists(index) ? Font_Name(index) : nullptr;
    case ASSET_TIMELINE:
        return TimeLine_Name(index);
    case ASSET_SOUND: {
        const SoundAssetLookups* sounds = ObjectsHooks_Get().sounds;
        return sounds != nullptr && sounds->soundName != nullptr ? sounds->soundName(index) : nullptr;
    }
    case ASSET_SHADER: {
        const ShaderAssetLookups* shaders = ObjectsHooks_Get().shaders;
        return shaders != nullptr && shaders->shaderName != nullptr ? shaders->shaderName(index) : nullptr;
    }
    case ASSET_SEQUENCE:
    case ASSET_ANIMCURVE: {
        const SequenceAssetLookups* lookups = ObjectsHooks_Get().sequences;
        if (lookups == nullptr) return nullptr;
        // Sequences and curves share one hook table, so only the function differs.
        const auto name = kind == ASSET_SEQUENCE ? lookups->sequenceName : lookups->curveName;
        return name != nullptr ? name(index) : nullptr;
    }
    default:
        return nullptr;
    }
}

namespace {

// Like the three finders below, turns a hook that is not set into a plain miss, so the search goes
// on to the next table.
int32_t FindSequence(const char* name) {
    const SequenceAssetLookups* lookups = ObjectsHooks_Get().sequences;
    return lookups != nullptr && lookups->findSequence != nullptr ? lookups->findSequence(name) : -1;
}

int32_t FindCurve(const char* name) {
    const SequenceAssetLookups* lookups = ObjectsHooks_Get().sequences;
    return lookups != nullptr && lookups->findCurve != nullptr ? lookups->findCurve(name) : -1;
}

int32_t FindSound(const char* name) {
    const SoundAssetLookups* sounds = ObjectsHooks_Get().sounds;
    return sounds != nullptr && sounds->findSound != nullptr ? sounds->findSound(name) : -1;
}

int32_t FindShader(const char* name) {
    const ShaderAssetLookups* shaders = ObjectsHooks_Get().shaders;
    return shaders != nullptr && shaders->findShader != nullptr ? shaders->findShader(name) : -1;
}

int32_t FindScript(const char* name) {
    // Any negative result becomes -1.
    const int32_t index = Script_Find(name);
    return index >= 0 ? index : -1;
}

// One step of the search. A finder returns a negative number for a miss; 0 is a valid index.
struct AssetTable {
    int32_t kind; // -1: the backgrounds, whose kind follows the package format
    int32_t (*find)(const char* name);
};

// The search order.
constexpr AssetTable kSearchOrder[] = {
    {ASSET_OBJECT, Object_FindByName},     {ASSET_SPRITE, Sprite_Find}, {ASSET_SOUND, FindSound},
    {-1, Background_FindByName},
    {ASSET_PATH, Path_FindByName},         {ASSET_FONT, Font_Find},     {ASSET_TIMELINE, TimeLine_FindByName},
    {ASSET_SCRIPT, FindScript},            {ASSET_ROOM, Room_FindByName},
    {ASSET_SHADER, FindShader},            {ASSET_SEQUENCE, FindSequence},        {ASSET_ANIMCURVE, FindCurve},
};

} // namespace

// A name held by both sprite 3 and sound 0 gives 3 with kind 1, since sprites are tried earlier.
// The kind may be null when only the index matters.
int32_t Asset_FindByName(const char* name, int32_t* kind) {
    if (name == nullptr) return -1;
    for (const AssetTable& table : kSearchOrder) {
        const int32_t index = table.find(name);
        if (index < 0) continue;
        if (kind != nullptr)
            *kind = table.kind >= 0 ? table.kind : RunSettings_NewPackageFormat() ? ASSET_TILESET : ASSET_BACKGROUND;
        return index;
    }
    return -1;
}
