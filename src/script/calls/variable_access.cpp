/*
 * Resolves a variable id to the object and slot that hold it, then leaves the element access
 * itself to RValue_GetElement and RValue_SetElement. Reads by target narrow down to one live
 * instance and then search its built-ins, own slot, prototype and the running code's static
 * object. Writes by target visit the matching instances and pass through
 * CVObjectBase::SetVariable, where the rollback check and the built-in setters sit. The global and
 * scope functions start at GlobalObject instead and bypass those two steps. Failed target reads
 * leave their mark in g_Access, which callers look at afterwards.
 */
#include "script/calls/variable_access.h"

#include <cstring>
#include <initializer_list>

#include "foundation/run/run_state.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtin_variables.h"
#include "script/calls/access_state.h"
#include "script/calls/code_entry.h"
#include "script/calls/instance_seam.h"
#include "script/calls/instance_selector.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/global_object.h"
#include "script/gc/root_stack.h"
#include "script/structs/function_object.h"
#include "script/values/ref_array.h"
#include "script/vm/calls/vm_frame.h"


namespace {

bool LiveForAll(const CVObjectBase* instance) {
    return InstanceState_IsLive(Instances().stateOf(instance));
}
// Tests the GONE bits alone, so an instance that LiveForAll turns down for another reason can
// still be written through its id.
bool LiveForId(const CVObjectBase* instance) { return (Instances().stateOf(instance) & INSTANCE_STATE_GONE) == 0; }

// The kind is read before anything is overwritten, so the value must already be initialised; raw
// stack memory could look like a reference and be freed.
void MakeUnset(RValue* value) {
    if (RValue_HoldsReference(value->kind)) RValue_Free(value);
    RValue_InitUnset(value);
}

bool IsAccessor(const RValue* value) {
    return value->kind == KIND_OBJECT && value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_ACCESSOR;
}

// The static object of the code that is running, when it has one.
CVObjectBase* RunningStaticObject() {
    const VMFrame* frame = g_VM.CurrentVMFrame;
    return frame != nullptr && frame->code != nullptr ? frame->code->m_staticObject : nullptr;
}

// The holder is where the slot lies and self is the object the read was made on; they differ for a
// prototype's or static object's slot. The holder is published in g_Access just for the duration
// of the element read and is null again afterwards.
bool ReadSlot(RValue* out, RValue* slot, CVObjectBase* holder, CVObjectBase* self, int32_t arrayIndex, bool forWrite,
              bool grow) {
    g_Access.VariableAccessObject = holder;
    const bool found = RValue_GetElement(out, slot, self, arrayIndex, forWrite, grow);
    g_Access.VariableAccessObject = nullptr;
    return found;
}



// The object of the scope chain that holds a set value of the id, or null.
CVObjectBase* ScopeHolder(int32_t id, RValue** slot) {
    // A slot that exists but is unset does not end the walk, so a deleted variable on the global
    // object lets one of the same id further along m_scope show through. When nothing is found,
    // *slot is left untouched.
    for (CVObjectBase* object = GlobalObject; object != nullptr; object = object->m_scope) {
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
    // Both the flags and the unset state have to be taken before the write, because afterwards the
    // slot already has its new kind and the old state can't be told.
    const uint32_t flags = slot->flags;
    const bool wasUnset = RValue_Kind(slot) == KIND_UNSET;
    RValue_SetElement(slot, value, holder, arrayIndex);
    slot->flags = wasUnset ? (ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE) : flags;
}

bool IsManagedInstance(const CVObjectBase* object) {
    return object->m_kind == OBJECT_KIND_INSTANCE && (Instances().stateOf(object) & INSTANCE_STATE_TYPE_MANAGED) != 0;
}

// Writes into managed instances once a game has a rollback session: refused while they are
// read-only, and never of a reference to an instance the session does not manage. True when the
// write must not happen.
bool RollbackRefuses(const CVObjectBase* object, int32_t id, const RValue* value) {
    // The cheap switch is tested first, so games without these checks pay for one comparison per
    // write. Objects that are not instances pass too, as they have no managed state.
    if (!g_Run.ManagedObjectChecks || !IsManagedInstance(object)) return false;
    const InstanceSeam& instances = Instances();
    const char* objectName = instances.objectName(instances.objectIndexOf(object));
    if (g_Run.ManagedReadOnly > 0) {
        ReportRuntimeError("Writing to variable '%s' in managed object '%s' which is read-only.",
                           Variable_GetName(-1, id), objectName);
        return true;
    }
    if (RValue_Kind(value) == KIND_REF) {
        // The reference is resolved by its instance id. An id that finds no instance is let
        // through, since there is no state to judge it by.
        const CVObjectBase* target = instances.findById(value->i32);
        if (target != nullptr && (instances.stateOf(target) & INSTANCE_STATE_MANAGED) == 0) {
            ReportRuntimeError("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
                               instances.objectName(instances.objectIndexOf(target)), Variable_GetName(-1, id),
                               objectName);
            return true;
        }
    }
    return false;
}

} // namespace

namespace {

// Whether the id's slot is the object's inline array's; the slot, or null where it is unset.
inline bool IdInInlineArray(const CVObjectBase* object, int32_t id) {
    // The id itself is the index: with a capacity of 16, ids 0 to 15 lie in the inline array and
    // 16 upwards in the property map. The sign test comes before the cast, which would turn a
    // negative id into a large unsigned number.
    return object->m_inlineValues != nullptr && id >= 0 && static_cast<uint32_t>(id) < object->m_inlineCapacity;
}
inline RValue* SetInlineMemberSlot(CVObjectBase* object, int32_t id) {
    RValue* slot = &object->m_inlineValues[id];
    return RValue_Kind(slot) != KIND_UNSET ? slot : nullptr;
}

} // namespace

RValue* Variable_OwnSlot(CVObjectBase* object, int32_t id) {
    // An id in the inline range is settled here even when its slot is unset; the property map is
    // not asked for it.
    if (IdInInlineArray(object, id)) return SetInlineMemberSlot(object, id);
    return object->LookupMapSlot(id);
}

RValue* Variable_OwnSlotHinted(CVObjectBase* object, int32_t id, int32_t* hint) {
    if (IdInInlineArray(object, id)) return SetInlineMemberSlot(object, id);
    const PropertyMap* map = object->m_propertyMap;
    if (map == nullptr) return nullptr;
    const int32_t at = *hint;
    // The hint may come from another object with a differently filled map, so it is only a guess:
    // its range, the entry's hash and the key are checked before the entry is used. With a hint of
    // 5 and the id at place 2 in this map, entry 5 fails the key test, Find runs and the hint
    // becomes 2. A failed lookup leaves the hint as it was.
    if (at >= 0 && at < map->Size()) {
        const PropertyMap::Entry& entry = map->EntryAt(at);
        if (entry.hash != 0 && entry.key == id) return entry.value;
    }
    const PropertyMap::Entry* found = map->Find(id);
    if (found == nullptr) return nullptr;
    *hint = static_cast<int32_t>(found - &map->EntryAt(0));
    return found->value;
}

void Variable_MakeEmptyArray(RValue* slot, CVObjectBase* holder) {
    if (RValue_HoldsReference(slot->kind)) RValue_Free(slot);
    slot->arr = RefDynamicArray_Create();
    slot->kind = KIND_ARRAY;
    // Tells the collector that the holder now refers to the new array, which has to follow the
    // store so that the array is not missed while it is in use. The slot's attribute flags stay as
    // they were.
    GC_WriteBarrier(holder, slot->arr);
}

// Readers -----------------------------------------------------------------------------------------

bool Variable_GetOnObject(CVObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite,
                          bool grow) {
    MakeUnset(out);
    if (Variable_IsInstanceBuiltin(object, id)) return BuiltinVariable_Get(object, id, arrayIndex, out);
    CVObjectBase* holder = object;
    RValue* slot = Variable_OwnSlot(object, id);
    // One prototype level is searched, not a chain. The holder moves along with the slot so that
    // ReadSlot names the object that really contains it.
    if (slot == nullptr && object->m_prototype != nullptr) {
        holder = object->m_prototype;
        slot = Variable_OwnSlot(holder, id);
    }
    if (slot == nullptr) {
        holder = RunningStaticObject();
        if (holder != nullptr) slot = Variable_OwnSlot(holder, id);
    }
    if (slot == nullptr) {
        if (!forWrite) return false;
        // The new member is made on the object itself, so a nested write to an unknown name never
        // lands on the prototype or the static object.
        holder = object;
        slot = object->GetSlot(id);
        Variable_MakeEmptyArray(slot, object);
    }
    return ReadSlot(out, slot, holder, object, arrayIndex, forWrite, grow);
}

bool Variable_GetOnObjectIndex(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite,
                               bool grow) {
    CVObjectBase* instance = Instances().firstLive(objectIndex);
    // The mark is set here but not cleared on success, unlike in Variable_GetOnTarget, so a caller
    // that tests it must clear it beforehand.
    if (instance == nullptr) {
        g_Access.VariableNotFound = 1;
        return false;
    }
    return Variable_GetOnObject(instance, id, arrayIndex, out, forWrite, grow);
}

bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow) {
    g_Access.VariableNotFound = 0;
    // Negative targets other than SELECTOR_ALL drop through to the not-found mark. With no
    // instance, out keeps its previous content, because it is made unset in Variable_GetOnObject.
    if (target == SELECTOR_ALL || target >= 0) {
        if (CVObjectBase* instance = Instances().firstLive(target))
            return Variable_GetOnObject(instance, id, arrayIndex, out, forWrite, grow);
    }
    g_Access.VariableNotFound = 1;
    return false;
}

bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow) {
    CVObjectBase* global = GlobalObject;
    if (global == nullptr) return false;
    RValue* slot = global->GetSlot(id);
    // A nested element write needs an array to work on, so any other value in the global is
    // released and replaced. Variable_GetOnObject differs: it makes an array just when no slot was
    // found.
    if (forWrite && RValue_Kind(slot) != KIND_ARRAY) Variable_MakeEmptyArray(slot, global);
    const bool found = ReadSlot(out, slot, global, global, arrayIndex, forWrite, grow);
    if (RValue_Kind(out) != KIND_UNSET) return found;
    const char* name = Variable_FindName(id);
    int32_t index = -1;
    // Indexes from FUNCTION_SCRIPT_BASE upwards are not built-ins and keep the plain result of the
    // read.
    if (name == nullptr || !Function_Find(name, &index) || index >= FUNCTION_SCRIPT_BASE) return found;
    const BuiltinFunction* record = Function_GetRecord(index);
    if (record == nullptr) return found;
    // The function object goes to out and not into the global's slot, so the global stays unset
    // and another read creates another object.
    CScriptRef* function = CreateNativeFunctionObject(record->routine, record->argumentCount, false, record->name);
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
        // The answer of ReadSlot is ignored; the kind of out decides. An unset result moves the
        // search on to the next scope object.
        ReadSlot(out, slot, object, object, arrayIndex, false, false);
        if (RValue_Kind(out) == KIND_UNSET) continue;
        if (IsAccessor(out)) {
            // The accessor is copied because out receives the getter's result. Out starts as
            // undefined, which is what remains if the getter stores nothing.
            const RValue accessor = *out;
            RValue_InitUndefined(out);
            Accessor_CallGetter(object, out, &accessor);
        }
        return true;
    }
    return false;
}

