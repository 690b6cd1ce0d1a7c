#pragma once

#include <type_traits>

#include "assets/sprites/sprite_table.h"
#include "foundation/containers/linked_list.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/object_event_lists.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"

// Whether an instance has a shape the mouse and view passes can test: a sprite or a mask.
inline bool Instance_HasShape(const CInstance* instance) {
    return Sprite_Exists(instance->i_spriteindex) || Sprite_Exists(instance->i_maskindex);
}

// Visits, object by object in the list of (type, subtype), the instances that a pass reaches. A
// visitor that takes two arguments gets each instance with the event its object's table holds for
// (type, subtype) (null: none), looked up once per object and again only when some table changed
// meanwhile (Object_EventTablesEpoch); an instance that no longer belongs to the walked object
// (changed by an earlier event) has its own looked up.
template <typename Visit>
void EventPass_Walk(int32_t type, int32_t subtype, int64_t threshold, Visit&& visit) {
    const uint32_t& tablesEpoch = Object_EventTablesEpoch();
    int32_t count = 0;
    for (int32_t i = 0;; ++i) {
        // An event may change parents and so rebuild the lists: read the list afresh each time.
        const int32_t* objects = Object_EventList(type, subtype, &count);
        if (i >= count) break;
        const int32_t objectIndex = objects[i];
        CObject* object = Object_Find(objectIndex);
        if (object == nullptr) continue;
        CEvent* event = object->FindEvent(type, subtype);
        uint32_t epoch = tablesEpoch;
        auto* next = object->m_ownInstances.First();
        while (next != nullptr) {
            if (epoch != tablesEpoch) {
                epoch = tablesEpoch;
                // An event deleted the walked object: its instance list, and the next node with
                // it, is gone.
                if (Object_Find(objectIndex) != object) break;
                event = object->FindEvent(type, subtype);
            }
            auto* node = next;
            next = node->next;
            CInstance* instance = node->item;
            if (instance == nullptr || !Instance_IsLive(instance) || instance->m_creationStamp > threshold)
                continue;
            if constexpr (std::is_invocable_v<Visit, CInstance*, CEvent*>) {
                visit(instance,
                      instance->i_objindex == objectIndex ? event : Instance_FindEvent(instance, type, subtype));
            } else {
                visit(instance);
            }
        }
    }
}

template <typename Visit>
void EventPass_Run(int32_t type, int32_t subtype, Visit&& visit) {
    const int64_t threshold = Instance_AdvanceEventPass();
    EventPass_Walk(type, subtype, threshold, visit);
}
