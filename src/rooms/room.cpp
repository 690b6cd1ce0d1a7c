/*
 * Keeps a room's instances on two doubly linked lists, one active and one inactive, and resets or
 * frees what the room owns. An instance's `m_roomList` names the list that holds it;
 * RemoveInstance, PlaceAgainByDepth and ApplyActivation consult it before they move anything. The
 * list changes go through Unlink, Remove, InsertByDepth and Append, which keep the ends, the count
 * and the change counter in step. Clear serves construction, reset and destruction alike.
 */
#include "rooms/room.h"

#include "foundation/memory/memory_manager.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "objects/objects_hooks.h"
#include "rooms/layers/layers.h"
#include "script/calls/code_entry.h"
#include "script/gc/object_container.h"

namespace {

// The instance must be on this list. The walks' places are left alone, so one that stands on the
// instance still names it afterwards.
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
    instance->m_roomList = nullptr;
    --list->count;
    ++list->changes;
}

// An instance leaving the list for good (not placed again in it): the walks that would visit it
// next go on at the instance after it.
void Remove(RoomInstanceList* list, CInstance* instance) {
    // Must run before Unlink, which nulls the `m_roomNext` read here. With A, B, C listed and B
    // leaving, a walk whose next is B goes on at C.
    for (RoomWalkPlace* place = list->places; place != nullptr; place = place->outer)
        if (place->next == instance) place->next = instance->m_roomNext;
    Unlink(list, instance);
}

// Behind the last instance whose sorted depth is at or below the instance's depth (at the front
// when there is none), so that equal depths keep the order of placing.
void InsertByDepth(RoomInstanceList* list, CInstance* instance) {
    // The search starts at the tail: with sort depths 10, 20, 20, 30, an instance of depth 20
    // passes the 30 and lands behind the second 20.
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
    // The list is ordered by this copy, so a later change of `i_depth` does not break the order
    // before the instance is placed again.
    instance->m_sortDepth = instance->i_depth;
    instance->m_roomList = list;
    ++list->count;
    ++list->changes;
}

void Append(RoomInstanceList* list, CInstance* instance) {
    instance->m_roomPrevious = list->last;
    instance->m_roomNext = nullptr;
    if (list->last != nullptr)
        list->last->m_roomNext = instance;
    else
        list->first = instance;
    list->last = instance;
    instance->m_roomList = list;
    ++list->count;
    ++list->changes;
}

} // namespace

CRoom::CRoom() { Clear(); }

void CRoom::DestroyPhysicsWorld() {
    if (m_physicsWorld == nullptr) return;
    if (const PhysicsWorldOperations* worlds = ObjectsHooks_Get().physicsWorlds) worlds->destroy(m_physicsWorld);
    m_physicsWorld = nullptr;
}

CRoom::~CRoom() {
    Clear();
    MemoryManager_Free(m_sequenceElements.ids);
    MemoryManager_Free(m_fxLayers.ids);
    m_activeOrder.Free();
    // Without this the current room would be left pointing at freed memory.
    if (Room_Current() == this) Room_SetCurrent(nullptr);
}

void CRoom::FreeRecordLists() {
    MemoryManager_Free(m_instanceRecords.records);
    MemoryManager_Free(m_tileRecords.records);
    m_instanceRecords = RoomRecordList{};
    m_tileRecords = RoomRecordList{};
    // A record the room does not own is only forgotten, since room copies can share their source's
    // record.
    if (m_ownsRecord) MemoryManager_Free(m_record);
    m_ownsRecord = false;
    m_record = nullptr;
    m_recordBase = nullptr;
}

// The constructor runs this as well, so the frees and loops rely on the member initialisers having
// made the pointers null and the lists empty.
void CRoom::Clear() {
    DestroyPhysicsWorld();
    FreeRecordLists();
    MemoryManager_Free(m_caption);
    m_caption = nullptr;
    m_width = 640;
    m_height = 480;
    m_speed = 30;
    m_persistent = false;
    m_colour = 0xC0C0C0;
    m_showColour = true;
    MemoryManager_Free(m_creationCodeName);
    m_creationCodeName = nullptr;
    if (m_ownsCreationCode) delete m_creationCode;
    m_creationCode = nullptr;
    m_ownsCreationCode = false;
    m_physicsEnabled = false;
    m_gravityX = m_gravityY = 0;
    m_pixelsToMetres = 0.0f;
    m_recordLevel = 0;
    for (CRoomBackground& b : m_backgrounds)
        b = CRoomBackground{false, false, -1, 0.0f, 0.0f, true, true, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFF, 1.0f};
    m_viewsEnabled = m_clearWindow = m_clearDisplayBuffer = false;
    for (CRoomView& v : m_views)
        v = CRoomView{false, 0.0f, 0.0f, 640.0f, 480.0f, 0, 0, 640, 480, 0.0f, 32, 32, -1, -1, -1, -1, -1};
    while (m_active.first != nullptr) RemoveInstance(m_active.first, true);
    while (m_inactive.first != nullptr) RemoveInstance(m_inactive.first, true);
    MemoryManager_Free(m_tiles);
    m_tiles = nullptr;
    m_tileCount = m_tileCapacity = 0;
    m_lastFoundTile = -1;
    // Comes after the instances have gone, because RemoveInstance first takes each one off its
    // layer.
    Layer_ClearRoom(this);
    m_sequenceElements.count = 0;
    MemoryManager_Free(m_name);
    m_name = nullptr;
}

