#pragma once

#include "foundation/containers/order_copy.h"
#include "objects/instances/instance.h"
#include "rooms/room.h"

// Visits the room's active instances in list order exactly as the walk by their room links that
// takes the next instance before each visit does (instances an event creates, destroys, moves or
// deactivates are met as that walk meets them), from the room's order copy while the list stands.
// The walk stands on the list's places (RoomWalkPlace), so that an event that takes the next
// instance out of the room at once (a layer destroyed with its instances) or deactivates it moves
// the walk on to the instance after it: the rest of the room still gets its visit.
// The instance memory asked for ahead is the hot line every walk reads; what else a walk reads of
// every instance lies in the hot-field columns (instance_hot_fields.h), which it meets in order.

// A walk's place on the room's active list while it lasts.
class RoomActivePlace {
public:
    explicit RoomActivePlace(CRoom* room) : m_list(&room->m_active), m_place{nullptr, room->m_active.places} {
        m_list->places = &m_place;
    }
    // Walks end in the reverse order of their start (a walk within a visit ends inside it).
    ~RoomActivePlace() { m_list->places = m_place.outer; }
    RoomActivePlace(const RoomActivePlace&) = delete;
    RoomActivePlace& operator=(const RoomActivePlace&) = delete;

    CInstance** Next() { return &m_place.next; }

private:
    RoomInstanceList* m_list;
    RoomWalkPlace m_place;
};

template <typename Visit>
void Room_WalkActive(CRoom* room, Visit&& visit) {
    RoomActivePlace place(room);
    OrderCopy_WalkHeld(
        &room->m_activeOrder, room->m_active.changes, room->m_active.first, room->m_active.count, place.Next(),
        [](CInstance* instance) { return instance->m_roomNext; },
        [](const CInstance*) {},
        [](const CInstance* instance) {
            if (instance != nullptr) OrderCopy_Prefetch(&instance->m_instanceFlags);
        },
        [&visit](CInstance* instance) {
            visit(instance);
            return true;
        });
}
