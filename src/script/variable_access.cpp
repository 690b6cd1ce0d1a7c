/*
 * Resolves a variable id plus a target to a value slot, then reads, writes or unsets it. A target
 * is an object, a number (-3 for the current room's live instances, 100000 and up for one instance
 * id, 0 to 99999 for an object index), the global object, or the scope chain that starts there and
 * follows m_scope. The numeric forms narrow down to instances and end in Variable_GetOnObject or
 * SetVariable, where built-in instance variables branch off to their own table before a slot is
 * touched. Slot writes root the holder for the collector while the slot changes.
 */
#include "script/variable_access.h"

#include <cstring>
#include <initializer_list>

#include "script/gc/global_object.h"
#include "game/pending_instances.h"
#include "objects/instance.h"
#include "objects/instance_iterator.h"
#include "objects/object_type.h"
#include "foundation/run_state.h"
#include "rooms/room.h"
#include "script/builtin_functions.h"
#include "script/builtin_variables.h"
#include "script/code_entry.h"
#include "script/errors/runtime_error.h"
#include "script/function_object.h"
#include "script/gc/collector.h"
#include "script/gc/root_stack.h"
#include "script/ref_array.h"
#include "script/variable_names.h"
#include "script/vm/vm_frame.h"

// Tells "no such instance" apart from "the instance lacks the variable". Variable_GetOnTarget
// clears it before its search, while Variable_GetOnObjectIndex and TargetTypeName only raise it,
// so after a direct call to those two a 1 may be left from earlier.
uint8_t VariableNotFound = 0;