const char* TargetTypeName(CVObjectBase* self, CVObjectBase* other, int32_t target) {
    CVObjectBase* object = TargetInstances(target, self, other).Current();
    const char* name = nullptr;
    if (object != nullptr) {
        switch (object->m_kind) {
        case OBJECT_KIND_INSTANCE:
            name = Instances().typeNameOf(object);
            break;
        case OBJECT_KIND_ACCESSOR:
            name = "accessor";
            break;
        case OBJECT_KIND_METHOD:
            name = "function";
            break;
        default:
            name = object->m_className;
            // The prefix has to go first, since the struct test looks at the start of what is
            // left: "vtl_Script____struct___7" becomes "___struct___7" and then "struct". 11 and
            // 12 are the lengths of the two prefixes.
            if (name != nullptr && std::strncmp(name, "vtl_Script_", 11) == 0) name += 11;
            if (name != nullptr && std::strncmp(name, "___struct___", 12) == 0) name = "struct";
            break;
        }
    }
    if (name != nullptr) return name;
    g_Access.VariableNotFound = 1;
    return "<unknown_object>";
}

// Writers -----------------------------------------------------------------------------------------

bool CVObjectBase::SetVariable(int32_t id, int32_t arrayIndex, RValue* value) {
    // A refused write answers true although nothing was stored; the error has already been
    // reported.
    if (RollbackRefuses(this, id, value)) return true;
    if (Variable_IsInstanceBuiltin(this, id)) {
        const BuiltinVariable* record = BuiltinVariable_GetRecord(id);
        if (record != nullptr && record->setter != nullptr) return record->setter(this, arrayIndex, value);
        ReportRuntimeError("unable to set built in variable %s\n", BuiltinVariable_GetName(id));
        return false;
    }
    // Keeps the object rooted until the function returns, so a collection set off by making the
    // slot or storing the value can't take it.
    GCRootScope root(this);
    RValue* slot = Variable_OwnSlot(this, id);
    if (slot == nullptr && m_prototype != nullptr) {
        RValue* inherited = Variable_OwnSlot(m_prototype, id);
        // A native property on the prototype is written through, with this object as the one acted
        // on. Any other inherited value is left alone and gets shadowed by an own slot below.
        if (inherited != nullptr && RValue_IsNativeProperty(inherited)) {
            RValue_SetElement(inherited, value, this, arrayIndex);
            return true;
        }
    }
    if (slot == nullptr) slot = GetSlot(id);
    RValue_SetElement(slot, value, this, arrayIndex);
    return true;
}

bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value) {
    if (target >= SELECTOR_FIRST_INSTANCE_ID) {
        CVObjectBase* instance = Instances().findById(target);
        if (instance == nullptr) {
            ReportRuntimeError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        // An instance that is gone yields false without a report, while an unknown id is reported
        // above.
        return LiveForId(instance) && instance->SetVariable(id, arrayIndex, value);
    }
    if (target < 0 && target != SELECTOR_ALL) return false;
    if (target == SELECTOR_ALL && Instances().roomInstanceCount() < 0)
        return false; // no room: nothing to write
    // Every live instance of the room, or of the object: its list, then the pending lists (an
    // instance on both is written twice).
    bool result = false;
    // Kept apart from result, because a false result can also mean that an instance was found and
    // its write failed. Just the case of no live instance is reported.
    bool wrote = false;
    TargetInstances instances(target, nullptr, nullptr);
    for (CVObjectBase* instance = instances.Current(); instance != nullptr; instances.Next(), instance = instances.Current()) {
        if (!LiveForAll(instance)) continue;
        result = instance->SetVariable(id, arrayIndex, value);
        wrote = true;
    }
    if (wrote) return result;
    if (target == SELECTOR_ALL) {
        ReportRuntimeError("Unable to find any instance for object index '%d'", target);
    } else {
        const char* name = Instances().objectRecordName(target);
        ReportRuntimeError("Unable to find any instance for object index '%d' name '%s'", target,
                           name != nullptr ? name : "(null)");
    }
    return result;
}

void Variable_SetGlobal(int32_t id, int32_t arrayIndex, RValue* value) {
    CVObjectBase* global = GlobalObject;
    if (global == nullptr) return;
    GCRootScope root(global);
    WriteKeepingFlags(global->GetSlot(id), value, global, arrayIndex);
}

void Variable_SetInScope(int32_t id, int32_t arrayIndex, RValue* value) {
    RValue* slot = nullptr;
    CVObjectBase* holder = ScopeHolder(id, &slot);
    if (holder == nullptr) {
        holder = GlobalObject;
        if (holder == nullptr) return;
        slot = holder->GetSlot(id);
    }
    // The accessor stays in its slot and its setter receives the value; storing over it would
    // destroy the property.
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
    if (holder == nullptr) return true;
    // A locked variable keeps its value. ScopeHolder stops at the first set one, so a configurable
    // variable further along the chain is not tried.
    if ((slot->flags & ATTR_CONFIGURABLE) == 0) return false;
    RValue unset;
    RValue_InitUnset(&unset);
    GCRootScope root(holder);
    // Deletion stores an unset value through the ordinary element write and does not take the slot
    // out of the object; later scope searches skip a slot that is unset.
    RValue_SetElement(slot, &unset, holder, arrayIndex);
    return true;
}
