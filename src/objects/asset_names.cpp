#include "objects/asset_names.h"

#include "objects/object_type.h"
#include "objects/objects_hooks.h"
#include "objects/path_table.h"
#include "rooms/background_table.h"
#include "rooms/room_names.h"
#include "rooms/room_table.h"
#include "script/scripts.h"

const char* Asset_GetName(int32_t index, int32_t kind) {
    const SpriteQueries* sprites = ObjectsHooks_Get().sprites;
    switch (kind) {
    case 0:
        return Object_Exists(index) ? Object_Find(index)->m_name : nullptr;
    case 1:
        return sprites != nullptr && sprites->spriteName != nullptr ? sprites->spriteName(index) : nullptr;
    case 3:
        return Room_Exists(index) ? Room_GetName(index) : nullptr;
    case 4:
    case 9:
        return Background_Exists(index) ? Background_GetName(index) : nullptr;
    case 5:
        return Path_Exists(index) ? Path_GetName(index) : nullptr;
    case 6: {
        CScript* script = Script_GetScript(index);
        return script != nullptr ? script->m_name : nullptr;
    }
    case 7:
        return sprites != nullptr && sprites->fontName != nullptr ? sprites->fontName(index) : nullptr;
    default:
        return nullptr;
    }
}
