#pragma once

#include <cstdint>

#include "script/calls/variable_access.h"
#include "script/gc/object_base.h"
#include "script/gc/property_map.h"
#include "script/values/value.h"

// Where a member op of the register loop (REG_LOOP_MEMBER_ADD.., register_loop.h) found its member
// last: the entries of the property map that held it and the member's entry among them. The next
// object whose map's entries are those finds the member in that entry (its key checked, and that
// the map still has that many entries) without the map's own lookup: the entry's address is known
// before the object's map is read, so the slot's load does not wait for the map's. (A map that grew
// since has entries of its own; entries freed and made again for another map where the old ones
// were are that map's, whose size and key are checked.) Anything else finds the member as the
// member read does (Variable_OwnSlotHinted) and keeps where.
struct RegisterMemberCache {
    const PropertyMap::Entry* entries = nullptr;
    int32_t index = 0;
    int32_t id = 0; // the member
};

// A member op's two members: the one it updates, and the other it reads where its right operand is
// another member (`p.x = p.x + p.vx`).
struct RegisterMemberAccess {
    RegisterMemberCache left;
    RegisterMemberCache right;
};

// The member's own slot of the struct (null where it has none), found as the member read finds it,
// the cache filled where the object's map holds it.
[[gnu::noinline]] inline RValue* RegisterMemberSlotFound(CVObjectBase* object, RegisterMemberCache* cache) {
    int32_t hint = cache->index;
    RValue* const slot = Variable_OwnSlotHinted(object, cache->id, &hint);
    const PropertyMap* const map = object->m_propertyMap;
    if (slot != nullptr && object->m_inlineValues == nullptr && map != nullptr && hint >= 0 && hint < map->Size() &&
        map->EntryAt(hint).key == cache->id && map->EntryAt(hint).value == slot) {
        cache->entries = &map->EntryAt(0);
        cache->index = hint;
    }
    return slot;
}

// The same, by the cache where it holds.
[[gnu::always_inline]] inline RValue* RegisterMemberSlot(CVObjectBase* object, RegisterMemberCache* cache) {
    const PropertyMap* const map = object->m_propertyMap;
    if (map != nullptr && object->m_inlineValues == nullptr && &map->EntryAt(0) == cache->entries &&
        cache->index < map->Size()) {
        const PropertyMap::Entry& entry = cache->entries[cache->index];
        if (entry.key == cache->id && entry.hash != 0) return entry.value;
    }
    return RegisterMemberSlotFound(object, cache);
}
