#include "rollback/state/state_load.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/run/run_state.h"
#include "objects/collision/collision_tree.h"
#include "objects/instances/command_state.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_commands.h"
#include "rollback/state/state_bytes.h"
#include "rollback/state/state_instance_fields.h"
#include "rollback/state/state_reader.h"
#include "script/gc/object_container.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/errors/runtime_error.h"

namespace {

// The ids of the list, or none when the list is shorter than its own count says.
bool IdsOf(const int32_t* idList, int32_t idListBytes, std::vector<int32_t>* ids) {
    if (idList == nullptr || idListBytes < 4) return false;
    const int32_t count = idList[0];
    if (count < 0 || count > (idListBytes - 4) / 4) return false;
    ids->assign(idList + 1, idList + 1 + count);
    return true;
}

// Step 2: every live managed instance of the room the state does not hold goes at once, unless
// its rollback destruction was stamped at `frame` or before; those it holds are answered by their
// index in the id list (`byId` holds the ids with their indexes, sorted).
std::vector<CInstance*> MatchLiveInstances(CRoom* room, const std::vector<std::pair<int32_t, int32_t>>& byId,
                                           size_t count, int64_t frame) {
    std::vector<CInstance*> live(count, nullptr);
    std::vector<CInstance*> extra;
    for (CInstance* instance = room->m_active.first; instance != nullptr; instance = instance->m_roomNext) {
        const uint32_t flags = instance->m_instanceFlags;
        if ((flags & INSTANCE_MANAGED) == 0 || (flags & INSTANCE_DEACTIVATED) != 0) continue;
        const auto found = std::lower_bound(byId.begin(), byId.end(), std::make_pair(instance->i_id, INT32_MIN));
        if (found != byId.end() && found->first == instance->i_id) {
            live[static_cast<size_t>(found->second)] = instance;
            continue;
        }
        if ((flags & INSTANCE_DESTROYED) != 0) continue;
        if ((flags & INSTANCE_ROLLBACK_DESTROY_PENDING) != 0 && instance->m_deferredDestroyFrame <= frame) continue;
        extra.push_back(instance);
    }
    // CleanUp events could reorder the list under a walk: the removals come after it.
    for (CInstance* instance : extra) DestroyInstances(instance, instance, instance->i_id, false, true);
    return live;
}

// A saved flags word brings the live instance's waiting or finished destruction to an end (or,
// from a damaged state, a new one): the command layer's counts follow.
void RecountDestruction(CInstance* instance, uint32_t before) {
    const uint32_t after = instance->m_instanceFlags;
    const bool wasPending = (before & INSTANCE_ROLLBACK_DESTROY_PENDING) != 0;
    const bool isPending = (after & INSTANCE_ROLLBACK_DESTROY_PENDING) != 0;
    if (wasPending && !isPending) {
        Commands_UncountDeferred();
        instance->m_deferredDestroyFrame = -1;
    } else if (!wasPending && isPending) {
        Commands_CountDeferred();
        instance->m_deferredDestroyFrame = static_cast<int32_t>(Run_GetCurrentFrame());
    }
    if ((after & INSTANCE_DESTROYED) != 0 && (before & INSTANCE_DESTROYED) == 0) Commands_CountDestroyed();
}

// Onto the saved layer when it is a layer of the room and not the one the instance is on now; a
// layer the room does not have leaves it where it is. The layer does not change the saved depth.
void RestoreLayer(CRoom* room, CInstance* instance) {
    const int32_t savedLayer = instance->m_layerId;
    const int32_t currentLayer = Layer_GetInstanceLayerId(room, instance->i_id);
    CLayer* target = savedLayer != -1 ? Layer_FindById(room, savedLayer) : nullptr;
    instance->m_layerId = currentLayer;
    if (target == nullptr || savedLayer == currentLayer) {
        if (target != nullptr) instance->m_layerId = savedLayer;
        return;
    }
    const float depth = instance->i_depth;
    room->RemoveInstanceFromLayer(instance);
    Layer_AddInstance(room, target, instance);
    instance->i_depth = depth;
}

// Placing an instance in the room and on a layer may mark it (its box, its depth): it keeps the
// flags it was saved with, and the place bits of where it is now.
void KeepSavedFlags(CInstance* instance, uint32_t saved) {
    instance->m_instanceFlags = (saved & ~kStateKeptPlaceFlags) | (instance->m_instanceFlags & kStateKeptPlaceFlags);
}

// Reads the record over a live (or deactivated) instance of the room and puts it back in order.
bool ReadOverLive(RollbackDeserializer& reader, CRoom* room, CInstance* instance) {
    const uint32_t before = instance->m_instanceFlags;
    const float sortDepth = instance->m_sortDepth;
    float oldBox[4];
    std::memcpy(oldBox, instance->i_bbox, sizeof oldBox);
    if (!reader.ReadInstance(instance, false)) return false;
    RecountDestruction(instance, before);
    if ((before & INSTANCE_DEACTIVATED) != 0 && (instance->m_instanceFlags & INSTANCE_DEACTIVATED) == 0)
        room->ApplyActivation(instance);
    else if (std::memcmp(&instance->m_sortDepth, &sortDepth, sizeof sortDepth) != 0)
        // Compared as bits: a NaN depth that stayed NaN is no change, and the instance keeps its
        // place (placed again at every load, it would wander through the list).
        room->PlaceAgainByDepth(instance);
    const uint32_t saved = instance->m_instanceFlags;
    RestoreLayer(room, instance);
    KeepSavedFlags(instance, saved);
    CollisionTree_Update(instance, oldBox);
    return true;
}

// Step 5: an instance gone from the room is made again with its saved id and record.
bool Resurrect(RollbackDeserializer& reader, CRoom* room, int32_t id) {
    ReportRuntimeError("Trying to resurrect an instance which has been deleted!");
    auto* instance = new CInstance(0.0f, 0.0f, id, -1, false);
    // Held while read: a collection on the way must not take it.
    GC_AddGlobalRoot(instance);
    const bool read = reader.ReadInstance(instance, true);
    GC_RemoveGlobalRoot(instance);
    if (!read) return false;
    const uint32_t saved = instance->m_instanceFlags;
    room->AddInstance(instance);
    const int32_t layerId = instance->m_layerId;
    instance->m_layerId = -1;
    if (CLayer* layer = layerId != -1 ? Layer_FindById(room, layerId) : nullptr; layer != nullptr) {
        const float depth = instance->i_depth;
        Layer_AddInstance(room, layer, instance);
        instance->i_depth = depth;
    }
    KeepSavedFlags(instance, saved);
    RecountDestruction(instance, 0);
    CollisionTree_Update(instance, instance->i_bbox);
    return true;
}

} // namespace

