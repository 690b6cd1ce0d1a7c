#include "rooms/room.h"

#include "objects/instance.h"
#include "objects/object_type.h"
#include "script/gc/object_container.h"

CRoom* CurrentRoom = nullptr;

namespace {

void Unlink(RoomInstanceList* list, CInstance* instance) {
    if (instance->m_roomPrevious != nullptr)
        instance->m_roomPrevious->m_roomNext = instance->m_roomNext;
    else
        list->first = instance->m_roomNext;
    if (instance->m_roomNext != nullptr)
        instance->m_roomNext->m_roomPrevious = instance->m_roomPrevious;
    else
        list->last = instance->m_roomPrevious;
    instance->m_roomNext = nullptr;
    instance->m_roomPrevious = nullptr;
    --list->count;
}

// Behind the last instance whose sorted depth is at or below the instance's depth (at the front
// when there is none), so that equal depths keep the order of placing.
void InsertByDepth(RoomInstanceList* list, CInstance* instance) {
    CInstance* after = list->last;
    while (after != nullptr && instance->i_depth < after->m_sortDepth) after = after->m_roomPrevious;
    instance->m_roomPrevious = after;
    instance->m_roomNext = after != nullptr ? after->m_roomNext : list->first;
    if (instance->m_roomNext != nullptr)
        instance->m_roomNext->m_roomPrevious = instance;
    else
        list->last = instance;
    if (after != nullptr)
        after->m_roomNext = instance;
    else
        list->first = instance;
    instance->m_sortDepth = instance->i_depth;
    ++list->count;
}

void Append(RoomInstanceList* list, CInstance* instance) {
    instance->m_roomPrevious = list->last;
    instance->m_roomNext = nullptr;
    if (list->last != nullptr)
        list->last->m_roomNext = instance;
    else
        list->first = instance;
    list->last = instance;
    ++list->count;
}

} // namespace

CRoom::~CRoom() {
    while (m_active.first != nullptr) RemoveInstance(m_active.first, true);
    while (m_inactive.first != nullptr) RemoveInstance(m_inactive.first, true);
    if (CurrentRoom == this) CurrentRoom = nullptr;
}

void CRoom::AddInstance(CInstance* instance) {
    GC_AddGlobalRoot(instance);
    InsertByDepth(&m_active, instance);
    Instance_AddToIdMap(instance);
}

void CRoom::RemoveInstance(CInstance* instance, bool dropRoot) {
    Instance_RemoveFromIdMap(instance);
    Unlink((instance->m_instanceFlags & INSTANCE_IN_INACTIVE_LIST) != 0 ? &m_inactive : &m_active, instance);
    instance->DetachFromRoom();
    if (dropRoot) GC_RemoveGlobalRoot(instance);
}

void CRoom::PlaceAgainByDepth(CInstance* instance) {
    if ((instance->m_instanceFlags & INSTANCE_IN_INACTIVE_LIST) != 0) return;
    Unlink(&m_active, instance);
    InsertByDepth(&m_active, instance);
}

void CRoom::ApplyActivation(CInstance* instance) {
    const bool deactivated = (instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0;
    const bool heldInactive = (instance->m_instanceFlags & INSTANCE_IN_INACTIVE_LIST) != 0;
    if (deactivated && !heldInactive) {
        Unlink(&m_active, instance);
        Append(&m_inactive, instance);
        instance->m_instanceFlags |= INSTANCE_IN_INACTIVE_LIST;
        Object_RemoveInstance(instance->m_objectRecord, instance);
    } else if (!deactivated && heldInactive) {
        Unlink(&m_inactive, instance);
        InsertByDepth(&m_active, instance);
        instance->m_instanceFlags &= ~INSTANCE_IN_INACTIVE_LIST;
        Object_AddInstance(instance->m_objectRecord, instance);
    }
}
