/*
 * Takes the first object of a fresh walk without testing whether it is live.
 */
#include "script/calls/instance_target.h"

#include "script/calls/instance_seam.h"

CVObjectBase* GetInstanceByTarget(CVObjectBase* self, CVObjectBase* other, int32_t target) {
    return TargetInstances(target, self, other).Current();
}
