#pragma once

#include "script/builtins/builtin_functions.h"

// The object built-ins, which read and change object types at run time. Changes reach instances
// made afterwards; existing instances keep what they copied from their object. Without an object
// the getters answer -1 (indexes) or 0 (flags) and the setters do nothing; only object_delete
// reports a missing object.

BuiltinRoutine F_ObjectExists;        // object_exists (object): 1 or 0
BuiltinRoutine F_ObjectGetName;       // object_get_name (object): the name, or "<undefined>"
BuiltinRoutine F_ObjectGetSprite;     // object_get_sprite (object)
BuiltinRoutine F_ObjectGetSolid;      // object_get_solid (object)
BuiltinRoutine F_ObjectGetVisible;    // object_get_visible (object)
BuiltinRoutine F_ObjectGetPersistent; // object_get_persistent (object)
BuiltinRoutine F_ObjectGetMask;       // object_get_mask (object)
BuiltinRoutine F_ObjectGetParent;     // object_get_parent (object)
BuiltinRoutine F_ObjectGetPhysics;    // object_get_physics (object)
BuiltinRoutine F_ObjectIsAncestor;    // object_is_ancestor (object, ancestor): 1 or 0
BuiltinRoutine F_ObjectSetSprite;     // object_set_sprite (object, sprite), not validated
BuiltinRoutine F_ObjectSetSolid;      // object_set_solid (object, flag)
BuiltinRoutine F_ObjectSetVisible;    // object_set_visible (object, flag)
BuiltinRoutine F_ObjectSetPersistent; // object_set_persistent (object, flag)
BuiltinRoutine F_ObjectSetMask;       // object_set_mask (object, sprite), not validated
// object_set_parent (object, parent): a new parent (negative: none); a cycle or a missing parent
// is refused with a runtime error.
BuiltinRoutine F_ObjectSetParent;
BuiltinRoutine F_ObjectAdd; // object_add (): a new object's index
// object_delete (object): 1; a missing object is the runtime error "Trying to delete non-existing
// object.".
BuiltinRoutine F_ObjectDelete;
// object_event_clear (object, type, subtype): for an event the object defines itself, the
// per-event object lists are built again; the event stays in the object's table.
BuiltinRoutine F_ObjectEventClear;
// object_event_add (...): no longer supported; says so on the output console.
BuiltinRoutine F_ObjectEventAdd;

