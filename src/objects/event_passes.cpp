/*
 * Runs the alarm and step passes over the instances whose objects have those events.
 */
#include "objects/event_passes.h"

#include "objects/event_dispatch.h"

void HandleAlarm() {
    // One threshold serves all alarms.
    const int64_t threshold = Instance_AdvanceEventPass();
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) {
        EventPass_Walk(EVENT_ALARM, alarm, threshold, [alarm](CInstance* instance) {
            // An alarm at 1 drops to 0 and fires; at 0 it drops to -1 silently and rests there.
            if (instance->GetAlarm(alarm) >= 0) instance->SetAlarm(alarm, instance->GetAlarm(alarm) - 1);
            if (instance->GetAlarm(alarm) == 0) PerformInstanceEvent(instance, instance, EVENT_ALARM, alarm);
        });
    }
}

void HandleStep(int32_t subtype) {
    EventPass_Run(EVENT_STEP, subtype,
                  [subtype](CInstance* instance) { PerformInstanceEvent(instance, instance, EVENT_STEP, subtype); });
}
