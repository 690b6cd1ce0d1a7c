#include "objects/async_event_dispatch.h"

#include "objects/event_dispatch.h"
#include "objects/event_passes.h"

// Sequences that handle room events join with their subsystem, ahead of the instances.
void PerformAsyncEventAll(int32_t subtype) {
    if (subtype < 60 || subtype > 75 || subtype == 65) return;
    EventPass_Run(EVENT_OTHER, subtype, [subtype](CInstance* instance) {
        PerformEventUngated(instance, instance, instance->i_objindex, EVENT_OTHER, subtype);
    });
}
