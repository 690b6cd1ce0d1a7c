#pragma once

#include "foundation/containers/order_copy.h"
#include "objects/instances/instance.h"
#include "rooms/room.h"

// Visits the room's active instances in list order exactly as the walk by their room links that
// takes the next instance before each visit does (instances an event creates, destroys, moves or
// deactivates are met as that walk meets them), from the room's order copy while the list stands.
// `Lines` names the instance memory asked for ahead: the hot line every walk reads, or that line
// and the one behind it (previous positions, image, alarms).
enum class ActiveWalkAhead { HotLine, BothLines };

template <ActiveWalkAhead Lines = ActiveWalkAhead::HotLine, typename Visit>
void Room_WalkActive(CRoom* room, Visit&& visit) {
    OrderCopy_Walk(
        &room->m_activeOrder, room->m_active.changes, room->m_active.first, room->m_active.count,
        [](CInstance* instance) { return instance->m_roomNext; },
        [](const CInstance*) {},
        [](const CInstance* instance) {
            if (instance == nullptr) return;
            OrderCopy_Prefetch(&instance->m_instanceFlags);
            if constexpr (Lines == ActiveWalkAhead::BothLines) OrderCopy_Prefetch(&instance->i_xprevious);
        },
        [&visit](CInstance* instance) {
            visit(instance);
            return true;
        });
}
