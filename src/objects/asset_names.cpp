#include "objects/asset_names.h"

#include "objects/object_type.h"
#include "rooms/room_names.h"
#include "rooms/room_table.h"
#include "script/scripts.h"

const char* Asset_GetName(int32_t index, int32_t kind) {
    switch (kind) {
    case 0:
        return Object_Exists(index) ? Object_Find(index)->m_name : nullptr;
    case 3:
        return Room_Exists(index) ? Room_GetName(index) : nullptr;
    case 6: {
        CScript* script = Script_GetScript(index);
        return script != nullptr ? script->m_name : nullptr;
    }
    default:
        return nullptr;
    }
}
