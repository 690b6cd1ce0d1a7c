/*
 * Gives scripts access to events and alarms. The event routines turn script arguments into a call
 * of PerformEvent, which runs the event before the routine returns, while the asynchronous one
 * only queues the event for a later pump. PerformOnSelf supplies self's own object; inheritance
 * starts from CurrentEvent instead.
 */
#include "objects/events/builtins_events.h"

#include "objects/events/async_requests.h"
#include "objects/events/event_context.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_types.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"

namespace {

// Self's own object's event. A self that is no instance has none; dispatch says so.
void PerformOnSelf(CVObjectBase* self, CVObjectBase* other, int32_t type, int32_t subtype) {
    // The object index can be read only from an instance, so this test must come before the call
    // below.
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) {
        ReportRuntimeError("Attempt to dispatch event on non-instance object");
        return;
    }
    PerformEvent(instance, other, instance->i_objindex, type, subtype);
}

} // namespace

BUILTIN(F_EventInherited, 0) {
    // CurrentEvent.object is the owner of the running event, which may be an ancestor of self's
    // object. Climbing from there lets nested calls go up step by step: from object 5 to its
    // parent 3, then from 3 to its parent.
    const CObject* object = Object_Find(CurrentEvent.object);
    if (object == nullptr || Object_Find(object->m_parentIndex) == nullptr) return;
    PerformEvent(self, other, object->m_parentIndex, CurrentEvent.type, CurrentEvent.number);
}

BUILTIN(F_EventPerform, 2) {
    const int32_t type = ArgGetInt32(args, 0);
    PerformOnSelf(self, other, type, ArgGetInt32(args, 1));
}

BUILTIN(F_EventPerformAsync, 2) {
    const int32_t subtype = ArgGetInt32(args, 0);
    // The script gives the subtype first, the queue takes the map first.
    QueueAsyncEvent(ArgGetInt32(args, 1), subtype);
}

BUILTIN(F_EventUser, 1) { PerformOnSelf(self, other, EVENT_OTHER, OTHER_USER_FIRST + ArgGetInt32(args, 0)); }

BUILTIN(F_EventPerformObject, 3) {
    const int32_t object = ArgGetInt32(args, 0);
    const int32_t type = ArgGetInt32(args, 1);
    PerformEvent(self, other, object, type, ArgGetInt32(args, 2));
}

BUILTIN(F_AlarmGet, 1) {
    const int32_t alarm = ArgGetInt32(args, 0);
    const CInstance* instance = Instance_From(self);
    RValue_SetReal(result, instance != nullptr ? instance->GetAlarm(alarm) : -1);
}

BUILTIN(F_AlarmSet, 2) {
    const int32_t alarm = ArgGetInt32(args, 0);
    const int32_t steps = ArgGetInt32(args, 1);
    if (CInstance* instance = Instance_From(self)) instance->SetAlarm(alarm, steps);
}
