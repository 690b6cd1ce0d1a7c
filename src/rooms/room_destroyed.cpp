#include "rooms/room.h"

#include "foundation/run/run_state.h"
#include "objects/collision/collision_tree.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_types.h"
#include "objects/instances/command_state.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_commands.h"
#include "objects/instances/pending_instances.h"
#include "objects/object_type.h"

namespace {

// Past this many, one rebuild of the collision tree costs less than taking each entry out.
constexpr int32_t kRebuildPast = 250;

int32_t CountDestroyed(const RoomInstanceList& list) {
    int32_t count = 0;
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->m_roomNext)
        if ((instance->m_instanceFlags & INSTANCE_DESTROYED) != 0) ++count;
    return count;
}

void RemoveDestroyed(CRoom* room, RoomInstanceList* list) {
    CInstance* next = nullptr;
    for (CInstance* instance = list->first; instance != nullptr; instance = next) {
        next = instance->m_roomNext;
        if ((instance->m_instanceFlags & INSTANCE_DESTROYED) == 0) continue;
        Run_PendingDepthChanges().Remove(instance);
        room->RemoveInstance(instance, true);
    }
}

// The destructions a rollback session deferred whose frame is before the cut-off: each carried
// out once, with its Destroy event when it asked for one, else only its CleanUp. The events may
// add instances, so the next one is read first.
void CarryOutDeferred(RoomInstanceList* list, int64_t cutOff) {
    CInstance* next = nullptr;
    for (CInstance* instance = list->first; instance != nullptr && Commands_DeferredCount() > 0; instance = next) {
        next = instance->m_roomNext;
        const uint32_t flags = instance->m_instanceFlags;
        if ((flags & INSTANCE_ROLLBACK_DESTROY_PENDING) == 0 || instance->m_deferredDestroyFrame >= cutOff) continue;
        instance->m_instanceFlags &= ~(INSTANCE_ROLLBACK_DESTROY_PENDING | INSTANCE_DEFERRED_DESTROY_EVENT);
        Commands_UncountDeferred();
        if ((flags & INSTANCE_DEFERRED_DESTROY_EVENT) != 0)
            Command_InstanceDestroy(instance);
        else
            PerformInstanceEvent(instance, instance, EVENT_CLEAN_UP, 0);
        // An instance whose Destroy event had started before keeps no half-way state: it goes too.
        if ((instance->m_instanceFlags & INSTANCE_DESTROYED) == 0) {
            instance->m_instanceFlags |= INSTANCE_DESTROYED;
            Commands_CountDestroyed();
        }
    }
}

} // namespace

// Every destruction is counted by the command layer, so the frame's clean-up walks the lists only
// when something was destroyed since the last one (or deferred destructions wait); a room change
// (flush) always walks them.
void CRoom::RemoveDestroyedInstances(bool flush) {
    if (Commands_DeferredCount() > 0)
        CarryOutDeferred(&m_active, flush ? Run_GetCurrentFrame() + 1 : Run_GetConfirmedFrame());
    const bool nothingDestroyed = Commands_DestroyedCount() == 0;
    Commands_TakeDestroyedCount();
    if (nothingDestroyed && !flush) return;
    const bool rebuild = CountDestroyed(m_active) + CountDestroyed(m_inactive) > kRebuildPast;
    if (rebuild) CollisionTree_Delete();
    RemoveDestroyed(this, &m_active);
    RemoveDestroyed(this, &m_inactive);
    if (rebuild) CollisionTree_Rebuild(false);
}
