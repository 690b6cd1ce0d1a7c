#include "game/frame/room_lifecycle.h"
#include "graphics/effects/effects_manager.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "draw/particles/particles.h"
#include "draw/room_draw/room_views.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/debug_messages.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/run_state.h"
#include "game/frame_body.h"
#include "objects/collision/collision_tree.h"
#include "objects/events/event_context.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_types.h"
#include "objects/instances/instance.h"
#include "objects/instances/pending_instances.h"
#include "objects/object_type.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/room_names.h"
#include "rooms/room_table.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "script/calls/code_execute.h"
#include "script/gc/object_container.h"
#include "script/gc/root_stack.h"
#include "script/package/game_header.h"
#include "system/input/key_state.h"
#include "system/input/virtual_keys.h"

namespace {

// The housekeeping between the events of a room change.
void CleanUp(CRoom* room, bool flush) {
    Run_PostPhase();
    if (room != nullptr) room->RemoveDestroyedInstances(flush);
}

bool IsCarried(int32_t id) {
    for (const CarriedInstance& c : g_Rooms.running.carried)
        if (c.instance != nullptr && c.instance->i_id == id) return true;
    return false;
}

// A persistent instance joins the room it was carried to: the room's own copy of it (a
// persistent room returning) takes its state, or the instance itself joins.
CInstance* JoinCarried(CRoom* room, CarriedInstance& carried) {
    CInstance* instance = carried.instance;
    int32_t layerId = -1;
    if (carried.layerName != nullptr) {
        CLayer* layer = Layer_FindByName(room, carried.layerName);
        if (layer == nullptr) layer = Layer_Create(room, static_cast<int32_t>(instance->i_depth), carried.layerName);
        if (layer != nullptr) layerId = layer->m_id;
    }
    CInstance* own = nullptr;
    for (CInstance* i = room->m_active.first; i != nullptr; i = i->m_roomNext)
        if (i->i_id == instance->i_id) {
            own = i;
            break;
        }
    CInstance* joined = own;
    if (own != nullptr) {
        if (g_GameHeader.newerFormat) own->i_depth = instance->i_depth;
        // The copy takes the carried instance's flags, which say nothing of the copy's own entry
        // in the collision tree: that entry leaves first, and the copy enters again below.
        CollisionTree_Remove(own);
        own->CopyFrom(instance, true);
        own->BindToRoomPhysics(room);
        GC_RemoveGlobalRoot(instance);
    } else {
        // It stays rooted: the root it kept while carried is the one the room holds it by (the
        // root set holds each object once, so AddInstance adds nothing to it).
        joined = instance;
        Object_AddInstance(instance->m_objectRecord, instance);
        instance->m_instanceFlags |= INSTANCE_BBOX_DIRTY;
        instance->BindToRoomPhysics(room);
        room->AddInstance(instance);
    }
    joined->m_instanceFlags &= ~(INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE);
    joined->m_instanceFlags |= INSTANCE_SKIP_ROOM_CREATION;
    joined->m_layerId = layerId;
    Layer_PlaceInstance(room, joined);
    CollisionTree_Insert(joined);
    carried.instance = nullptr;
    return joined;
}

// The carried instances that joined the room, in the room's instance order, while no room change
// is asked for.
void GameStartForCarried(CRoom* room, const std::vector<CInstance*>& joined) {
    CInstance* next = nullptr;
    for (CInstance* i = room->m_active.first; i != nullptr && g_Run.PendingRoom == ROOM_NONE; i = next) {
        next = i->m_roomNext;
        if (Instance_IsLive(i) && std::find(joined.begin(), joined.end(), i) != joined.end())
            PerformInstanceEvent(i, i, EVENT_OTHER, OTHER_GAME_START);
    }
}

void RunCreation(CInstance* instance) {
    PerformEvent(instance, instance, instance->i_objindex, EVENT_PRE_CREATE, 0);
    RValue result;
    RValue_InitUndefined(&result);
    if (instance->m_preCreationCode != nullptr) Code_ExecuteChecked(instance, instance, instance->m_preCreationCode, &result, false);
    RValue_SetUndefined(&result);
    PerformEvent(instance, instance, instance->i_objindex, EVENT_CREATE, 0);
    if (instance->m_creationCode != nullptr) Code_ExecuteChecked(instance, instance, instance->m_creationCode, &result, false);
    RValue_SetUndefined(&result);
    instance->m_instanceFlags |= INSTANCE_CREATED;
}

// The code runs for an instance of the engine's own object that no room holds. The collector
// takes it once nothing refers to it: a method the code bound to it may outlive the code.
void RunRoomCreationCode(CRoom* room) {
    auto* temporary = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
    const GCRootScope held(temporary);
    CurrentEventScope running(EVENT_TYPE_ROOM_CREATION, -1, -1);
    RValue result;
    RValue_InitUndefined(&result);
    Code_ExecuteChecked(temporary, temporary, room->m_creationCode, &result, false);
    RValue_SetUndefined(&result);
}

} // namespace