bool Rollback_ReadInstances(ByteReader& in, const int32_t* idList, int32_t idListBytes, const StateReuse& reuse) {
    std::vector<int32_t> ids;
    if (!IdsOf(idList, idListBytes, &ids)) {
        StateBytes_ReportCutShort();
        return false;
    }
    CRoom* room = Room_Current();
    if (room == nullptr) return ids.empty();
    std::vector<std::pair<int32_t, int32_t>> byId;
    byId.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) byId.emplace_back(ids[i], static_cast<int32_t>(i));
    std::sort(byId.begin(), byId.end());
    const std::vector<CInstance*> live = MatchLiveInstances(room, byId, ids.size(), Run_GetCurrentFrame());

    in.S32(); // the count: the id list says which records follow
    if (!in.Ok()) {
        StateBytes_ReportCutShort();
        return false;
    }
    RollbackDeserializer reader(in, ids.data(), static_cast<int32_t>(ids.size()), reuse);
    for (size_t i = 0; i < ids.size(); ++i) {
        const int32_t id = ids[i];
        CInstance* instance = live[i];
        if (instance == nullptr) {
            // Deactivated since the save: the same instance comes back, not a second of its id.
            CInstance* held = Instance_FindById(id);
            if (held != nullptr && room->Holds(held) && (held->m_instanceFlags & INSTANCE_DEACTIVATED) != 0)
                instance = held;
        }
        const bool read = instance != nullptr ? ReadOverLive(reader, room, instance) : Resurrect(reader, room, id);
        if (!read) return false;
    }
    return reader.ResolveInstanceFixups();
}
