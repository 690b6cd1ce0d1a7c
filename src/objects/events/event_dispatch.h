#pragma once

#include <cstdint>

#include "foundation/run/run_state.h"
#include "objects/events/event_context.h"
#include "objects/events/event_types.h"
#include "rooms/rooms_state.h"
#include "script/calls/code_table.h"
#include "script/errors/runtime_error.h"
#include "script/vm/vm_execute.h"

class CCode;
class CEvent;
class CInstance;
class CVObjectBase;
class EventPassRuns;

// Every event an instance receives runs through here: the object's table (own and inherited
// entries) gives the event, the running event is published in `CurrentEvent` while its code runs,
// and dispatches nest at most 32 deep.

inline constexpr int32_t EVENT_DEPTH_LIMIT = 32;

// Runs the event that the object's table holds for (type, subtype) on self and other. Self must
// be an instance; nothing runs without a current room, nor while a room change is pending (only
// the create, destroy, alarm, other and pre-create events of a persistent instance or in a
// persistent room still run then; the clean-up event runs unless an error is pending). A missing
// object or event runs nothing. The running event and the depth are put back also when an
// exception leaves the event.
void PerformEvent(CVObjectBase* self, CVObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype);
// The same without the instance check, the current room or the room-change gate (asynchronous
// events).
void PerformEventUngated(CVObjectBase* self, CVObjectBase* other, int32_t objectIndex, int32_t type,
                         int32_t subtype);
// The event of the instance's own object; a script exception that escapes it is the game's
// unhandled exception. Nothing for a null instance.
void PerformInstanceEvent(CInstance* instance, CVObjectBase* other, int32_t type, int32_t subtype);
// PerformInstanceEvent with the instance as other, for a caller that has looked the event up
// already (an event pass, once per object): `event` must be what Instance_FindEvent answers now.
// Null runs nothing.
void PerformResolvedEvent(CInstance* instance, CEvent* event, int32_t type, int32_t subtype);
// The same for a pass that runs one event's code on instance after instance: the runs share one
// activation of the interpreter while they can (vm_execute.h), and the running event's record
// and depth are saved once for the pass, both kept by the caller's `runs`.
void PerformResolvedEvent(CInstance* instance, CEvent* event, int32_t type, int32_t subtype, EventPassRuns* runs);

// Whether the gates let an event of this type run on the instance now: a current room; while a
// room change is pending, only the events Event_RunsWhileRoomChangePending names; the clean-up
// event unless an error is pending. (Inline: a pass asks it of every instance, and the call cost
// more than the tests.)
bool Event_RunsWhileRoomChangePending(const CInstance* instance, int32_t type);
[[gnu::always_inline]] inline bool Event_GateOpen(const CInstance* instance, int32_t type) {
    if (Room_Current() == nullptr) return false;
    if (type == EVENT_CLEAN_UP) return !ErrorPendingFlag;
    return g_Run.PendingRoom == ROOM_NONE || Event_RunsWhileRoomChangePending(instance, type);
}

// What a dispatch sets as an event's code starts: the running event (its type, number and
// owner) and the relative-argument flag.
[[gnu::always_inline]] inline void EventPass_StartRun(int32_t type, int32_t subtype, int32_t owner) {
    CurrentEvent.type = type;
    CurrentEvent.number = subtype;
    CurrentEvent.object = owner;
    ArgumentRelative = 0;
}

// What the runs of one event pass share. Between two runs only the pass's walk runs, and it reads
// neither the running event's record, its depth nor the relative-argument flag: they are saved
// as the pass's first run begins and put back as the pass ends, and each run sets only what it
// changes. Whatever else sees them sees what a scope around each run would show: an error that
// leaves a run has them put back before it is reported, and the next run saves them afresh.
class EventPassRuns {
public:
    EventPassRuns() = default;
    ~EventPassRuns() { PutBack(); }
    EventPassRuns(const EventPassRuns&) = delete;
    EventPassRuns& operator=(const EventPassRuns&) = delete;

    // The pass's own question for the runs from here on (vm_execute.h's VMNextRun), asked at the
    // end of a run: the next instance the pass reaches, provided that the gates let its event run,
    // that its event runs the code of the run under way, and that the question has started its run
    // as PerformResolvedEvent would (EventPass_StartRun); else null (the pass dispatches it itself).
    void AskNext(VMNextRun next, void* context) {
        m_next = next;
        m_context = context;
    }
    // The code of the run under way (the last run's between runs).
    const CCode* RunningCode() const { return m_code; }

private:
    friend void PerformResolvedEvent(CInstance* instance, CEvent* event, int32_t type, int32_t subtype,
                                     EventPassRuns* runs);
    // Saves the record and counts the pass's depth; false, having reported it and put all back,
    // past the depth limit.
    bool Enter();
    void PutBack();

    VMEventRuns m_interpreter;
    VMNextRun m_next = nullptr;
    void* m_context = nullptr;
    const CCode* m_code = nullptr;
    bool m_entered = false;
    uint8_t m_argumentRelative = 0;
    int32_t m_type = 0;
    int32_t m_number = 0;
    int32_t m_object = -1;
};
// The event that the table of the instance's own object holds for (type, subtype); null when
// none or without an object.
CEvent* Instance_FindEvent(const CInstance* instance, int32_t type, int32_t subtype);
// Moment `moment` of a timeline on self and other, published as the running event (type 100000,
// the timeline as the object, the moment's step as the number): its compiled event, or its script
// with no arguments. Nothing while a room change is pending, for a missing timeline or an empty
// moment. The event depth is not counted: the instance timeline pass alone runs moments.
void PerformTimelineMoment(CVObjectBase* self, CVObjectBase* other, int32_t timeline, int32_t moment);
// The event to every live instance of the current room's active list, in list order, each its own
// self and other; nothing while a room change is pending or without a room.
void PerformEventAll(int32_t type, int32_t subtype);
