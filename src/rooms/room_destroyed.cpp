#include "rooms/room.h"

#include "objects/command_state.h"
#include "objects/instance.h"
#include "objects/pending_instances.h"

namespace {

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
    RemoveDestroyed(this, &m_active);
    RemoveDestroyed(this, &m_inactive);
}
