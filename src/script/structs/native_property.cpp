/*
 * Lets a member slot stand for a pair of engine routines. Creation stores the owner, getter and
 * setter as pointer members of a small object and records both routines. A later read or write
 * fetches its routine from the slot, checks it against those records, settles which object to work
 * on and calls the routine with the index as an argument.
 */
#include "script/structs/native_property.h"

#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "script/gc/root_stack.h"
#include "script/gc/script_pointers.h"
#include "script/structs/object_model.h"

namespace {

enum : int32_t { kOwner = 0, kGetter = 1, kSetter = 2 };

// The property's slots are member slots that script code can write like any other: what they hold
// is used only while it is still a pointer value naming what the engine put there.
void* Member(CVObjectBase* property, int32_t id) {
    const RValue* slot = property->GetSlot(id);
    // A slot of another kind reads as null, just like a stored null pointer; for the owner both
    // mean that the self is used.
    return RValue_Kind(slot) == KIND_PTR ? slot->ptr : nullptr;
}

CompiledCodeFn Routine(CVObjectBase* property, int32_t id) {
    void* routine = Member(property, id);
    if (routine == nullptr) return nullptr;
    // Being a pointer is not enough: the value is cast and called as code only when creation
    // recorded it as a property routine.
    if (!ScriptRecords_Has(routine, ScriptRecordKind::PropertyRoutine)) {
        ScriptPointer_ReportMissing(routine);
        return nullptr;
    }
    return reinterpret_cast<CompiledCodeFn>(routine);
}

CVObjectBase* Target(CVObjectBase* property, CVObjectBase* self) {
    void* owner = Member(property, kOwner);
    // The usual owner is the object read through (a weak reference's own "ref"), live already.
    if (owner != nullptr && owner != self && !ScriptPointer_IsLiveObject(owner)) {
        ScriptPointer_ReportMissing(owner);
        return nullptr;
    }
    CVObjectBase* target = owner != nullptr ? static_cast<CVObjectBase*>(owner) : self;
    // Reached when there is neither an owner nor a self. The report may return, so the callers
    // test the target for null before the call.
    if (target == nullptr) ReportRuntimeError("Dynamically bound property called with NULL self");
    return target;
}

RValue IndexArgument(int32_t index) {
    RValue argument;
    argument.i64 = index;
    argument.flags = 0;
    argument.kind = KIND_INT64;
    return argument;
}

} // namespace

CVObjectBase* CreateNativeProperty(CVObjectBase* owner, CompiledCodeFn getter, CompiledCodeFn setter) {
    // The three slots match the ids of the owner, getter and setter.
    CVObjectBase* property = CreateObjectOfKind(3, KIND_UNSET, OBJECT_KIND_PROPERTY, true);
    property->m_prototype = nullptr;
    property->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    property->m_className = "Property";
    JS_SetStandardHooks(property);
    void* routines[3] = {owner, reinterpret_cast<void*>(getter), reinterpret_cast<void*>(setter)};
    // Without these records `Routine` would refuse the pointers on the first read or write.
    ScriptRecords_Add(routines[kGetter], ScriptRecordKind::PropertyRoutine);
    ScriptRecords_Add(routines[kSetter], ScriptRecordKind::PropertyRoutine);
    for (int32_t id = 0; id < 3; ++id) {
        RValue* slot = property->GetSlot(id);
        RValue_SetUndefined(slot);
        slot->ptr = routines[id];
        slot->kind = KIND_PTR;
    }
    return property;
}

void CreateNativePropertyValue(RValue* value, CVObjectBase* owner, CompiledCodeFn getter, CompiledCodeFn setter) {
    value->obj = CreateNativeProperty(owner, getter, setter);
    value->flags = 0;
    value->kind = KIND_OBJECT;
}

void RValue_ReadWithProperty(RValue* result, const RValue* source, CVObjectBase* self, int32_t index) {
    if (RValue_IsNativeProperty(source)) {
        NativeProperty_Get(result, source->obj, self, index);
        return;
    }
    RValue_Assign(result, source);
}

void NativeProperty_Get(RValue* result, CVObjectBase* property, CVObjectBase* self, int32_t index) {
    CompiledCodeFn getter = Routine(property, kGetter);
    if (getter == nullptr) {
        // `Routine` gives null both for an empty slot and for a routine it has already reported,
        // so the slot is read again to raise this error for the empty one only.
        if (Member(property, kGetter) == nullptr) ReportRuntimeError("Unable to get property");
        return;
    }
    CVObjectBase* target = Target(property, self);
    if (target == nullptr) return;
    RValue argument = IndexArgument(index);
    RValue* arguments[1] = {&argument};
    // The target is passed as both self and other.
    getter(target, target, result, 1, arguments);
    uint32_t kind = RValue_Kind(result);
    // The getter may hand back an object that only `result` refers to, so the collector is told of
    // it through the top root.
    if ((kind == KIND_ARRAY || kind == KIND_OBJECT || kind == KIND_ACCESSOR) && result->obj != nullptr)
        GC_WriteBarrier(GC_GetTopRoot(), result->obj);
}

void NativeProperty_Set(CVObjectBase* property, const RValue* value, CVObjectBase* self, int32_t index) {
    CompiledCodeFn setter = Routine(property, kSetter);
    if (setter == nullptr) {
        if (Member(property, kSetter) == nullptr) ReportRuntimeError("Unable to set property");
        return;
    }
    CVObjectBase* target = Target(property, self);
    if (target == nullptr) return;
    // The scratch result starts zeroed, and whatever the setter leaves in it is released after the
    // call.
    RValue scratch{};
    RValue argument = IndexArgument(index);
    // The written value comes first and the index second; the cast is needed because routines take
    // pointers to non-const values.
    RValue* arguments[2] = {const_cast<RValue*>(value), &argument};
    setter(target, target, &scratch, 1, arguments);
    RValue_SetUndefined(&scratch);
}