namespace {

// The two masks differ in INSTANCE_DEACTIVATED alone: a deactivated instance is skipped when a
// target stands for many instances, yet stays reachable through its own id.
constexpr uint32_t kGoneForAll = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_ROLLBACK_DESTROY_PENDING;
constexpr uint32_t kGoneForId = INSTANCE_DESTROYED | INSTANCE_ROLLBACK_DESTROY_PENDING;

bool LiveForAll(const CInstance* instance) { return (instance->m_instanceFlags & kGoneForAll) == 0; }
bool LiveForId(const CInstance* instance) { return (instance->m_instanceFlags & kGoneForId) == 0; }

// The reference has to be released first, because once the kind reads unset nothing tells that
// there was one. The value must therefore be initialized before it comes here.
void MakeUnset(RValue* value) {
    if (RValue_HoldsReference(value->kind)) RValue_Free(value);
    RValue_InitUnset(value);
}

bool IsAccessor(const RValue* value) {
    return value->kind == KIND_OBJECT && value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_ACCESSOR;
}

// An instance's built-in variable: ids of the instance part of the built-in table.
bool IsInstanceBuiltin(const CVObjectBase* object, int32_t id) {
    // Both upper bounds must hold. If BuiltinVariable_FirstGlobalId were 40, id 39 on an instance
    // would be a built-in and id 40 an ordinary slot; on an object that is not an instance, id 39
    // is an ordinary slot too.
    return id >= 0 && id < 10000 && id < BuiltinVariable_FirstGlobalId && object->m_kind == OBJECT_KIND_INSTANCE;
}

// The static object of the code that is running, when it has one.
CVObjectBase* RunningStaticObject() {
    const VMFrame* frame = CurrentVMFrame;
    return frame != nullptr && frame->code != nullptr ? frame->code->m_staticObject : nullptr;
}

// `holder` owns the slot and `self` is the object the read was asked of; they differ for a
// variable found in a prototype or a static object. VariableAccessObject names the holder just for
// the duration of RValue_GetElement.
bool ReadSlot(RValue* out, RValue* slot, CVObjectBase* holder, CVObjectBase* self, int32_t arrayIndex, bool forWrite,
              bool grow) {
    VariableAccessObject = holder;
    const bool found = RValue_GetElement(out, slot, self, arrayIndex, forWrite, grow);
    VariableAccessObject = nullptr;
    return found;
}

// The first live instance of an object among the pending lists.
CInstance* FirstPending(const List<CInstance*>& list, int32_t objectIndex) {
    for (CInstance* instance : list)
        if (LiveForAll(instance) && Instance_IsOfObject(instance, objectIndex)) return instance;
    return nullptr;
}

// The object's own list comes first, and the pending lists count only when it has no live
// instance. They are searched even when Object_Find gives nothing, since they are matched by
// index.
CInstance* FirstLiveOfObject(int32_t objectIndex) {
    if (const CObject* object = Object_Find(objectIndex)) {
        for (auto* node = object->m_allInstances.First(); node != nullptr; node = node->next)
            if (LiveForAll(node->item)) return node->item;
    }
    if (CInstance* changing = FirstPending(Run_PendingObjectChanges(), objectIndex)) return changing;
    return FirstPending(Run_PendingActivations(), objectIndex);
}

// The object of the scope chain that holds a set value of the id, or null.
CVObjectBase* ScopeHolder(int32_t id, RValue** slot) {
    // The first set value hides those further along the chain. `slot` is written only when an
    // object is returned.
    for (CVObjectBase* object = GlobalObject; object != nullptr; object = object->m_scope) {
        // The kind is tested again because Variable_OwnSlot filters unset values from the inline
        // array only and hands on a map slot as it is.
        RValue* own = Variable_OwnSlot(object, id);
        if (own != nullptr && RValue_Kind(own) != KIND_UNSET) {
            *slot = own;
            return object;
        }
    }
    return nullptr;
}

// The global object's write: attributes kept, 7 for a variable that was not set.
void WriteKeepingFlags(RValue* slot, RValue* value, CVObjectBase* holder, int32_t arrayIndex) {
    // Flags and kind are read before the write, which can change both. A set slot gets its old
    // flags back; a slot that was unset ends with all three attributes, whatever its flags were.
    const uint32_t flags = slot->flags;
    const bool wasUnset = RValue_Kind(slot) == KIND_UNSET;
    RValue_SetElement(slot, value, holder, arrayIndex);
    slot->flags = wasUnset ? (ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE) : flags;
}

// The mark tested here belongs to the object type. RollbackRefuses tests the separate
// INSTANCE_MANAGED flag on the instance that a written reference points to.
bool IsManagedInstance(const CVObjectBase* object) {
    if (object->m_kind != OBJECT_KIND_INSTANCE) return false;
    const CObject* type = static_cast<const CInstance*>(object)->m_objectRecord;
    return type != nullptr && (type->m_flags & OBJECT_TYPE_MANAGED) != 0;
}

// Writes into managed instances during a rollback session: refused while they are read-only, and
// never of a reference to an instance the session does not manage. True when the write must not
// happen.
bool RollbackRefuses(const CVObjectBase* object, int32_t id, const RValue* value) {
    if (!g_Run.RollbackRunning || !IsManagedInstance(object)) return false;
    const char* objectName = Object_GetName(static_cast<const CInstance*>(object)->i_objindex);
    if (g_Run.ManagedReadOnly > 0) {
        ReportRuntimeError("Writing to variable '%s' in managed object '%s' which is read-only.",
                           Variable_GetName(-1, id), objectName);
        return true;
    }
    if (RValue_Kind(value) == KIND_REF) {
        // A reference whose id finds no instance is let through; the refusal needs an existing
        // instance without the flag.
        const CInstance* target = Instance_FindById(value->i32);
        if (target != nullptr && (target->m_instanceFlags & INSTANCE_MANAGED) == 0) {
            ReportRuntimeError("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
                               Object_GetName(target->i_objindex), Variable_GetName(-1, id), objectName);
            return true;
        }
    }
    return false;
}

} // namespace

// Ids below the inline capacity are decided by the inline array alone, others by the map: with a
// capacity of 8, id 5 never reaches the map and id 8 always does. Prototypes are left to the
// callers, who must also expect null.
RValue* Variable_OwnSlot(CVObjectBase* object, int32_t id) {
    if (object->m_inlineValues != nullptr && id >= 0 && static_cast<uint32_t>(id) < object->m_inlineCapacity) {
        RValue* slot = &object->m_inlineValues[id];
        return RValue_Kind(slot) != KIND_UNSET ? slot : nullptr;
    }
    return object->LookupMapSlot(id);
}

