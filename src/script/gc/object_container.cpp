#include "script/gc/object_container.h"

#include "script/gc/collector.h"
#include "script/gc/global_object.h"
#include "script/package/variable_chunk.h"
#include "script/package/package_data.h"

namespace {

GCObjectContainer* g_globalRoots = nullptr;

constexpr int32_t kContainerSetSize = 8;

} // namespace

GCObjectContainer::GCObjectContainer()
    : CVObjectBase(static_cast<uint32_t>(g_Package.instanceVariableCount), KIND_UNSET),
      m_members(new GCPointerSet(kContainerSetSize)) {
    GC_EnterNewObject(this, OBJECT_KIND_CONTAINER);
}

GCObjectContainer::~GCObjectContainer() {
    delete m_members;
    m_members = nullptr;
}

void GCObjectContainer::Add(CVObjectBase* object) {
    PointerSet_Add(m_members, object);
    GC_WriteBarrier(this, object);
}

bool GCObjectContainer::Remove(CVObjectBase* object) {
    if (!PointerSet_Remove(m_members, object)) return false;
    // Shrinking only below a quarter load keeps frequent add and remove pairs from rebuilding it.
    if (m_members->Count() * 4 < m_members->Size()) PointerSet_Shrink(&m_members, kContainerSetSize);
    return true;
}

bool GCObjectContainer::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!CVObjectBase::Mark(bitmap, bitCount)) return false;
    for (auto& entry : *m_members) entry.value->QueueMark(false);
    return true;
}

void GCObjectContainer::Free(bool keepMap) {
    // Scripts can reach a container (the global object's "ObjectContainer"), so weak references may
    // point at it; they must not outlive it.
    ClearWeakRefs();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void GCObjectContainer::FreeOnGCThread(bool keepMap, DeferredReleaseList* list) {
    FreeMembers(keepMap, list);
    delete this;
}

CVObjectBase* GlobalObject = nullptr;
void Run_SetGlobalObject(CVObjectBase* object) { GlobalObject = object; }

GCObjectContainer* GC_GetGlobalRootContainer() { return g_globalRoots; }
void GC_SetGlobalRootContainer(GCObjectContainer* container) { g_globalRoots = container; }

void GC_AddGlobalRoot(CVObjectBase* object) {
    if (g_globalRoots != nullptr) g_globalRoots->Add(object);
}

void GC_RemoveGlobalRoot(CVObjectBase* object) {
    // A game instance's physics body goes with its root; instances join the engine with their own
    // subsystem, which tears the body down here.
    if (g_globalRoots != nullptr) g_globalRoots->Remove(object);
}
