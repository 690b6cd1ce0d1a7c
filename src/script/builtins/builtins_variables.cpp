#include "script/builtins/builtins_variables.h"

#include <cstring>

#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/builtins/builtin_variables.h"
#include "script/calls/instance_seam.h"
#include "script/calls/variable_access.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/global_object.h"
#include "script/gc/root_stack.h"
#include "script/gc/value_slot_pool.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {


// Ids up to the instance variable count are built-in variables that only the general path knows
// how to read and write on an instance (through their getters and setters).
bool TakesGeneralPath(int32_t id) { return id <= BuiltinVariable_FirstGlobalId; }

// The id a reader uses: the built-in variable's, else one the name already has; -1 for none.
int32_t FindId(const char* name) {
    const int32_t id = BuiltinVariable_Find(name);
    return id >= 0 ? id : Variable_FindId(name);
}

// The id a writer uses: a new name becomes a user variable.
int32_t FindOrAddId(const char* name) {
    const int32_t id = BuiltinVariable_Find(name);
    return id >= 0 ? id : Variable_FindOrAddName(name);
}

// Argument 0: an object value names itself; anything else is read as an instance selector or id,
// and its first instance is the target.
CVObjectBase* Target(const RValue* arguments, CVObjectBase* self, CVObjectBase* other) {
    if (RValue_Kind(&arguments[0]) == KIND_OBJECT) return arguments[0].obj;
    return TargetInstances(ArgGetInt32(arguments, 0), self, other).Current();
}

bool IsLive(const CVObjectBase* object) {
    return object->m_kind != OBJECT_KIND_INSTANCE || InstanceState_IsLive(Instances().stateOf(object));
}

// The general read; an unset result is absent.
bool GeneralReadFinds(CVObjectBase* object, int32_t id) {
    RValue out;
    RValue_InitUnset(&out);
    Variable_GetOnObject(object, id, ARRAY_INDEX_NONE, &out, false, false);
    const bool found = RValue_Kind(&out) != KIND_UNSET;
    RValue_SetUndefined(&out);
    return found;
}

// The target's own member slot of the id, else its prototype's.
RValue* MemberSlot(CVObjectBase* target, int32_t id) {
    RValue* slot = Variable_OwnSlot(target, id);
    if (slot == nullptr && target->m_prototype != nullptr) slot = Variable_OwnSlot(target->m_prototype, id);
    return slot;
}

// out (unset or undefined on entry) becomes the variable's value, or undefined when it has none.
void ReadVariable(CVObjectBase* target, int32_t id, RValue* out) {
    if (target == GlobalObject || TakesGeneralPath(id)) {
        Variable_GetOnObject(target, id, ARRAY_INDEX_NONE, out, false, false);
    } else if (RValue* slot = MemberSlot(target, id)) {
        // A native property found there is evaluated against the target.
        RValue_GetElement(out, slot, target, ARRAY_INDEX_NONE, false, false);
    }
    if (RValue_Kind(out) == KIND_UNSET) RValue_InitUndefined(out);
}

// The writers' name check: internal names are refused, but a captured report lets the write go on.
void RefuseInternalName(const char* name) {
    if (name[0] == '@' && name[1] == '@')
        ReportRuntimeError("illegal to use internal names (names that start with @@)");
}

void WriteVariable(CVObjectBase* target, int32_t id, RValue* value) {
    if (target != GlobalObject && !TakesGeneralPath(id)) {
        GCRootScope root(target);
        RValue_SetElement(target->GetSlot(id), value, target, ARRAY_INDEX_NONE);
        return;
    }
    target->SetVariable(id, ARRAY_INDEX_NONE, value);
}

// The writers' common steps; the target and id when a write happened (the value itself follows).
struct Write {
    CVObjectBase* target;
    int32_t id;
};
Write ResolveWrite(CVObjectBase* self, CVObjectBase* other, RValue* arguments) {
    const char* name = ArgGetString(arguments, 1);
    RefuseInternalName(name);
    CVObjectBase* target = Target(arguments, self, other);
    if (target == nullptr) return {nullptr, -1};
    return {target, FindOrAddId(name)};
}

void CopyInto(RValue* result, const RValue* value) {
    RValue_SetUndefined(result);
    RValue_Assign(result, value);
}

} // namespace

// Global variables --------------------------------------------------------------------------------

BUILTIN(F_VariableGlobalExists, 1) {
    const int32_t id = FindId(ArgGetString(args, 0));
    const bool found = id >= 0 && GlobalObject != nullptr && GeneralReadFinds(GlobalObject, id);
    RValue_SetBool(result, found);
}

