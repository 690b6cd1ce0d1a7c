/*
 * Answers with the instance a fresh target iteration stands on first.
 */
#include "script/instance_target.h"

#include "script/instance_seam.h"

CVObjectBase* GetInstanceByTarget(CVObjectBase* self, CVObjectBase* other, int32_t target) {
    return TargetInstances(target, self, other).Current();
}
