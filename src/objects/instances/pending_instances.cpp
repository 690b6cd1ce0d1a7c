#include "objects/instances/pending_instances.h"

#include <vector>

#include "foundation/run/run_settings.h"
#include "objects/instances/instance.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"

// Made on first use and kept for the process, so that neither start-up order nor shut-down
// order of static objects matters.
List<CInstance*>& Run_PendingActivations() {
    static List<CInstance*>* list = new List<CInstance*>();
    return *list;
}

List<CInstance*>& Run_PendingObjectChanges() {
    static List<CInstance*>* list = new List<CInstance*>();
    return *list;
}

List<CInstance*>& Run_PendingDepthChanges() {
    static List<CInstance*>* list = new List<CInstance*>();
    return *list;
}

void Run_ForgetInstance(CInstance* instance) {
    Run_PendingActivations().Remove(instance);
    Run_PendingObjectChanges().Remove(instance);
    Run_PendingDepthChanges().Remove(instance);
}

void Run_ApplyPendingActivations() {
    List<CInstance*>& list = Run_PendingActivations();
    if (Room_Current() != nullptr)
        for (CInstance* instance : list) Room_Current()->ApplyActivation(instance);
    list.Clear();
}

void Run_ApplyPendingObjectChanges() {
    List<CInstance*>& list = Run_PendingObjectChanges();
    // The list may grow while it is applied (a change of object queues another): its count is read
    // again at every turn.
    for (int32_t i = 0; i < list.Count(); ++i) {
        CInstance* instance = list[i];
        instance->ApplyObjectChange();
        instance->m_instanceFlags &= ~INSTANCE_OBJECT_CHANGE_PENDING;
    }
    list.Clear();
}

// With layers, an instance follows its depth onto a layer of that depth; without them, the active
// list stays in depth order.
void Run_ApplyDepthChanges() {
    List<CInstance*>& list = Run_PendingDepthChanges();
    if (Room_Current() != nullptr && RunSettings_NewPackageFormat()) {
        // A change that destroys an emptied layer may queue more: the count is read at every turn.
        for (int32_t i = 0; i < list.Count(); ++i) Layer_InstanceDepthChanged(Room_Current(), list[i]);
    } else if (Room_Current() != nullptr) {
        // Only the running room's active instances move: one it does not hold (a bound method's
        // self of another room, or of none) keeps its place wherever it is.
        std::vector<CInstance*> moving;
        for (int32_t i = 0; i < list.Count(); ++i)
            if ((list[i]->m_instanceFlags & INSTANCE_DEACTIVATED) == 0 && list[i]->m_roomList == &Room_Current()->m_active)
                moving.push_back(list[i]);
        for (CInstance* instance : moving) Room_Current()->UnlinkActive(instance);
        for (CInstance* instance : moving) Room_Current()->InsertActiveByDepth(instance);
    }
    list.Clear();
}

void Run_ClearPendingLists() {
    for (CInstance* instance : Run_PendingObjectChanges()) instance->m_instanceFlags &= ~INSTANCE_OBJECT_CHANGE_PENDING;
    Run_PendingObjectChanges().Clear();
    Run_PendingDepthChanges().Clear();
}