BUILTIN(F_VariableGlobalGet, 1) {
    RValue_SetUndefined(result);
    const int32_t id = FindId(ArgGetString(args, 0));
    if (id < 0 || id < BuiltinVariable_FirstGlobalId || GlobalObject == nullptr) return;
    RValue_InitUnset(result);
    Variable_GetOnObject(GlobalObject, id, ARRAY_INDEX_NONE, result, false, false);
    if (RValue_Kind(result) == KIND_UNSET) RValue_InitUndefined(result);
}

BUILTIN(F_VariableGlobalSet, 2) {
    const char* name = ArgGetString(args, 0);
    const int32_t builtin = BuiltinVariable_Find(name);
    if (builtin < 0) {
        Variable_SetGlobal(Variable_FindOrAddName(name), ARRAY_INDEX_NONE, &args[1]);
    } else if (builtin >= BuiltinVariable_FirstGlobalId && GlobalObject != nullptr) {
        GlobalObject->SetVariable(builtin, ARRAY_INDEX_NONE, &args[1]);
    }
}

// Instances and structs ---------------------------------------------------------------------------

BUILTIN(F_VariableInstanceExists, 2) {
    RValue_SetBool(result, false);
    const char* name = ArgGetString(args, 1);
    if (RValue_Kind(&args[0]) == KIND_OBJECT) {
        CVObjectBase* target = args[0].obj;
        const int32_t id = FindId(name);
        if (target == nullptr || id < 0) return;
        const bool found = target->m_kind == OBJECT_KIND_INSTANCE ? GeneralReadFinds(target, id)
                                                                   : MemberSlot(target, id) != nullptr;
        RValue_SetBool(result, found);
        return;
    }
    TargetInstances it(ArgGetInt32(args, 0), self, other);
    for (CVObjectBase* instance = it.Current(); instance != nullptr; it.Next(), instance = it.Current()) {
        if (!IsLive(instance)) continue;
        const int32_t id = FindId(name);
        if (id >= 0 && GeneralReadFinds(instance, id)) {
            RValue_SetBool(result, true);
            return;
        }
    }
}

BUILTIN(F_VariableInstanceGet, 2) {
    RValue_SetUndefined(result);
    const char* name = ArgGetString(args, 1);
    CVObjectBase* target = Target(args, self, other);
    const int32_t id = FindId(name);
    if (target == nullptr || id < 0) return;
    ReadVariable(target, id, result);
}

BUILTIN(F_VariableInstanceSet, 3) {
    const Write write = ResolveWrite(self, other, args);
    if (write.target != nullptr) WriteVariable(write.target, write.id, &args[2]);
}

BUILTIN(F_VariableStructSetPre, 3) {
    const Write write = ResolveWrite(self, other, args);
    if (write.target != nullptr) WriteVariable(write.target, write.id, &args[2]);
    CopyInto(result, &args[2]);
}

BUILTIN(F_VariableStructSetPost, 3) {
    const Write write = ResolveWrite(self, other, args);
    RValue_SetUndefined(result);
    if (write.target == nullptr) return;
    // The old value is read first: the write may release what the member held.
    ReadVariable(write.target, write.id, result);
    WriteVariable(write.target, write.id, &args[2]);
}

BUILTIN(F_VariableInstanceGetNames, 1) {
    CVObjectBase* target = Target(args, self, other);
    RValue_SetArray(result, RefDynamicArray_Create());
    if (target == nullptr || target->m_propertyMap == nullptr) return;
    const PropertyMap& map = *target->m_propertyMap;
    RefDynamicArray_Resize(result->arr, map.Count());
    int32_t index = 0;
    for (const auto& entry : map) {
        RValue_InitString(&result->arr->m_items[index++], Variable_GetName(-1, entry.key));
    }
}

BUILTIN(F_VariableInstanceNamesCount, 1) {
    CVObjectBase* target = Target(args, self, other);
    int32_t count = -1;
    if (target != nullptr) count = target->m_propertyMap != nullptr ? target->m_propertyMap->Count() : 0;
    RValue_SetReal(result, count);
}

BUILTIN(F_VariableStructRemove, 2) {
    const char* name = ArgGetString(args, 1);
    CVObjectBase* target = Target(args, self, other);
    const int32_t id = FindId(name);
    if (target == nullptr || id < 0 || target->m_propertyMap == nullptr) return;
    RValue** entry = target->m_propertyMap->FindValue(id);
    if (entry == nullptr) return;
    RValue* slot = *entry;
    RValue_SetUndefined(slot);
    target->m_propertyMap->Delete(id);
    // Member maps keep no release hook: the slot goes back to the pool here, or it would be lost.
    RValueSlot_Release(slot);
}
