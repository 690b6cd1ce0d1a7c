#include "objects/events/event_dispatch.h"
#include "objects/events/event_passes.h"
#include "objects/instances/instance.h"
#include "objects/timelines/timeline.h"
#include "rooms/active_walk.h"
#include "rooms/room.h"

namespace {

// The moments passed this step, in the order passed: ascending from `from` up to, not
// including, `to`, or descending from `from` down to, not including, `to`.
void RunMoments(CInstance* instance, int32_t timeline, int32_t from, int32_t to, bool descending) {
    if (descending) {
        for (int32_t moment = from; moment > to; --moment)
            PerformTimelineMoment(instance, instance, timeline, moment);
    } else {
        for (int32_t moment = from; moment < to; ++moment)
            PerformTimelineMoment(instance, instance, timeline, moment);
    }
}

void AdvanceTimeline(CInstance* instance) {
    InstancePathState& state = *instance->m_path;
    const int32_t index = state.timelineIndex;
    const float p = state.timelinePosition;
    const float s = state.timelineSpeed;
    const float q = state.timelinePositionPrevious;
    {
        const CTimeLine* timeline = TimeLine_Find(index);
        if (s == 0.0f)
            RunMoments(instance, index, timeline->FindMomentAtOrAfter(q), timeline->FindMomentAtOrAfter(p), false);
        else if (s > 0.0f)
            RunMoments(instance, index, timeline->FindMomentAtOrAfter(p),
                       timeline->FindMomentAtOrAfter(static_cast<double>(p + s)), false);
        else
            RunMoments(instance, index, timeline->FindMomentAtOrBefore(p),
                       timeline->FindMomentAtOrBefore(static_cast<double>(p + s)), true);
    }
    // The moments may have changed the state, the timeline, or the table itself.
    InstancePathState& after = instance->PathState();
    if (after.timelinePosition == p) after.timelinePosition = p + s;
    after.timelinePositionPrevious = p;
    if ((instance->m_instanceFlags & INSTANCE_TIMELINE_LOOPING) == 0) return;
    const CTimeLine* timeline = TimeLine_Find(index);
    const int32_t last = timeline != nullptr ? timeline->GetMomentTime(timeline->GetMomentCount() - 1) : 0;
    if (s >= 0.0f) {
        if (after.timelinePosition > static_cast<float>(last)) after.timelinePosition = 0.0f;
    } else if (after.timelinePosition < 0.0f) {
        after.timelinePosition = static_cast<float>(last);
    }
}

} // namespace

void HandleTimeLines() {
    if (Room_Current() == nullptr) return;
    const int64_t threshold = Instance_AdvanceEventPass();
    // On the list's places: a moment that takes the next instance out of the room at once moves
    // the walk on to the one after it.
    RoomActivePlace place(Room_Current());
    for (CInstance* instance = Room_Current()->m_active.first; instance != nullptr; instance = *place.Next()) {
        *place.Next() = instance->m_roomNext;
        if (!Instance_IsLive(instance) || instance->m_creationStamp > threshold ||
            (instance->m_instanceFlags & INSTANCE_TIMELINE_RUNNING) == 0 || instance->m_path == nullptr)
            continue;
        const CTimeLine* timeline = TimeLine_Find(instance->m_path->timelineIndex);
        if (timeline == nullptr || timeline->GetMomentCount() == 0) continue;
        AdvanceTimeline(instance);
    }
}
