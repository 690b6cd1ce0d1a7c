#include "rooms/room.h"

#include <vector>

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

// The list's destroyed instances, in its order, after those already gathered. Letting one go runs
// no code and moves no other instance, so the gathered order is the order a walk that let each go
// as it met it would keep.
void GatherDestroyed(const RoomInstanceList& list, std::vector<CInstance*>* destroyed) {
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->m_roomNext)
        if ((instance->m_instanceFlags & INSTANCE_DESTROYED) != 0) destroyed->push_back(instance);
}

// The same, asking besides of every instance kept whether the collision tree's rebuild would leave
// it as it is (what letting the others go does not change), until one would not; answers whether
// all would.
bool GatherDestroyedAskingTheTree(const RoomInstanceList& list, std::vector<CInstance*>* destroyed) {
    CInstance* instance = list.first;
    for (; instance != nullptr; instance = instance->m_roomNext) {
        if ((instance->m_instanceFlags & INSTANCE_DESTROYED) != 0)
            destroyed->push_back(instance);
        else if (!CollisionTree_RebuildPasses(instance))
            break;
    }
    if (instance == nullptr) return true;
    GatherDestroyed(RoomInstanceList{instance, list.last, 0, 0, nullptr}, destroyed);
    return false;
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
    const int32_t marked = Commands_DestroyedCount();
    Commands_TakeDestroyedCount();
    if (marked == 0 && !flush) return;
    // One walk of the lists finds them; the active ones go first, then the inactive ones. The
    // count of destructions is room enough for them as a rule.
    std::vector<CInstance*>& destroyed = m_destroyedScratch;
    destroyed.clear();
    destroyed.reserve(static_cast<size_t>(marked));
    // When the count promises a rebuild of the collision tree, the same walk asks what the rebuild
    // would do to the instances kept, so that the rebuild need not walk them again.
    bool rebuildPasses = marked > kRebuildPast && this == Room_Current();
    for (const RoomInstanceList* list : {&m_active, &m_inactive}) {
        if (rebuildPasses)
            rebuildPasses = GatherDestroyedAskingTheTree(*list, &destroyed);
        else
            GatherDestroyed(*list, &destroyed);
    }
    const bool rebuild = static_cast<int32_t>(destroyed.size()) > kRebuildPast;
    const bool held = rebuild && CollisionTree_Delete();
    for (CInstance* instance : destroyed) {
        Run_PendingDepthChanges().Remove(instance);
        RemoveInstance(instance, true);
    }
    destroyed.clear();
    if (rebuild) CollisionTree_RebuildAfterRemovals(held, rebuildPasses);
}
