#include "objects/events/event_passes.h"

#include "assets/sprites/sprite_table.h"
#include "foundation/profiler.h"
#include "objects/collision/bounding_box.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_types.h"
#include "objects/events/view_event_passes.h"
#include "objects/instances/instance_alarms.h"
#include "objects/instances/instance_hot_fields.h"
#include "rooms/room.h"
#include "script/vm/vm_execute.h"

namespace {

// One pass's runs: the cursor's instances that `Fires` lets run (it counts what it counts of every
// instance), each dispatched as PerformResolvedEvent with the pass's runs dispatches it; a run's end
// takes the next of the same code on (NextRun).
template <typename Fires>
class PassRuns {
public:
    PassRuns(EventPassRuns& runs, int32_t type, int32_t subtype, int64_t threshold, Fires fires)
        : m_runs(runs), m_cursor(type, subtype, threshold), m_fires(fires), m_type(type), m_subtype(subtype) {}

    void Run() {
        m_runs.AskNext(&PassRuns::NextRun, this);
        CInstance* instance = nullptr;
        CEvent* event = nullptr;
        while (Take(&instance, &event)) {
            PerformResolvedEvent(instance, event, m_type, m_subtype, &m_runs);
            // (A run's end took the instance of another code: it runs next.)
            while (m_pending != nullptr) {
                instance = m_pending;
                m_pending = nullptr;
                PerformResolvedEvent(instance, m_pendingEvent, m_type, m_subtype, &m_runs);
            }
        }
        m_runs.AskNext(nullptr, nullptr);
    }

private:
    [[gnu::always_inline]] bool Take(CInstance** instance, CEvent** event) {
        while (m_cursor.Next(instance, event)) {
            if (m_fires(*instance)) return true;
        }
        return false;
    }

    static CVObjectBase* NextRun(void* context) {
        auto* pass = static_cast<PassRuns*>(context);
        CInstance* instance = nullptr;
        CEvent* event = nullptr;
        while (pass->Take(&instance, &event)) {
            // (What PerformResolvedEvent would run nothing for.)
            if (event == nullptr || !Event_GateOpen(instance, pass->m_type)) continue;
            if (event->m_code != pass->m_runs.RunningCode()) {
                pass->m_pending = instance;
                pass->m_pendingEvent = event;
                return nullptr;
            }
            EventPass_StartRun(pass->m_type, pass->m_subtype, event->m_owner);
            return instance;
        }
        return nullptr;
    }

    EventPassRuns& m_runs;
    EventPassCursor m_cursor;
    Fires m_fires;
    const int32_t m_type;
    const int32_t m_subtype;
    CInstance* m_pending = nullptr;
    CEvent* m_pendingEvent = nullptr;
};

template <typename Fires>
void RunPass(EventPassRuns& runs, int32_t type, int32_t subtype, int64_t threshold, Fires fires) {
    PassRuns<Fires>(runs, type, subtype, threshold, fires).Run();
}

} // namespace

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
        // The timers are read from their column, in the order the instances were made: the walk
        // reads no line of an instance besides the hot one.
        const intptr_t timers = InstanceHot_ColumnOffset(HOT_ALARM_0 + alarm);
        RunPass(runs, EVENT_ALARM, alarm, threshold, [alarm, timers](CInstance* instance) {
            int32_t& timer = InstanceHot_AtOffset<int32_t>(instance->m_hot, timers);
            if (timer >= 0 && --timer < 0) Instance_CountAlarmChange(alarm, 0, timer);
            return timer == 0;
        });
    }
}

void HandleStep(int32_t subtype) {
    KESTLE_PROFILE_SCOPE(PROFILE_HANDLE_STEP);
    // The instances of one object run the same step code: they share one activation.
    EventPassRuns runs;
    RunPass(runs, EVENT_STEP, subtype, Instance_AdvanceEventPass(), [](CInstance*) { return true; });
}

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
