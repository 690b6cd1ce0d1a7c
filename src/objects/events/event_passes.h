#pragma once

#include <cstdint>

// The passes of the step that deliver one kind of event to every instance whose object has it,
// walking the per-event object lists and each object's own instances. Each pass takes the event
// pass counter as its threshold and advances it: an instance created after the pass began (by
// the pass's own events) waits for the next pass. Destroyed, deactivated and deferred instances
// are skipped.

// Alarms 0 to 11: a set alarm counts down, and fires when it reaches 0 (an alarm found at 0
// becomes -1 without firing).
void HandleAlarm();
// The step event of that subtype: 0 normal, 1 begin, 2 end.
void HandleStep(int32_t subtype);
// Outside room (once each time the instance leaves the room) and intersect boundary (every step
// it crosses the edge), by the bounding box when the instance has a sprite or mask, else by its
// position. The views' outside and boundary events join with the views' drawing.
void HandleOther();
// The instances' timelines, walking the current room's active list: each running timeline runs
// the moments its position passes this step, forwards or backwards by the sign of its speed (at
// speed 0, those a script's jump of the position passed over), in the order passed. The position
// then moves by the speed unless a moment set it; a looping timeline past its last moment's step
// (or below 0, backwards) starts again at 0 (at that step). Called only when some instance's
// timeline runs.
void HandleTimeLines();

// Calls `visit(instance)` for every instance the pass may reach for (type, subtype), with one
// threshold for the pass; the next instance is read before the visit, so the visit may destroy.
template <auto Ahead, typename Visit>
void EventPass_Walk(int32_t type, int32_t subtype, int64_t threshold, Visit&& visit);
// One walk with a threshold of its own.
template <typename Visit>
void EventPass_Run(int32_t type, int32_t subtype, Visit&& visit);

#include "objects/events/event_pass_walk.h"
