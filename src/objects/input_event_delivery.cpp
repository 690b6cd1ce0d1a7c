/*
 * Connects the input phases to the instances through a table of four functions, installed by
 * address. Whole-list events go through the event pass walk; the point-bound entries do nothing.
 */
#include "objects/input_event_delivery.h"

#include "objects/event_dispatch.h"
#include "objects/event_passes.h"
#include "objects/input_event_passes.h"
#include "objects/instance.h"
#include "objects/object_event_lists.h"

namespace {

void PerformAll(int32_t type, int32_t subtype) {
    EventPass_Run(type, subtype, [&](CInstance* instance) { PerformInstanceEvent(instance, instance, type, subtype); });
}

void PerformAtPoint(int32_t, float, float) {}

void EnterLeave(int32_t, int32_t) {}

bool HasObjects(int32_t type, int32_t subtype) {
    int32_t count = 0;
    // The count decides, because a list emptied by a rebuild still has its array.
    return Object_EventList(type, subtype, &count) != nullptr && count > 0;
}

constexpr InputEventDelivery kDelivery{PerformAll, PerformAtPoint, EnterLeave, HasObjects};

} // namespace

void Objects_InstallInputDelivery() { InputEventDelivery_Install(&kDelivery); }
