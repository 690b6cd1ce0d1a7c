#pragma once

#include <cstdint>

#include "script/vm/vm_execute.h"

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

private:
    friend void PerformResolvedEvent(CInstance* instance, CEvent* event, int32_t type, int32_t subtype,
                                     EventPassRuns* runs);
    // Saves the record and counts the pass's depth; false, having reported it and put all back,
    // past the depth limit.
    bool Enter();
    void PutBack();

    VMEventRuns m_interpreter;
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
