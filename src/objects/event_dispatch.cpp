/*
 * Finds the code an object has for an event and runs it on an instance, with CurrentEvent
 * describing the event meanwhile. PerformEvent applies the gates (a real instance, a current room,
 * no room change pending) and hands over to Dispatch, which PerformEventUngated calls directly.
 * PerformInstanceEvent and PerformEventAll go through PerformEvent. Time-line moments take their
 * own path, with no depth count, and run either an event or a script.
 */
#include "objects/event_dispatch.h"

#include "foundation/run_state.h"
#include "objects/event_context.h"
#include "objects/instance.h"
#include "objects/object_type.h"
#include "objects/timeline.h"
#include "rooms/room.h"
#include "script/code_execute.h"
#include "script/code_table.h"
#include "script/errors/runtime_error.h"
#include "script/errors/unhandled_exception.h"
#include "script/scripts.h"

namespace {

constexpr int32_t EVENT_CLEAN_UP = 12;
constexpr int32_t EVENT_OTHER = 7;
constexpr uint32_t SKIPPED_BY_PASSES = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_ROLLBACK_DESTROY_PENDING;

// The depth goes back with the running event, also when an exception leaves the event's code.
class DepthScope {
public:
    DepthScope() { ++CurrentEvent.depth; }
    ~DepthScope() { --CurrentEvent.depth; }
    // A copy would lower the depth a second time on its destruction.
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
};

// During a pending room change only persistent instances, or those of a persistent room, still get
// events, and only these five types: a persistent instance's alarm runs, its step does not.
// CurrentRoom must not be null, which PerformEvent checks first.
bool RunsWhileRoomChangePending(const CInstance* instance, int32_t type) {
    const bool kept = (instance->m_instanceFlags & INSTANCE_PERSISTENT) != 0 || CurrentRoom->m_persistent;
    return kept && (type == EVENT_CREATE || type == EVENT_DESTROY || type == EVENT_ALARM || type == EVENT_OTHER ||
                    type == EVENT_PRE_CREATE);
}

// An unknown object or one without the event is no error; the call then does nothing.
void Dispatch(CVObjectBase* self, CVObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype) {
    const CObject* object = Object_Find(objectIndex);
    if (object == nullptr) return;
    CEvent* event = object->FindEvent(type, subtype);
    if (event == nullptr) return;
    // Counted before the test, so the event at exactly EVENT_DEPTH_LIMIT still runs and the next
    // one is refused; the refused one gives its count back on return.
    DepthScope depth;
    if (CurrentEvent.depth > EVENT_DEPTH_LIMIT) {
        ReportRuntimeError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return;
    }
    // Names the event's m_owner as the object, which need not be objectIndex.
    CurrentEventScope running(type, subtype, event->m_owner);
    event->Execute(self, other);
}

} // namespace

// ArgumentRelative is zero while the event's code runs and returns to the caller's value
// afterwards.
void CEvent::Execute(CVObjectBase* self, CVObjectBase* other) {
    const uint8_t relative = ArgumentRelative;
    ArgumentRelative = 0;
    // A destructor does it, so that an exception out of the code restores the value too.
    struct PutBack {
        uint8_t value;
        ~PutBack() { ArgumentRelative = value; }
    } putBack{relative};
    RValue result;
    RValue_InitUndefined(&result);
    Code_ExecuteChecked(self, other, m_code, &result, false);
    RValue_SetUndefined(&result);
}

void PerformEvent(CVObjectBase* self, CVObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype) {
    if (self == nullptr || self->m_kind != OBJECT_KIND_INSTANCE) {
        ReportRuntimeError("Attempt to dispatch event on non-instance object");
        return;
    }
    if (CurrentRoom == nullptr) return;
    // Clean-up ignores a pending room change and stops only for a pending error.
    if (type == EVENT_CLEAN_UP) {
        if (ErrorPendingFlag) return;
    } else if (g_Run.PendingRoom != ROOM_NONE && !RunsWhileRoomChangePending(static_cast<CInstance*>(self), type)) {
        return;
    }
    Dispatch(self, other, objectIndex, type, subtype);
}

// Makes none of PerformEvent's checks, so the caller answers for self and for the state of the
// room.
void PerformEventUngated(CVObjectBase* self, CVObjectBase* other, int32_t objectIndex, int32_t type,
                         int32_t subtype) {
    Dispatch(self, other, objectIndex, type, subtype);
}

// Only a CVVTLException ends here; other exceptions travel on to the caller.
void PerformInstanceEvent(CInstance* instance, CVObjectBase* other, int32_t type, int32_t subtype) {
    if (instance == nullptr) return;
    try {
        PerformEvent(instance, other, instance->i_objindex, type, subtype);
    } catch (const CVVTLException& exception) {
        HandleUnhandledException(exception);
    }
}

void PerformEventAll(int32_t type, int32_t subtype) {
    if (g_Run.PendingRoom != ROOM_NONE || CurrentRoom == nullptr) return;
    CInstance* next = nullptr;
    for (CInstance* instance = CurrentRoom->m_active.first; instance != nullptr; instance = next) {
        // Read before the event runs, as its code may change the instance's links. Should that
        // code ask for another room, PerformEvent's gate judges the instances that remain.
        next = instance->m_roomNext;
        if ((instance->m_instanceFlags & SKIPPED_BY_PASSES) != 0) continue;
        PerformEvent(instance, instance, instance->i_objindex, type, subtype);
    }
}

void PerformTimelineMoment(CVObjectBase* self, CVObjectBase* other, int32_t timeline, int32_t moment) {
    if (g_Run.PendingRoom != ROOM_NONE) return;
    const CTimeLine* record = TimeLine_Find(timeline);
    if (record == nullptr) return;
    const TimelineMomentEvent* event = record->GetMomentEvent(moment);
    if (event == nullptr) return;
    CurrentEventScope running(EVENT_TYPE_TIMELINE, record->GetMomentTime(moment), timeline);
    TimelineMomentScope keep; // the moment's code may clear or delete its own timeline
    // A moment holds either an event or a script index; the event wins when present.
    if (event->event != nullptr) {
        event->event->Execute(self, other);
        return;
    }
    RValue result;
    RValue_InitUndefined(&result);
    // The result is reset on both ways out, before the exception goes on.
    try {
        Script_Execute(event->script, self, other, 0, &result, nullptr);
    } catch (...) {
        RValue_SetUndefined(&result);
        throw;
    }
    RValue_SetUndefined(&result);
}
