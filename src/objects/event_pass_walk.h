/*
 * Visits the instances of every object listed for an event, leaving out destroyed, deactivated and
 * too recently created ones. EventPass_Run draws a fresh threshold and walks once.
 */
#pragma once

#include "foundation/linked_list.h"
#include "objects/instance.h"
#include "objects/object_event_lists.h"
#include "objects/object_type.h"

inline constexpr uint32_t INSTANCE_SKIPPED_BY_PASSES =
    INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_ROLLBACK_DESTROY_PENDING;

/* The threshold comes from the caller, so that several walks can count as one pass. */
template <typename Visit>
void EventPass_Walk(int32_t type, int32_t subtype, int64_t threshold, Visit&& visit) {
    int32_t count = 0;
    const int32_t* objects = Object_EventList(type, subtype, &count);
    for (int32_t i = 0; i < count; ++i) {
        CObject* object = Object_Find(objects[i]);
        if (object == nullptr) continue;
        auto* next = object->m_ownInstances.First();
        /* The successor is fetched before the visit, since the visitor may unlink the current
           node. */
        while (next != nullptr) {
            auto* node = next;
            next = node->next;
            CInstance* instance = node->item;
            if (instance == nullptr || (instance->m_instanceFlags & INSTANCE_SKIPPED_BY_PASSES) != 0 ||
                instance->m_creationStamp > threshold)
                continue;
            visit(instance);
        }
    }
}

template <typename Visit>
void EventPass_Run(int32_t type, int32_t subtype, Visit&& visit) {
    const int64_t threshold = Instance_AdvanceEventPass();
    EventPass_Walk(type, subtype, threshold, visit);
}
