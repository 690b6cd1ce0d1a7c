#include "objects/events/input_event_delivery.h"

#include "objects/events/event_dispatch.h"
#include "objects/events/event_passes.h"
#include "objects/events/input_event_passes.h"
#include "objects/events/object_event_lists.h"
#include "objects/instances/instance.h"

namespace {

bool HasObjects(int32_t type, int32_t subtype) {
    int32_t count = 0;
    return Object_EventList(type, subtype, &count) != nullptr && count > 0;
}

void PerformAllInstances(int32_t type, int32_t subtype) {
    EventPass_Run(type, subtype, [&](CInstance* instance) { PerformInstanceEvent(instance, instance, type, subtype); });
}

// The mouse events that need the mouse over the instance: its shape, precisely, holds the point.
void PerformAtPoint(int32_t subtype, float x, float y) {
    EventPass_Run(EVENT_MOUSE, subtype, [&](CInstance* instance) {
        if (instance->CollidesWithPoint(x, y, true)) PerformInstanceEvent(instance, instance, EVENT_MOUSE, subtype);
    });
}

// One update of every instance listed for enter or leave: the walk admits stamps below the
// threshold and then stamps the instance with it, so that one listed for both is updated once.
void UpdateMouseOver(int32_t x, int32_t y) {
    const int64_t threshold = Instance_AdvanceEventPass();
    auto update = [&](CInstance* instance) {
        instance->m_creationStamp = threshold;
        const bool over = instance->CollidesWithPoint(static_cast<float>(x), static_cast<float>(y), true);
        instance->m_mouseOver = MouseOver_Next(instance->m_mouseOver, over);
    };
    EventPass_Walk(EVENT_MOUSE, MOUSE_ENTER, threshold - 1, update);
    if (HasObjects(EVENT_MOUSE, MOUSE_LEAVE)) EventPass_Walk(EVENT_MOUSE, MOUSE_LEAVE, threshold - 1, update);
}

void EnterLeave(int32_t x, int32_t y) {
    UpdateMouseOver(x, y);
    EventPass_Run(EVENT_MOUSE, MOUSE_ENTER, [](CInstance* instance) {
        if (MouseOver_Entered(instance->m_mouseOver)) PerformInstanceEvent(instance, instance, EVENT_MOUSE, MOUSE_ENTER);
    });
    EventPass_Run(EVENT_MOUSE, MOUSE_LEAVE, [](CInstance* instance) {
        if (MouseOver_Left(instance->m_mouseOver)) PerformInstanceEvent(instance, instance, EVENT_MOUSE, MOUSE_LEAVE);
    });
}

constexpr InputEventDelivery kDelivery{PerformAllInstances, PerformAtPoint, EnterLeave, HasObjects};

} // namespace

void Objects_InstallInputDelivery() { InputEventDelivery_Install(&kDelivery); }
