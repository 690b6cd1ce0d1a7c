/*
 * Delivers one asynchronous event, to the sequences through an optional hook and then to the
 * instances in a fresh event pass. It catches no exception, so one thrown by an event ends the
 * pass and reaches the caller.
 */
#include "objects/events/async_event_dispatch.h"

#include "objects/events/event_dispatch.h"
#include "objects/events/event_passes.h"
#include "objects/events/event_types.h"
#include "objects/objects_hooks.h"
#include "rooms/room.h"

// The sequences' event methods run ahead of the instances.
void PerformAsyncEventAll(int32_t subtype) {
    if (subtype < ASYNC_FIRST || subtype > ASYNC_LAST || subtype == ASYNC_RESERVED) return;
    if (const SequencePlayback* playback = ObjectsHooks_Get().sequencePlayback)
        playback->runRoomEvent(Room_Current(), EVENT_OTHER, subtype);
    EventPass_Run(EVENT_OTHER, subtype, [subtype](CInstance* instance) {
        PerformEventUngated(instance, instance, instance->i_objindex, EVENT_OTHER, subtype);
    });
}
