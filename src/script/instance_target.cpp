#include "script/instance_target.h"

#include "objects/instance_iterator.h"

CVObjectBase* GetInstanceByTarget(CVObjectBase* self, CVObjectBase* other, int32_t target) {
    CInstanceIterator iterator;
    iterator.Init(target, self, other, false);
    return iterator.Current();
}