// `holder` must be the object that contains the slot: the write barrier tells the collector that
// this object now refers to the new array, which a collection in progress could otherwise miss.
void Variable_MakeEmptyArray(RValue* slot, CVObjectBase* holder) {
    if (RValue_HoldsReference(slot->kind)) RValue_Free(slot);
    slot->arr = RefDynamicArray_Create();
    slot->kind = KIND_ARRAY;
    GC_WriteBarrier(holder, slot->arr);
}

// Readers -----------------------------------------------------------------------------------------

bool Variable_GetOnObject(CVObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite,
                          bool grow) {
    // The search goes from the object's own slot to its direct prototype (one step, not a chain)
    // and then to the static object of the running code. The first slot found ends it.
    MakeUnset(out);
    if (IsInstanceBuiltin(object, id)) return BuiltinVariable_Get(object, id, arrayIndex, out);
    CVObjectBase* holder = object;
    RValue* slot = Variable_OwnSlot(object, id);
    if (slot == nullptr && object->m_prototype != nullptr) {
        holder = object->m_prototype;
        slot = Variable_OwnSlot(holder, id);
    }
    if (slot == nullptr) {
        holder = RunningStaticObject();
        if (holder != nullptr) slot = Variable_OwnSlot(holder, id);
    }
    if (slot == nullptr) {
        // A plain read of a missing variable fails with `out` unset. A read made in order to write
        // an element creates the variable on the object itself, as an empty array that can take
        // the element.
        if (!forWrite) return false;
        holder = object;
        slot = object->GetSlot(id);
        Variable_MakeEmptyArray(slot, object);
    }
    return ReadSlot(out, slot, holder, object, arrayIndex, forWrite, grow);
}

bool Variable_GetOnObjectIndex(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite,
                               bool grow) {
    // An object index can stand for many instances, but a read uses the first live one alone,
    // whereas Variable_SetOnTarget writes to all live ones.
    CInstance* instance = FirstLiveOfObject(objectIndex);
    if (instance == nullptr) {
        VariableNotFound = 1;
        return false;
    }
    return Variable_GetOnObject(instance, id, arrayIndex, out, forWrite, grow);
}

// Target 100005 is looked up as an instance id, 7 as an object index, and a negative number other
// than -3 matches nothing. When no instance matches, `out` keeps its former content, because only
// Variable_GetOnObject resets it.
bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow) {
    VariableNotFound = 0;
    if (target == -3) {
        for (CInstance* instance = CurrentRoom != nullptr ? CurrentRoom->m_active.first : nullptr; instance != nullptr;
             instance = instance->m_roomNext) {
            // The first live instance settles the read, even when it lacks the variable and a
            // later one has it.
            if (LiveForAll(instance)) return Variable_GetOnObject(instance, id, arrayIndex, out, forWrite, grow);
        }
    } else if (target >= 100000) {
        CInstance* instance = Instance_FindById(target);
        if (instance != nullptr && LiveForId(instance))
            return Variable_GetOnObject(instance, id, arrayIndex, out, forWrite, grow);
    } else if (target >= 0) {
        return Variable_GetOnObjectIndex(target, id, arrayIndex, out, forWrite, grow);
    }
    VariableNotFound = 1;
    return false;
}

bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow) {
    CVObjectBase* global = GlobalObject;
    if (global == nullptr) return false;
    RValue* slot = global->GetSlot(id);
    // Stricter than Variable_GetOnObject, which makes an array only for a missing variable: here a
    // number or string in the slot is replaced by an empty array as well.
    if (forWrite && RValue_Kind(slot) != KIND_ARRAY) Variable_MakeEmptyArray(slot, global);
    const bool found = ReadSlot(out, slot, global, global, arrayIndex, forWrite, grow);
    if (RValue_Kind(out) != KIND_UNSET) return found;
    // A global that reads as unset may still name a built-in function, so a set global hides a
    // function of the same name. Indices from FUNCTION_SCRIPT_BASE up are not resolved here.
    const char* name = Variable_FindName(id);
    int32_t index = -1;
    if (name == nullptr || !Function_Find(name, &index) || index >= FUNCTION_SCRIPT_BASE) return found;
    const BuiltinFunction* record = Function_GetRecord(index);
    if (record == nullptr) return found;
    // The function object is made anew on each such read and is not stored in the global's slot.
    // `out` is known to be unset here, so filling its fields directly drops no reference.
    CScriptRef* function = CreateNativeFunctionObject(record->routine, record->argumentCount, false);
    out->obj = function;
    out->flags = 0;
    out->kind = KIND_OBJECT;
    return true;
}

