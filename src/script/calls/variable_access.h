#pragma once

#include <cstdint>

#include "script/builtins/builtin_variables.h"
#include "script/gc/object_base.h"
#include "script/values/value.h"

class CVObjectBase;

// Variables by (target, variable id, array index): which object holds the variable, which slot in
// it, built-in variable ids routed to their getters and setters, and element access handed to the
// array layer. The interpreter's variable instructions, the variable built-ins and native code
// come here.
//
// Targets: -3 every live instance of the current room, -5 the global object, 0 to 99999 the
// instances of an object and its descendants, 100000 and above an instance id. An instance is
// live for "all" and object indexes when it is neither destroyed, deactivated nor waiting for a
// rollback destruction; by id a deactivated instance still counts.
//
// Readers answer whether they found the variable and report nothing: the caller composes its
// message from the access record's `VariableNotFound` (set when a target read finds no instance,
// cleared by `Variable_GetOnTarget`) and `ArrayIndexError` (access_state.h). `forWrite` and `grow`
// go to `RValue_GetElement` (a read that starts a nested element write).

// The object's own slot of an id, without creating one (an unset inline slot counts as none).
RValue* Variable_OwnSlot(CVObjectBase* object, int32_t id);
// The same, for the code that reads or writes one member name at one place over and over:
// `hint` holds where in an object's property map the last lookup from there found the id (-1:
// nowhere yet). Where this object's map holds the id at that place, its slot is the answer
// without a hashed lookup; otherwise the lookup runs and the hint moves to what it found.
RValue* Variable_OwnSlotHinted(CVObjectBase* object, int32_t id, int32_t* hint);
// The same answer, with the hint's hit taken inline (the fast loop's member and local reads):
// only a miss, or an id of the object's inline array, makes the call.
[[gnu::always_inline]] inline RValue* Variable_OwnSlotHintedInline(CVObjectBase* object, int32_t id, int32_t* hint) {
    const PropertyMap* map = object->m_propertyMap;
    const auto at = static_cast<uint32_t>(*hint);
    // (An id of the inline array's range is the call's: its slot lies there.)
    const bool mapped = object->m_inlineValues == nullptr || static_cast<uint32_t>(id) >= object->m_inlineCapacity;
    if (map != nullptr && mapped && at < static_cast<uint32_t>(map->Size())) {
        const PropertyMap::Entry& entry = map->EntryAt(static_cast<int32_t>(at));
        if (entry.key == id && entry.hash != 0) return entry.value;
    }
    return Variable_OwnSlotHinted(object, id, hint);
}

// Whether the id names one of the instance's built-in variables (the instance part of the
// built-in table), which its getter and setter stand for.
// (Inline: every read and write of an instance's variable asks it first.)
inline bool Variable_IsInstanceBuiltin(const CVObjectBase* object, int32_t id) {
    return id >= 0 && id < 10000 && id < BuiltinVariable_FirstGlobalId && object->m_kind == OBJECT_KIND_INSTANCE;
}

// A member slot becomes a new empty array (its old content released), with the write barrier
// against the object that holds it.
void Variable_MakeEmptyArray(RValue* slot, CVObjectBase* holder);

// out becomes unset, then: an instance's built-in variable through its getter; else the object's
// own slot, its prototype's, then the running code's static object's; a write with none of them
// makes the member an empty array first.
bool Variable_GetOnObject(CVObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite,
                          bool grow);
// The first live instance of the object (its list, then the pending lists).
bool Variable_GetOnObjectIndex(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite,
                               bool grow);
bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
// The global object's slot (made when missing). A global never set whose name is a built-in
// function's reads as a function object of that built-in.
bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
// The first object of the scope chain (the global object and its scope links) that holds a set
// value.
bool Variable_GetFromScope(int32_t id, int32_t arrayIndex, RValue* out);

// What messages call the first object of a target: an instance's object name, "accessor",
// "function", a class name (without "vtl_Script_"; "struct" for "___struct___" names), or
// "<unknown_object>" (and `VariableNotFound` set) when there is no object or no name.
const char* TargetTypeName(CVObjectBase* self, CVObjectBase* other, int32_t target);

// Writes on every live instance the target names (reporting a target without one); answers the
// last write's result. Other negative targets write nothing.
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value);
// The global object's slot keeps its attribute flags; a new global gets 7.
void Variable_SetGlobal(int32_t id, int32_t arrayIndex, RValue* value);
// The first object of the scope chain that holds the variable, else the scope's head.
void Variable_SetInScope(int32_t id, int32_t arrayIndex, RValue* value);
// False when the variable found along the scope chain is not configurable; true otherwise (also
// when nothing was found), after the found element became unset.
bool Variable_DeleteInScope(int32_t id, int32_t arrayIndex);
