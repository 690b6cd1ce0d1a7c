#pragma once

#include "script/gc/object_base.h"

// A weak reference: a plain "WeakRef" struct whose member "ref" is a native property reading the
// target, undefined once the target has gone. The target lists its weak references and clears
// them when it is freed; the weak reference does not keep it alive.
class CWeakRef final : public CVObjectBase {
public:
    CWeakRef();

    // Leaves the old target's list when the target changes. It does not join the new target's
    // list: the creator calls `AddWeakRef` on the target as well.
    void SetTarget(CVObjectBase* target);

    void Free(bool keepMap) override;
    void FreeOnGCThread(bool keepMap, DeferredReleaseList* list) override;
    void ClearWeakRefs() override;

    CVObjectBase* m_target;
};
