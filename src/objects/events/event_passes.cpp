#include "objects/events/event_passes.h"

#include "assets/sprites/sprite_table.h"
#include "foundation/profiler.h"
#include "objects/collision/bounding_box.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_types.h"
#include "objects/events/view_event_passes.h"
#include "objects/instances/instance_alarms.h"
#include "rooms/room.h"
#include "script/vm/vm_execute.h"

void HandleAlarm() {
    KESTLE_PROFILE_SCOPE(PROFILE_HANDLE_ALARM);
    const int64_t threshold = Instance_AdvanceEventPass();
    // The instances of one object whose alarm fires run the same code: they share one activation.
    // (Declared ahead of the walks: the runs of all of them share the running event's record.)
    EventPassRuns runs;
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) {
        // No instance has this alarm set (the events of the walks before may have set it): its
        // walk would change nothing.
        if (Instance_AlarmsSet(alarm) == 0) continue;
        EventPass_Walk<&CInstance::i_timer>(EVENT_ALARM, alarm, threshold, [alarm, &runs](CInstance* instance, CEvent* event) {
            int32_t& timer = instance->i_timer[alarm];
            if (timer >= 0 && --timer < 0) Instance_CountAlarmChange(alarm, 0, timer);
            if (timer == 0) PerformResolvedEvent(instance, event, EVENT_ALARM, alarm, &runs);
        });
    }
}

void HandleStep(int32_t subtype) {
    KESTLE_PROFILE_SCOPE(PROFILE_HANDLE_STEP);
    // The instances of one object run the same step code: they share one activation.
    EventPassRuns runs;
    EventPass_Run(EVENT_STEP, subtype, [subtype, &runs](CInstance* instance, CEvent* event) {
        PerformResolvedEvent(instance, event, EVENT_STEP, subtype, &runs);
    });
}

namespace {



} // namespace

void HandleOther() {
    KESTLE_PROFILE_SCOPE(PROFILE_HANDLE_OTHER);
    if (Room_Current() == nullptr) return;
    const float width = static_cast<float>(Room_Current()->m_width);
    const float height = static_cast<float>(Room_Current()->m_height);
    EventPass_Run(EVENT_OTHER, OTHER_OUTSIDE_ROOM, [&](CInstance* instance, CEvent* event) {
        bool outside;
        if (Instance_HasShape(instance)) {
            Instance_UpdateBoundingBox(instance);
            const float* box = instance->i_bbox;
            outside = box[2] < 0.0f || box[0] > width || box[3] < 0.0f || box[1] > height;
        } else {
            outside = instance->i_x < 0.0f || instance->i_x > width || instance->i_y < 0.0f || instance->i_y > height;
        }
        if (outside && (instance->m_instanceFlags & INSTANCE_OUTSIDE_ROOM) == 0)
            PerformResolvedEvent(instance, event, EVENT_OTHER, OTHER_OUTSIDE_ROOM);
        if (outside)
            instance->m_instanceFlags |= INSTANCE_OUTSIDE_ROOM;
        else
            instance->m_instanceFlags &= ~INSTANCE_OUTSIDE_ROOM;
    });
    EventPass_Run(EVENT_OTHER, OTHER_INTERSECT_BOUNDARY, [&](CInstance* instance, CEvent* event) {
        bool crosses;
        if (Instance_HasShape(instance)) {
            Instance_UpdateBoundingBox(instance);
            const float* box = instance->i_bbox;
            crosses = box[0] < 0.0f || box[2] > width || box[1] < 0.0f || box[3] > height;
        } else {
            crosses = instance->i_x < 0.0f || instance->i_x > width || instance->i_y < 0.0f || instance->i_y > height;
        }
        if (crosses) PerformResolvedEvent(instance, event, EVENT_OTHER, OTHER_INTERSECT_BOUNDARY);
    });
    HandleViewEvents();
}
