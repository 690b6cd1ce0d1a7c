// The main-thread free of one object, used by the sweep and by the call paths that free a "Locals"
// object at once.
#include "script/calls/variable_names.h"
#include "script/gc/collector.h"
#include "script/gc/collector_state.h"
#include "script/gc/object_creation.h"
#include "script/gc/root_stack.h"
#include "script/structs/function_object.h"

bool GC_CallDisposeMember(CVObjectBase* object) {
    int32_t id = Variable_FindId("dispose");
    const RValue* member = id >= 0 ? object->LookupMapSlot(id) : nullptr;
    if (member == nullptr) return false;
    RValue callee = *member; // borrowed: the routine may rewrite the slot while it runs
    RValue result;
    RValue_InitUndefined(&result);
    GCRootScope root(object);
    CallIfScriptRef(object, &result, &callee, 0, nullptr);
    RValue_SetUndefined(&result);
    return true;
}

void GC_FreeObject(CVObjectBase* object, bool keepMap) {
    // A remembered set must never keep a freed object as a root.
    if (object->m_tableSlot >= 0) GC_RemoveFromGenerations(object);
    GC_FreeUnlisted(object, keepMap, true);
}

void GC_FreeUnlisted(CVObjectBase* object, bool keepMap, bool callDispose) {
    if ((object->m_flags & OBJECT_FLAG_QUEUED) != 0) GC_DropFromMarkQueue(object);
    if (object->m_kind == OBJECT_KIND_METHOD) {
        GC_RemoveFromObjectTable(object);
        object->ClearWeakRefs();
        delete object;
        return;
    }
    if (object->m_tableSlot >= 0) GC_RemoveFromObjectTable(object);
    if (callDispose && GC_HasDisposeMember(object)) GC_CallDisposeMember(object);
    object->m_className = nullptr;
    object->m_prototype = nullptr;
    object->m_flags = OBJECT_FLAG_EXTENSIBLE;
    int32_t kind = object->m_kind;
    object->Free(keepMap);
    if (kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY)
        Objects_Recycle(object);
}
