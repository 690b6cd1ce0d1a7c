#include "objects/async_event_dispatch.h"

#include "objects/event_dispatch.h"
#include "objects/event_passes.h"
#include "objects/event_types.h"

// Sequences that handle room events join with their subsystem, ahead of the instances.
void PerformAsyncEventAll(int32_t subtype) {
    if (subtype < ASYNC_FIRST || subtype > ASYNC_LAST || subtype == ASYNC_RESERVED) return;
    EventPass_Run(EVENT_OTHER, subtype, [subtype](CInstance* instance) {
        PerformEventUngated(instance, instance, instance->i_objindex, EVENT_OTHER, subtype);
    });
}
