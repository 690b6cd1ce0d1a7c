#include "rooms/room.h"

#include "objects/command_state.h"
#include "objects/collision_tree.h"
#include "objects/instance.h"
#include "objects/pending_instances.h"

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

} // namespace

// Deferred destructions of a rollback session join with the session; until then every destroyed
// instance leaves at once, flushed or not.
//
// Every destruction is counted by the command layer, so the frame's clean-up walks the lists only
// when something was destroyed since the last one; a room change (flush) always walks them.
void CRoom::RemoveDestroyedInstances(bool flush) {
    const bool nothingDestroyed = Commands_DestroyedCount() == 0 && Commands_DeferredCount() == 0;
    Commands_TakeDestroyedCounts();
    if (nothingDestroyed && !flush) return;
    const bool rebuild = CountDestroyed(m_active) + CountDestroyed(m_inactive) > kRebuildPast;
    if (rebuild) CollisionTree_Delete();
    RemoveDestroyed(this, &m_active);
    RemoveDestroyed(this, &m_inactive);
    if (rebuild) CollisionTree_Rebuild(false);
}
