/*
 * Builds a weak reference as a struct whose native "ref" getter reads `m_target` at each access,
 * so clearing that pointer is enough to make later reads undefined. Free first leaves the target's
 * list, then frees the members and deletes the object.
 */
#include "script/gc/weak_ref.h"

#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/plain_object.h"
#include "script/structs/native_property.h"
#include "script/values/ref_array.h"

namespace {

// The "ref" getter: the target without an index, an error with one.
void WeakRef_GetRef(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** arguments) {
    if (arguments[0]->i64 != ARRAY_INDEX_NONE) {
        ReportRuntimeError("trying to index a property which is not an array");
        return;
    }
    CVObjectBase* target = static_cast<CWeakRef*>(self)->m_target;
    RValue_SetUndefined(result);
    if (target != nullptr) {
        result->obj = target;
        result->kind = KIND_OBJECT;
    }
}

} // namespace

CWeakRef::CWeakRef() : CVObjectBase(0, KIND_UNSET), m_target(nullptr) {
    GC_EnterNewObject(this, OBJECT_KIND_WEAKREF);
    CVObjectBase* self = this;
    InitPlainObject(&self);
    m_className = "WeakRef";
    CVObjectBase* property = CreateNativeProperty(this, WeakRef_GetRef, nullptr);
    SetMemberObject("ref", property, 0);
}

void CWeakRef::SetTarget(CVObjectBase* target) {
    // Setting the same target again keeps its list entry; a null target leaves the old list
    // without joining another.
    if (m_target != nullptr && m_target != target) m_target->RemoveWeakRef(this);
    m_target = target;
}

void CWeakRef::Free(bool keepMap) {
    // Must come before the delete, or the target's list would keep a pointer to a freed weak
    // reference.
    ClearWeakRefs();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void CWeakRef::FreeOnGCThread(bool keepMap, DeferredReleaseList* list) {
    FreeMembers(keepMap, list);
    delete this;
}

void CWeakRef::ClearWeakRefs() {
    if (m_target != nullptr) {
        m_target->RemoveWeakRef(this);
        m_target = nullptr;
    }
    CVObjectBase::ClearWeakRefs();
}
