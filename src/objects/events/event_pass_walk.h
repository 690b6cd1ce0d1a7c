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

// The instances that a pass reaches, object by object in the list of (type, subtype), one at a
// time: each with the event its object's table holds for (type, subtype) (null: none), looked up
// once per object and again only when some table changed meanwhile (Object_EventTablesEpoch); an
// instance that no longer belongs to the walked object (changed by an earlier event) has its own
// looked up. Each object's instances are met exactly as the walk along its own list that takes the
// next node before each visit meets them; they are read from the object's order copy while that
// list stands (asking for the instances' memory a few places ahead), along the links from the
// first change an event makes on. What the visit of one instance changed (its event may create,
// destroy, change objects and event tables) is asked as the next one is taken. The walk holds
// its place on the list it follows (SLinkedList::Place), so that an event that takes the next
// instance out of the list at once (a layer destroyed with its instances, say) moves the walk on
// to the instance after it. The visits read the instance's hot line alone (what else a pass needs
// of every instance lies in the hot-field columns, instance_hot_fields.h): that line is what is
// asked for ahead.
class EventPassCursor {
public:
    EventPassCursor(int32_t type, int32_t subtype, int64_t threshold)
        : m_type(type), m_subtype(subtype), m_threshold(threshold), m_tablesEpoch(Object_EventTablesEpoch()) {}

    // The next instance and its event; false once the pass has met them all.
    [[gnu::always_inline]] bool Next(CInstance** instance, CEvent** event) {
        for (;;) {
            if (m_mode == Mode::Entries) {
                if (m_visited) {
                    m_visited = false;
                    if (!ObjectStands()) {
                        m_mode = Mode::Objects;
                        continue;
                    }
                    if (m_list->Changes() != m_at) {
                        m_mode = Mode::Links;
                        continue;
                    }
                }
                if (m_k >= m_entryCount) {
                    m_mode = Mode::Objects;
                    continue;
                }
                // The copy's empty entries past the end stand in for the members beyond it.
                if (const CInstance* ahead = m_entries[m_k + kOrderCopyAhead].instance; ahead != nullptr)
                    OrderCopy_Prefetch(&ahead->m_instanceFlags);
                m_place.next = m_entries[m_k + 1].node;
                CInstance* const member = m_entries[m_k++].instance;
                if (!Reached(member)) continue;
                m_visited = true;
                *instance = member;
                *event = EventOf(member);
                return true;
            }
            if (m_mode == Mode::Links) {
                if (m_place.next == nullptr || !ObjectStands()) {
                    m_mode = Mode::Objects;
                    continue;
                }
                InstanceList::Node* node = m_place.next;
                m_place.next = node->next;
                CInstance* const member = node->item;
                if (!Reached(member)) continue;
                *instance = member;
                *event = EventOf(member);
                return true;
            }
            if (!NextObject()) return false;
        }
    }

private:
    enum class Mode : uint8_t { Objects, Entries, Links };

    [[gnu::always_inline]] bool Reached(const CInstance* instance) const {
        return instance != nullptr && Instance_IsLive(instance) && instance->m_creationStamp <= m_threshold;
    }
    [[gnu::always_inline]] CEvent* EventOf(const CInstance* instance) const {
        return instance->i_objindex == m_objectIndex ? m_event : Instance_FindEvent(instance, m_type, m_subtype);
    }
    // False when an event deleted the walked object: its instance list, and every node of it, is
    // gone.
    [[gnu::always_inline]] bool ObjectStands() {
        if (m_epoch == m_tablesEpoch) return true;
        m_epoch = m_tablesEpoch;
        if (Object_Find(m_objectIndex) != m_object) return false;
        m_event = m_object->FindEvent(m_type, m_subtype);
        return true;
    }
    // Takes the next object of the list that stands; false past the last.
    bool NextObject() {
        for (;;) {
            // An event may change parents and so rebuild the lists: read the list afresh each time.
            int32_t count = 0;
            const int32_t* objects = Object_EventList(m_type, m_subtype, &count);
            if (++m_i >= count) {
                m_i = count;
                m_place.Leave();
                return false;
            }
            m_objectIndex = objects[m_i];
            m_object = Object_Find(m_objectIndex);
            if (m_object == nullptr) continue;
            m_event = m_object->FindEvent(m_type, m_subtype);
            m_epoch = m_tablesEpoch;
            InstanceList& list = m_object->m_ownInstances;
            m_object->m_ownOrder.Refresh(list.Changes(), list.Count(), [&list](CObject::OwnEntry* entries) {
                int32_t k = 0;
                for (InstanceList::Node* node = list.First(); node != nullptr && k < list.Count(); node = node->next)
                    entries[k++] = {node, node->item};
            });
            m_list = &list;
            m_at = list.Changes();
            // A walk within an event may take a new copy once the list changed: this one's array
            // is read only while the list stands.
            m_entries = m_object->m_ownOrder.items;
            m_entryCount = m_object->m_ownOrder.count;
            m_k = 0;
            m_place.next = nullptr;
            list.Follow(&m_place);
            m_visited = false;
            m_mode = Mode::Entries;
            return true;
        }
    }

    const int32_t m_type;
    const int32_t m_subtype;
    const int64_t m_threshold;
    const uint32_t& m_tablesEpoch;
    Mode m_mode = Mode::Objects;
    bool m_visited = false; // an instance of the copy was handed out: what its event changed is still to ask
    int32_t m_i = -1;       // the walked object's place in the list of (type, subtype)
    int32_t m_objectIndex = -1;
    CObject* m_object = nullptr;
    CEvent* m_event = nullptr;
    uint32_t m_epoch = 0;
    const InstanceList* m_list = nullptr;
    uint64_t m_at = 0;
    const CObject::OwnEntry* m_entries = nullptr;
    int32_t m_entryCount = 0;
    int32_t m_k = 0; // the next entry of the copy
    InstanceList::Place m_place; // the node after the one handed out, on the walked object's list
};

// Visits the instances an EventPassCursor meets. A visitor that takes two arguments gets each
// instance with its event.
template <typename Visit>
void EventPass_Walk(int32_t type, int32_t subtype, int64_t threshold, Visit&& visit) {
    EventPassCursor cursor(type, subtype, threshold);
    CInstance* instance = nullptr;
    CEvent* event = nullptr;
    while (cursor.Next(&instance, &event)) {
        if constexpr (std::is_invocable_v<Visit, CInstance*, CEvent*>) {
            visit(instance, event);
        } else {
            visit(instance);
        }
    }
}

template <typename Visit>
void EventPass_Run(int32_t type, int32_t subtype, Visit&& visit) {
    const int64_t threshold = Instance_AdvanceEventPass();
    EventPass_Walk(type, subtype, threshold, visit);
}