bool Variable_GetFromScope(int32_t id, int32_t arrayIndex, RValue* out) {
    MakeUnset(out);
    for (CVObjectBase* object = GlobalObject; object != nullptr; object = object->m_scope) {
        RValue* slot = Variable_OwnSlot(object, id);
        if (slot == nullptr) continue;
        // The kind of the value read decides, not the returned flag: an element that reads as
        // unset sends the search on to the next scope.
        ReadSlot(out, slot, object, object, arrayIndex, false, false);
        if (RValue_Kind(out) == KIND_UNSET) continue;
        if (IsAccessor(out)) {
            // The getter's result goes into `out`, which still holds the accessor, so the accessor
            // is copied aside first. Starting from undefined means a getter that stores nothing
            // yields undefined.
            const RValue accessor = *out;
            RValue_InitUndefined(out);
            Accessor_CallGetter(object, out, &accessor);
        }
        return true;
    }
    return false;
}

// Names the first object the target yields, for use in messages. The result is borrowed and may
// point into the middle of a class name, so the caller must not free it.
const char* TargetTypeName(CVObjectBase* self, CVObjectBase* other, int32_t target) {
    CInstanceIterator iterator;
    iterator.Init(target, self, other, false);
    CVObjectBase* object = iterator.Current();
    const char* name = nullptr;
    if (object != nullptr) {
        switch (object->m_kind) {
        case OBJECT_KIND_INSTANCE: {
            const CObject* type = static_cast<CInstance*>(object)->m_objectRecord;
            name = type != nullptr ? type->m_name : nullptr;
            break;
        }
        case OBJECT_KIND_ACCESSOR:
            name = "accessor";
            break;
        case OBJECT_KIND_METHOD:
            name = "function";
            break;
        default:
            name = object->m_className;
            // The order of the two tests matters, as the second sees the shortened name:
            // "vtl_Script_enemy" becomes "enemy", while "vtl_Script____struct___4" becomes
            // "___struct___4" and then "struct".
            if (name != nullptr && std::strncmp(name, "vtl_Script_", 11) == 0) name += 11;
            if (name != nullptr && std::strncmp(name, "___struct___", 12) == 0) name = "struct";
            break;
        }
    }
    // An object that was found but has no name ends up below as well, with VariableNotFound
    // raised.
    if (name != nullptr) return name;
    VariableNotFound = 1;
    return "<unknown_object>";
}

// Writers -----------------------------------------------------------------------------------------

bool CVObjectBase::SetVariable(int32_t id, int32_t arrayIndex, RValue* value) {
    // A refused write counts as handled and gives true, whereas a built-in variable without a
    // setter is reported and gives false.
    if (RollbackRefuses(this, id, value)) return true;
    if (IsInstanceBuiltin(this, id)) {
        const BuiltinVariable* record = BuiltinVariable_GetRecord(id);
        if (record != nullptr && record->setter != nullptr) return record->setter(this, arrayIndex, value);
        ReportRuntimeError("unable to set built in variable %s\n", BuiltinVariable_GetName(id));
        return false;
    }
    // Rooted before GetSlot and RValue_SetElement, so that a collection during either cannot take
    // the object being written.
    GCRootScope root(this);
    RValue* slot = Variable_OwnSlot(this, id);
    // An inherited slot takes the write only when it is a native property, with this object passed
    // along as the one written to. Any other inherited value stays untouched and is hidden by a
    // new slot of the object's own.
    if (slot == nullptr && m_prototype != nullptr) {
        RValue* inherited = Variable_OwnSlot(m_prototype, id);
        if (inherited != nullptr && RValue_IsNativeProperty(inherited)) {
            RValue_SetElement(inherited, value, this, arrayIndex);
            return true;
        }
    }
    if (slot == nullptr) slot = GetSlot(id);
    RValue_SetElement(slot, value, this, arrayIndex);
    return true;
}

