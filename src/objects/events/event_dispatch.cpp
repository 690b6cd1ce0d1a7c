/*
 * Finds the code for an object's event and runs it with CurrentEvent describing it. PerformEvent
 * checks self and the gate, Dispatch looks the event up, and RunEvent counts the depth, sets the
 * running event and executes the code; scope objects undo this on return or exception. Callers
 * that already hold a CEvent enter at PerformResolvedEvent, whose form with EventPassRuns saves
 * the outer state once and keeps it over several runs. Time-line moments set CurrentEvent
 * themselves and bypass the object lookup.
 */
#include "objects/events/event_dispatch.h"

#include "foundation/run/run_state.h"
#include "objects/events/event_context.h"
#include "objects/events/event_types.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "objects/timelines/timeline.h"
#include "rooms/active_walk.h"
#include "rooms/room.h"
#include "script/calls/code_execute.h"
#include "script/calls/code_table.h"
#include "script/calls/scripts.h"
#include "script/errors/runtime_error.h"
#include "script/errors/unhandled_exception.h"
#include "script/vm/vm_execute.h"

namespace {

// The depth goes back with the running event, also when an exception leaves the event's code.
class DepthScope {
public:
    DepthScope() { ++CurrentEvent.depth; }
    ~DepthScope() { --CurrentEvent.depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
};

void ReportDepthFailure() {
    ReportRuntimeError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
}

// An event's code run the general way, its result dropped.
[[gnu::always_inline]] inline void RunCodeDroppingResult(CCode* code, CVObjectBase* self, CVObjectBase* other) {
    RValue result;
    RValue_InitUndefined(&result);
    Code_ExecuteChecked(self, other, code, &result, false);
    RValue_SetUndefined(&result);
}

// The body of CEvent::Execute, here so that the dispatch of every event runs it without a call.
[[gnu::always_inline]] inline void ExecuteCode(CCode* code, CVObjectBase* self, CVObjectBase* other) {
    // An event can start in the middle of another event's code, so ArgumentRelative begins at 0
    // for the inner one and the outer value returns afterwards, also when the code throws.
    const uint8_t relative = ArgumentRelative;
    ArgumentRelative = 0;
    struct PutBack {
        uint8_t value;
        ~PutBack() { ArgumentRelative = value; }
    } putBack{relative};
    RunCodeDroppingResult(code, self, other);
}

[[gnu::always_inline]] inline void RunEvent(CVObjectBase* self, CVObjectBase* other, CEvent* event, int32_t type,
                                            int32_t subtype) {
    // Counted before the test, so a depth equal to EVENT_DEPTH_LIMIT still runs and the next one
    // is refused. The scope takes the count back on the refusing path too.
    DepthScope depth;
    if (CurrentEvent.depth > EVENT_DEPTH_LIMIT) {
        ReportDepthFailure();
        return;
    }
    // The event's owner is recorded, not the object that was asked for, since event_inherited
    // climbs from the owner.
    CurrentEventScope running(type, subtype, event->m_owner);
    ExecuteCode(event->m_code, self, other);
}

void Dispatch(CVObjectBase* self, CVObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype) {
    const CObject* object = Object_Find(objectIndex);
    if (object == nullptr) return;
    CEvent* event = object->FindEvent(type, subtype);
    if (event == nullptr) return;
    RunEvent(self, other, event, type, subtype);
}

} // namespace

// Sets neither the running event nor the depth; a caller that wants them does so first, as
// PerformTimelineMoment does with the running event.
void CEvent::Execute(CVObjectBase* self, CVObjectBase* other) { ExecuteCode(m_code, self, other); }

void PerformEvent(CVObjectBase* self, CVObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype) {
    // The kind must be tested before the cast to CInstance below.
    if (self == nullptr || self->m_kind != OBJECT_KIND_INSTANCE) {
        ReportRuntimeError("Attempt to dispatch event on non-instance object");
        return;
    }
    if (!Event_GateOpen(static_cast<CInstance*>(self), type)) return;
    Dispatch(self, other, objectIndex, type, subtype);
}

// Leaves out the instance test as well as the gate, so self is passed on as it comes.
void PerformEventUngated(CVObjectBase* self, CVObjectBase* other, int32_t objectIndex, int32_t type,
                         int32_t subtype) {
    Dispatch(self, other, objectIndex, type, subtype);
}

void PerformInstanceEvent(CInstance* instance, CVObjectBase* other, int32_t type, int32_t subtype) {
    if (instance == nullptr) return;
    // Script exceptions end here and go to the unhandled handler, so the caller carries on.
    // PerformEvent itself lets them through to the code that performed the event.
    try {
        PerformEvent(instance, other, instance->i_objindex, type, subtype);
    } catch (const CVVTLException& exception) {
        HandleUnhandledException(exception);
    }
}

void PerformResolvedEvent(CInstance* instance, CEvent* event, int32_t type, int32_t subtype) {
    if (event == nullptr || !Event_GateOpen(instance, type)) return;
    try {
        RunEvent(instance, instance, event, type, subtype);
    } catch (const CVVTLException& exception) {
        HandleUnhandledException(exception);
    }
}

void PerformResolvedEvent(CInstance* instance, CEvent* event, int32_t type, int32_t subtype, EventPassRuns* runs) {
    if (event == nullptr || !Event_GateOpen(instance, type)) return;
    try {
        // Only the first event of a pass saves the outer state. Later ones find m_entered set and
        // just replace the running event.
        if (!runs->m_entered && !runs->Enter()) return;
        EventPass_StartRun(type, subtype, event->m_owner);
        CCode* code = event->m_code;
        runs->m_code = code;
        // A false answer means the pass's interpreter did not take this code, so it runs the
        // general way.
        if (!runs->m_interpreter.Run(code, instance, instance, runs->m_next, runs->m_context))
            RunCodeDroppingResult(code, instance, instance);
    } catch (const CVVTLException& exception) {
        // The outer event is restored before the handler runs. This also clears m_entered, so the
        // next event of the pass enters afresh.
        runs->PutBack();
        HandleUnhandledException(exception);
    }
}

bool EventPassRuns::Enter() {
    m_type = CurrentEvent.type;
    m_number = CurrentEvent.number;
    m_object = CurrentEvent.object;
    m_argumentRelative = ArgumentRelative;
    // Set before the depth test, because PutBack does nothing unless it is set, and a refused
    // entry has to undo the increment.
    m_entered = true;
    if (++CurrentEvent.depth > EVENT_DEPTH_LIMIT) {
        ReportDepthFailure();
        PutBack();
        return false;
    }
    return true;
}

void EventPassRuns::PutBack() {
    if (!m_entered) return;
    m_entered = false;
    CurrentEvent.type = m_type;
    CurrentEvent.number = m_number;
    CurrentEvent.object = m_object;
    --CurrentEvent.depth;
    ArgumentRelative = m_argumentRelative;
}

bool Event_RunsWhileRoomChangePending(const CInstance* instance, int32_t type) {
    // Room_Current is read only for an instance that is not persistent, and a room must exist
    // then. A persistent instance keeps its alarm events during the change, for example, but not
    // its step events.
    const bool kept = (instance->m_instanceFlags & INSTANCE_PERSISTENT) != 0 || Room_Current()->m_persistent;
    return kept && (type == EVENT_CREATE || type == EVENT_DESTROY || type == EVENT_ALARM || type == EVENT_OTHER ||
                    type == EVENT_PRE_CREATE);
}

CEvent* Instance_FindEvent(const CInstance* instance, int32_t type, int32_t subtype) {
    return Object_FindEventOf(instance->i_objindex, type, subtype);
}

void PerformEventAll(int32_t type, int32_t subtype) {
    // Tested once, before the walk. If an event then asks for a room change, the gate in
    // PerformEvent decides for the instances that follow.
    if (g_Run.PendingRoom != ROOM_NONE || Room_Current() == nullptr) return;
    // On the list's places: an event that takes the next instance out of the room at once moves
    // the walk on to the one after it.
    RoomActivePlace place(Room_Current());
    for (CInstance* instance = Room_Current()->m_active.first; instance != nullptr; instance = *place.Next()) {
        *place.Next() = instance->m_roomNext;
        // The next place is already set, so skipping an instance still moves the walk on.
        if (!Instance_IsLive(instance)) continue;
        PerformEvent(instance, instance, instance->i_objindex, type, subtype);
    }
}

void PerformTimelineMoment(CVObjectBase* self, CVObjectBase* other, int32_t timeline, int32_t moment) {
    if (g_Run.PendingRoom != ROOM_NONE) return;
    const CTimeLine* record = TimeLine_Find(timeline);
    if (record == nullptr) return;
    const TimelineMomentEvent* event = record->GetMomentEvent(moment);
    if (event == nullptr) return;
    // The number shown to scripts is the moment's time step, not its index: moment 2 at step 30
    // gives 30.
    CurrentEventScope running(EVENT_TYPE_TIMELINE, record->GetMomentTime(moment), timeline);
    TimelineMomentScope keep; // the moment's code may clear or delete its own timeline
    if (event->event != nullptr) {
        event->event->Execute(self, other);
        return;
    }
    // A moment holds either an event or a script. The script's result is dropped, and it is
    // released on the exception path too before the same exception goes on to the caller.
    RValue result;
    RValue_InitUndefined(&result);
    try {
        Script_Execute(event->script, self, other, 0, &result, nullptr);
    } catch (...) {
        RValue_SetUndefined(&result);
        throw;
    }
    RValue_SetUndefined(&result);
}