void Run_RoomEnd(bool gameEnding) {
    CRoom* room = Room_Current();
    if (room == nullptr) return;
    if (g_GameHeader.newerFormat) {
        for (const CRoomView& view : room->m_views)
            if (view.cameraId != -1)
                if (CCamera* camera = g_Rooms.cameras.GetCamera(view.cameraId)) camera->m_keepAtRoomEnd = room->m_persistent;
        g_Rooms.cameras.RoomEnd();
    }
    CleanUp(room, true);
    const int32_t saved = g_Run.PendingRoom;
    g_Run.PendingRoom = ROOM_NONE;
    PerformEventAll(EVENT_OTHER, OTHER_ROOM_END);
    CleanUp(room, true);
    Effects_BroadcastToLayers("room_end", room, false);
    if (gameEnding) {
        PerformEventAll(EVENT_OTHER, OTHER_GAME_END);
        for (CInstance* i = room->m_active.first; i != nullptr; i = i->m_roomNext)
            if ((i->m_instanceFlags & INSTANCE_PERSISTENT) != 0) PerformInstanceEvent(i, i, EVENT_CLEAN_UP, 0);
        CleanUp(room, true);
    }
    g_Run.PendingRoom = saved;
    IO_ClearVirtualKeys();
    Run_ApplyPendingActivations();
    Room_ClearCarried(true);
    // Bodies are made again when a room starts: a persistent room's come back with it.
    for (CInstance* i = room->m_active.first; i != nullptr; i = i->m_roomNext) i->DestroyPhysicsObject();
    for (CInstance* i = room->m_active.first; i != nullptr; i = i->m_roomNext) {
        if (!Instance_IsLive(i) || (i->m_instanceFlags & INSTANCE_PERSISTENT) == 0) continue;
        CLayer* layer = Layer_FindById(room, i->m_layerId);
        const bool named = layer != nullptr && !layer->m_dynamic && layer->m_name != nullptr;
        g_Rooms.running.carried.push_back({i, named ? String_Duplicate(layer->m_name) : nullptr});
    }
    // The carried instances leave the room, still rooted, so that neither its sleep nor its end
    // lets them go.
    for (CarriedInstance& c : g_Rooms.running.carried) room->RemoveInstance(c.instance, false);
    CleanUp(room, true);
    ParticleSystem_RoomEnd();
    if (!room->m_persistent) {
        // The instances that go with the room clean up first (the newer format's rule).
        if (g_GameHeader.newerFormat)
            for (CInstance* i = room->m_active.first; i != nullptr; i = i->m_roomNext)
                if ((i->m_instanceFlags & (INSTANCE_NOT_DESTROYABLE | INSTANCE_PERSISTENT)) == 0)
                    PerformInstanceEvent(i, i, EVENT_CLEAN_UP, 0);
        Layer_ReleaseRoomElements(room);
        g_Rooms.running.rooms[static_cast<size_t>(g_Rooms.running.currentIndex)] = nullptr;
        delete room;
    } else {
        for (CInstance* i = room->m_active.first; i != nullptr; i = i->m_roomNext) {
            if (!Instance_IsLive(i) || (i->m_instanceFlags & INSTANCE_PERSISTENT) != 0) continue;
            Object_RemoveInstance(i->m_objectRecord, i);
            const int32_t layerId = i->m_layerId;
            room->RemoveInstanceFromLayer(i);
            i->m_layerId = layerId;
            Instance_RemoveFromIdMap(i);
        }
        // Its deactivated instances sleep with it: no other room may find them by id (and move
        // them into its own lists, which would let them go while this room still holds them).
        for (CInstance* i = room->m_inactive.first; i != nullptr; i = i->m_roomNext) Instance_RemoveFromIdMap(i);
        Layer_ReleaseRoomElements(room);
        // The sleeping room's instances keep their marks but leave the tree.
        CollisionTree_Reset();
    }
    Room_SetCurrent(nullptr);
    Run_PendingActivations().Clear();
}

