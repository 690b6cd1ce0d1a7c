/*
 * Creates, links and removes instances, and finds them by id. The constructor registers an
 * instance with the collector, ties it to its object and gives it the shared prototype. Changing
 * the object later goes through the same `SetObjectIndex`, which moves the instance between object
 * lists and copies depth and flags. The id map is separate: constructing or destroying an instance
 * here does not touch it, so callers add and remove entries themselves.
 */
#include "objects/instance.h"

#include "foundation/hash_map.h"
#include "script/package/variable_chunk.h"
#include "script/package/package_data.h"
#include "objects/pending_instances.h"
#include "objects/object_type.h"
#include "script/gc/collector.h"
#include "script/method_values.h"

namespace {

CVObjectBase* g_prototype = nullptr;
CHashMap<int32_t, CInstance*>* g_ids = nullptr;

// Can run more than once for an instance, for instance from `ClearWeakRefs` and then the
// destructor, by which time the object record is null.
void LeaveLists(CInstance* instance) {
    Run_ForgetInstance(instance);
    Object_RemoveInstance(instance->m_objectRecord, instance);
}

} // namespace

CVObjectBase* Instance_GetPrototype() {
    if (g_prototype == nullptr) {
        g_prototype = Method_CreatePrototype();
        g_prototype->m_className = "[[Instance]]";
    }
    return g_prototype;
}

// Drops the pointer without freeing the prototype; the next request creates a new one.
void Instance_ForgetPrototype() { g_prototype = nullptr; }

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool link)
    : CVObjectBase(static_cast<uint32_t>(g_Package.instanceVariableCount), KIND_UNSET), m_objectRecord(nullptr),
      m_instanceFlags(INSTANCE_BBOX_DIRTY), i_id(id), i_objindex(objectIndex), i_x(x), i_y(y), i_xstart(x),
      i_ystart(y), i_xprevious(x), i_yprevious(y), i_depth(0.0f), m_sortDepth(0.0f), m_roomNext(nullptr),
      m_roomPrevious(nullptr), m_withLink{nullptr, nullptr, nullptr} {
    GC_EnterNewObject(this, OBJECT_KIND_INSTANCE);
    SetObjectIndex(objectIndex, link);
    m_prototype = Instance_GetPrototype();
    // Tells the collector about the reference just stored, so it has to come after the assignment.
    GC_WriteBarrier(this, m_prototype);
}

CInstance::~CInstance() {
    LeaveLists(this);
    if (m_tableSlot >= 0) GC_RemoveFromObjectTable(this);
}

void CInstance::Free(bool keepMap) {
    FreeMembers(keepMap, nullptr);
    // The instance is gone after this, so neither the caller nor later code here may touch it.
    delete this;
}

void CInstance::FreeOnGCThread(bool keepMap, DeferredReleaseList* list) {
    FreeMembers(keepMap, list);
    delete this;
}

void CInstance::ClearWeakRefs() {
    LeaveLists(this);
    m_objectRecord = nullptr;
    CVObjectBase::ClearWeakRefs();
}

void CInstance::SetObjectIndex(int32_t objectIndex, bool link) {
    i_objindex = objectIndex;
    // The old object's list is left first, whatever `link` says, so the instance cannot stay
    // listed under two objects.
    if (m_objectRecord != nullptr) {
        Object_RemoveInstance(m_objectRecord, this);
        m_objectRecord = nullptr;
    }
    if (objectIndex == -1) i_objindex = 0;
    CObject* object = Object_Find(objectIndex);
    // For an unknown object the record stays null, and depth and flags keep their former values.
    if (object == nullptr) return;
    m_objectRecord = object;
    if (link) Object_AddInstance(object, this);
    i_depth = static_cast<float>(object->m_depth);
    const uint32_t fromObject = INSTANCE_SOLID | INSTANCE_VISIBLE | INSTANCE_PERSISTENT | INSTANCE_MANAGED;
    // Cleared before copying, so a flag of the previous object cannot survive: going from a solid
    // object to one that is not solid drops the solid flag.
    m_instanceFlags &= ~fromObject;
    if ((object->m_flags & OBJECT_TYPE_SOLID) != 0) m_instanceFlags |= INSTANCE_SOLID;
    if ((object->m_flags & OBJECT_TYPE_VISIBLE) != 0) m_instanceFlags |= INSTANCE_VISIBLE;
    if ((object->m_flags & OBJECT_TYPE_PERSISTENT) != 0) m_instanceFlags |= INSTANCE_PERSISTENT;
    if ((object->m_flags & OBJECT_TYPE_MANAGED) != 0) m_instanceFlags |= INSTANCE_MANAGED;
    m_instanceFlags |= INSTANCE_BBOX_DIRTY;
}

void CInstance::DetachFromRoom() { LeaveLists(this); }

CInstance* Instance_FindById(int32_t id) {
    if (id < 0 || g_ids == nullptr) return nullptr;
    auto* element = g_ids->Find(id);
    return element != nullptr ? element->value : nullptr;
}

void Instance_AddToIdMap(CInstance* instance) {
    if (g_ids == nullptr) g_ids = new CHashMap<int32_t, CInstance*>(512);
    g_ids->Insert(instance->i_id, instance);
}

void Instance_RemoveFromIdMap(CInstance* instance) {
    if (g_ids == nullptr) return;
    // Entries can share an id, so the pointer is compared as well; another instance with the same
    // id stays in the map.
    for (auto* element = g_ids->Find(instance->i_id); element != nullptr;
         element = CHashMap<int32_t, CInstance*>::FindNext(element)) {
        if (element->value == instance) {
            g_ids->Remove(element);
            return;
        }
    }
}

bool Instance_IsOfObject(const CInstance* instance, int32_t objectIndex) {
    // Climbs from the instance's own object through its parents, so an ancestor's index matches
    // too. Without an object record the answer is false.
    for (const CObject* object = instance->m_objectRecord; object != nullptr; object = object->m_parent)
        if (object->m_objectIndex == objectIndex) return true;
    return false;
}