// The result is that of the last instance written, not a combination: true, true, false over three
// instances gives false.
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value) {
    bool result = false;
    bool wrote = false;
    if (target == -3) {
        if (CurrentRoom == nullptr) return false;
        for (CInstance* instance = CurrentRoom->m_active.first; instance != nullptr; instance = instance->m_roomNext) {
            if (!LiveForAll(instance)) continue;
            result = instance->SetVariable(id, arrayIndex, value);
            wrote = true;
        }
        if (!wrote) ReportRuntimeError("Unable to find any instance for object index '%d'", target);
        return result;
    }
    if (target >= 100000) {
        CInstance* instance = Instance_FindById(target);
        if (instance == nullptr) {
            ReportRuntimeError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        // A deactivated instance still accepts the write. A destroyed one gives false without a
        // report, unlike an id that finds no instance.
        return LiveForId(instance) && instance->SetVariable(id, arrayIndex, value);
    }
    if (target < 0) return false;
    const CObject* object = Object_Find(target);
    if (object != nullptr) {
        for (auto* node = object->m_allInstances.First(); node != nullptr; node = node->next) {
            if (!LiveForAll(node->item)) continue;
            result = node->item->SetVariable(id, arrayIndex, value);
            wrote = true;
        }
    }
    // The pending lists are written even when the object's own list had live instances, whereas a
    // read turns to them only as a fallback.
    for (const List<CInstance*>* list : {&Run_PendingObjectChanges(), &Run_PendingActivations()}) {
        for (CInstance* instance : *list) {
            if (!LiveForAll(instance) || !Instance_IsOfObject(instance, target)) continue;
            result = instance->SetVariable(id, arrayIndex, value);
            wrote = true;
        }
    }
    if (!wrote) {
        const char* name = object != nullptr && object->m_name != nullptr ? object->m_name : "(null)";
        ReportRuntimeError("Unable to find any instance for object index '%d' name '%s'", target, name);
    }
    return result;
}

// Without a global object the value is dropped silently. Neither the rollback check nor the
// built-in branch of SetVariable applies on this path.
void Variable_SetGlobal(int32_t id, int32_t arrayIndex, RValue* value) {
    CVObjectBase* global = GlobalObject;
    if (global == nullptr) return;
    GCRootScope root(global);
    WriteKeepingFlags(global->GetSlot(id), value, global, arrayIndex);
}

void Variable_SetInScope(int32_t id, int32_t arrayIndex, RValue* value) {
    RValue* slot = nullptr;
    CVObjectBase* holder = ScopeHolder(id, &slot);
    // A variable set nowhere in the chain becomes one of the global object.
    if (holder == nullptr) {
        holder = GlobalObject;
        if (holder == nullptr) return;
        slot = holder->GetSlot(id);
    }
    // The setter receives the value and the accessor stays in the slot; an ordinary write would
    // replace the accessor itself.
    if (IsAccessor(slot)) {
        Accessor_CallSetter(holder, value, slot);
        return;
    }
    GCRootScope root(holder);
    WriteKeepingFlags(slot, value, holder, arrayIndex);
}

bool Variable_DeleteInScope(int32_t id, int32_t arrayIndex) {
    RValue* slot = nullptr;
    CVObjectBase* holder = ScopeHolder(id, &slot);
    // Nothing to delete counts as success; false is kept for a variable without ATTR_CONFIGURABLE.
    if (holder == nullptr) return true;
    if ((slot->flags & ATTR_CONFIGURABLE) == 0) return false;
    RValue unset;
    RValue_InitUnset(&unset);
    GCRootScope root(holder);
    // Deleting means storing an unset value. Once the slot reads unset, ScopeHolder passes over
    // it, and a later WriteKeepingFlags on it grants all three attributes anew.
    RValue_SetElement(slot, &unset, holder, arrayIndex);
    return true;
}
