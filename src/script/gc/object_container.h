#pragma once

#include <cstdint>

#include "script/gc/object_base.h"
#include "script/gc/pointer_set.h"

// An object that keeps a set of other objects alive: whatever is in its set is marked when the
// container is. The one global root container, reached from the global object, is how engine code
// keeps objects alive that no script value holds.
class GCObjectContainer final : public CVObjectBase {
public:
    GCObjectContainer();
    ~GCObjectContainer() override;

    void Add(CVObjectBase* object);
    bool Remove(CVObjectBase* object);
    bool Contains(const CVObjectBase* object) const { return PointerSet_Contains(m_members, object); }

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnGCThread(bool keepMap, DeferredReleaseList* list) override;

    GCPointerSet* m_members;
};

// The global root container; null before the package loader makes it and after the game pass
// forgets it, when adding and removing roots does nothing.
GCObjectContainer* GC_GetGlobalRootContainer();
void GC_SetGlobalRootContainer(GCObjectContainer* container);
void GC_AddGlobalRoot(CVObjectBase* object);
void GC_RemoveGlobalRoot(CVObjectBase* object);