namespace {

void AddId(RoomIdList* list, int32_t id) {
    for (int32_t i = 0; i < list->count; ++i)
        if (list->ids[i] == id) return;
    if (list->count == list->capacity) {
        list->capacity = list->capacity == 0 ? 1 : list->capacity * 2;
        list->ids = static_cast<int32_t*>(MEMORY_REALLOC(list->ids, static_cast<size_t>(list->capacity) * sizeof(int32_t)));
    }
    list->ids[list->count++] = id;
}

void RemoveId(RoomIdList* list, int32_t id) {
    for (int32_t i = 0; i < list->count; ++i) {
        if (list->ids[i] == id) {
            // Order is not kept: removing 5 from 5, 7, 9 leaves 9, 7. Removing the last id copies
            // it onto itself and just shortens the list.
            list->ids[i] = list->ids[--list->count];
            return;
        }
    }
}

} // namespace

void CRoom::AddFxLayer(int32_t layerId) { AddId(&m_fxLayers, layerId); }
void CRoom::RemoveFxLayer(int32_t layerId) { RemoveId(&m_fxLayers, layerId); }
void CRoom::ClearFxLayers() { m_fxLayers.count = 0; }
void CRoom::AddSequenceElementId(int32_t elementId) { AddId(&m_sequenceElements, elementId); }
void CRoom::RemoveSequenceElementId(int32_t elementId) { RemoveId(&m_sequenceElements, elementId); }

// The instance must be on no room list yet, as InsertByDepth overwrites its links without
// unlinking it first.
void CRoom::AddInstance(CInstance* instance) {
    GC_AddGlobalRoot(instance);
    InsertByDepth(&m_active, instance);
    Instance_AddToIdMap(instance);
}

bool CRoom::Holds(const CInstance* instance) const {
    return instance != nullptr && (instance->m_roomList == &m_active || instance->m_roomList == &m_inactive);
}

bool Room_CurrentHolds(const CInstance* instance) { return Room_Current() != nullptr && Room_Current()->Holds(instance); }

void CRoom::RemoveInstance(CInstance* instance, bool dropRoot) {
    // Another room's instance, or one no room holds, is not this room's to let go.
    if (!Holds(instance)) return;
    RemoveInstanceFromLayer(instance);
    Instance_RemoveFromIdMap(instance);
    // Unlinking nulls `m_roomList`, so a second call for the same instance stops at the Holds
    // check above.
    Remove(instance->m_roomList == &m_active ? &m_active : &m_inactive, instance);
    instance->DetachFromRoom();
    if (dropRoot) GC_RemoveGlobalRoot(instance);
}

void CRoom::PlaceAgainByDepth(CInstance* instance) {
    if (instance->m_roomList != &m_active) return;
    // Unlink rather than Remove: a walk about to visit the instance still does, and goes on from
    // its new place.
    Unlink(&m_active, instance);
    InsertByDepth(&m_active, instance);
}

void CRoom::UnlinkActive(CInstance* instance) { Unlink(&m_active, instance); }

void CRoom::InsertActiveByDepth(CInstance* instance) { InsertByDepth(&m_active, instance); }

void CRoom::AppendInactive(CInstance* instance) { Append(&m_inactive, instance); }

void CRoom::ApplyActivation(CInstance* instance) {
    if (!Holds(instance)) return;
    // The first flag says what is wanted, the second where the instance stands; when they agree
    // nothing moves, so calling again changes nothing.
    const bool deactivated = (instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0;
    const bool heldInactive = (instance->m_instanceFlags & INSTANCE_IN_INACTIVE_LIST) != 0;
    if (deactivated && !heldInactive) {
        // Remove, not Unlink: Append makes this the inactive list's tail, so an active walk left
        // standing on it would end early.
        Remove(&m_active, instance);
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