void Run_RoomStart(int32_t roomIndex, bool gameStarting) {
    // Effects belong to the room they were made in, though their systems persist.
    Effect_Clear();
    g_Run.PendingRoom = ROOM_NONE;
    if (gameStarting) IO_Clear();
    if (roomIndex >= static_cast<int32_t>(g_Rooms.running.rooms.size())) g_Rooms.running.rooms.resize(static_cast<size_t>(roomIndex) + 1, nullptr);
    CRoom*& slot = g_Rooms.running.rooms[static_cast<size_t>(roomIndex)];
    const bool fresh = slot == nullptr;
    if (!fresh) {
        for (CInstance* i = slot->m_active.first; i != nullptr; i = i->m_roomNext) {
            Object_AddInstance(i->m_objectRecord, i);
            i->BindToRoomPhysics(slot);
            Instance_AddToIdMap(i);
            i->m_instanceFlags &= ~INSTANCE_IN_COLLISION_TREE;
            CollisionTree_Insert(i);
        }
        for (CInstance* i = slot->m_inactive.first; i != nullptr; i = i->m_roomNext) {
            i->BindToRoomPhysics(slot);
            Instance_AddToIdMap(i);
            i->m_instanceFlags &= ~INSTANCE_IN_COLLISION_TREE;
        }
    } else {
        slot = new CRoom();
        slot->CopyFrom(Room_Find(roomIndex), false, true, IsCarried);
    }
    CRoom* room = slot;
    Room_SetCurrent(room);
    if (!fresh || !CollisionTree_Exists()) CollisionTree_Rebuild(true);
    if (g_GameHeader.newerFormat) g_Rooms.cameras.RoomStart();
    Layer_InitRoomElements(room);
    ParticleSystem_RoomStart();
    Room_ApplyWindowSize();
    std::vector<CInstance*> joined;
    for (CarriedInstance& c : g_Rooms.running.carried) joined.push_back(JoinCarried(room, c));
    Room_ClearCarried(false);
    const bool gameStartOwed = std::exchange(g_Rooms.running.gameStartOwed, false);
    if (fresh) {
        const std::vector<int32_t> created = std::move(room->m_createdInstances);
        room->m_createdInstances.clear();
        for (int32_t id : created) {
            CInstance* instance = Instance_FindById(id);
            if (instance == nullptr) continue;
            if ((instance->m_instanceFlags & INSTANCE_SKIP_ROOM_CREATION) != 0) {
                instance->m_instanceFlags &= ~INSTANCE_SKIP_ROOM_CREATION;
                continue;
            }
            if (Instance_IsGone(instance)) continue;
            RunCreation(instance);
        }
    }
    CleanUp(room, false);
    if (gameStarting) {
        // A room change asked for by the room's own creation events keeps the game's start from
        // every instance here; the persistent ones receive it in the room they are carried to.
        if (g_Run.PendingRoom != ROOM_NONE) g_Rooms.running.gameStartOwed = true;
        PerformEventAll(EVENT_OTHER, OTHER_GAME_START);
        CleanUp(room, false);
    } else if (gameStartOwed) {
        GameStartForCarried(room, joined);
        CleanUp(room, false);
    }
    if (fresh && room->m_creationCode != nullptr) RunRoomCreationCode(room);
    PerformEventAll(EVENT_OTHER, OTHER_ROOM_START);
    CleanUp(room, false);
    Effects_BroadcastToLayers("room_start", room, false);
}

void SwitchRoom(int32_t roomIndex) {
    Debug_AddEngineMessage(DEBUG_MESSAGE_FLOW, "Room switch from %s to %s", Room_GetName(Room_CurrentIndex()),
                           Room_GetName(roomIndex));
    Run_RoomEnd(false);
    Run_RoomStart(roomIndex, false);
}
