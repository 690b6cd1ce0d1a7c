#pragma once

#include "script/builtins/builtin_functions.h"

// event_inherited (): the running event of the parent of the object that defines it.
BuiltinRoutine F_EventInherited;
// event_perform (type, subtype): that event of self's own object, on self and other.
BuiltinRoutine F_EventPerform;
// event_perform_async (subtype, map): posts the asynchronous event of that subtype with the
// ds_map, delivered by the next asynchronous-event pump (which then frees the map).
BuiltinRoutine F_EventPerformAsync;
// event_user (n): user event n, the "other" event 10 + n.
BuiltinRoutine F_EventUser;
// event_perform_object (object, type, subtype): that object's event on self and other.
BuiltinRoutine F_EventPerformObject;
// alarm_get (index): self's alarm, -1 outside 0 to 11 or for a self that is no instance.
BuiltinRoutine F_AlarmGet;
// alarm_set (index, steps): an index outside 0 to 11, or a self that is no instance, changes
// nothing.
BuiltinRoutine F_AlarmSet;
