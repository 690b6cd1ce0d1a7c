#pragma once

#include <type_traits>

#include "assets/sprites/sprite_table.h"
#include "foundation/containers/linked_list.h"
#include "foundation/containers/order_copy.h"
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
// (changed by an earlier event) has its own looked up. Each object's instances are met exactly as
// the walk along its own list that takes the next node before each visit meets them; they are read
// from the object's order copy while that list stands (asking for the instances' memory a few
// places ahead), along the links from the first change an event makes on. `Ahead` names a second
// line of the instance that the visits read besides the hot one (null: none).
template <auto Ahead = nullptr, typename Visit>
void EventPass_Walk(int32_t type, int32_t subtype, int64_t threshold, Visit&& visit) {
    using Node = InstanceList::Node;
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
        // False when an event deleted the walked object: its instance list, and every node of it,
        // is gone.
        auto objectStands = [&] {
            if (epoch == tablesEpoch) return true;
            epoch = tablesEpoch;
            if (Object_Find(objectIndex) != object) return false;
            event = object->FindEvent(type, subtype);
            return true;
        };
        auto visitOne = [&](CInstance* instance) {
            if (instance == nullptr || !Instance_IsLive(instance) || instance->m_creationStamp > threshold) return;
            if constexpr (std::is_invocable_v<Visit, CInstance*, CEvent*>) {
                visit(instance,
                      instance->i_objindex == objectIndex ? event : Instance_FindEvent(instance, type, subtype));
            } else {
                visit(instance);
            }
        };
        const InstanceList& list = object->m_ownInstances;
        object->m_ownOrder.Refresh(list.Changes(), list.Count(), [&list](CObject::OwnEntry* entries) {
            int32_t k = 0;
            for (Node* node = list.First(); node != nullptr && k < list.Count(); node = node->next)
                entries[k++] = {node, node->item};
        });
        const uint64_t at = list.Changes();
        // A walk within an event may take a new copy once the list changed: this one's array is
        // read only while the list stands.
        const CObject::OwnEntry* const entries = object->m_ownOrder.items;
        const int32_t entryCount = object->m_ownOrder.count;
        Node* next = nullptr;
        bool byLinks = false;
        for (int32_t k = 0; k < entryCount; ++k) {
            // The copy's empty entries past the end stand in for the members beyond it.
            if (const CInstance* ahead = entries[k + kOrderCopyAhead].instance; ahead != nullptr) {
                OrderCopy_Prefetch(&ahead->m_instanceFlags);
                if constexpr (Ahead != nullptr) OrderCopy_Prefetch(&(ahead->*Ahead));
            }
            next = entries[k + 1].node;
            visitOne(entries[k].instance);
            if (!objectStands()) break;
            if (list.Changes() == at) continue;
            byLinks = true;
            break;
        }
        if (!byLinks) continue;
        while (next != nullptr) {
            if (!objectStands()) break;
            Node* node = next;
            next = node->next;
            visitOne(node->item);
        }
    }
}

template <typename Visit>
void EventPass_Run(int32_t type, int32_t subtype, Visit&& visit) {
    const int64_t threshold = Instance_AdvanceEventPass();
    EventPass_Walk(type, subtype, threshold, visit);
}
