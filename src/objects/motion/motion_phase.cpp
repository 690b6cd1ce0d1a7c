/*
 * Runs the per-step movement of the current room's active instances, finishing each one's forces,
 * path and move before the next begins.
 */
#include "objects/events/event_dispatch.h"
#include "objects/events/event_types.h"
#include "objects/instances/instance.h"
#include "objects/motion/motion.h"
#include "rooms/active_walk.h"
#include "rooms/room.h"

void HandleInstanceMovement(int64_t threshold) {
    if (Room_Current() == nullptr) return;
    const std::atomic<int32_t>& pathStates = Instance_PathStateCount();
    Room_WalkActive(Room_Current(), [&](CInstance* instance) {
        // Most instances have no friction, gravity or path: those tests stay in the loop.
        if (instance->i_friction != 0.0f || instance->i_gravity != 0.0f) instance->ApplyFrictionGravity();
        // The stamp is tested after AdvancePath, so a newer instance still follows its path and
        // only misses the event.
        if (Instance_MayHavePath(pathStates, instance) && instance->AdvancePath() &&
            instance->m_creationStamp <= threshold)
            PerformInstanceEvent(instance, instance, EVENT_OTHER, OTHER_END_OF_PATH);
        // Speeds are read here, after friction, path and event, so their changes count in this
        // same move.
        instance->SetPosition(instance->i_x + instance->i_hspeed, instance->i_y + instance->i_vspeed);
    });
}
