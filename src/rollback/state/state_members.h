#pragma once

#include <cstdint>

#include "script/gc/object_base.h"

// The value a member-table entry names: the object's inline slot for an id below its inline
// capacity, else the map's own. Null when the entry has none.
inline const RValue* Rollback_MemberValue(const CVObjectBase* object, int32_t id, const RValue* mapValue) {
    const bool inlineSlot = object->m_inlineValues != nullptr && static_cast<uint32_t>(id) < object->m_inlineCapacity;
    return inlineSlot ? &object->m_inlineValues[id] : mapValue;
}

// Calls `visit(id, value)` for each member of the object that is set, in the table's slot order.
template <typename Visit>
void Rollback_ForEachSetMember(const CVObjectBase* object, Visit&& visit) {
    if (object->m_propertyMap == nullptr) return;
    for (const auto& entry : *object->m_propertyMap) {
        const RValue* value = Rollback_MemberValue(object, entry.key, entry.value);
        if (value != nullptr && RValue_Kind(value) != KIND_UNSET) visit(entry.key, value);
    }
}
