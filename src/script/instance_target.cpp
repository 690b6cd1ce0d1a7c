#include "script/instance_target.h"

#include "game/global_object.h"

CVObjectBase* GetInstanceByTarget(CVObjectBase* self, CVObjectBase* other, int32_t target) {
    switch (target) {
    case -1:
        return self;
    case -2:
        return other;
    case -5:
        return GlobalObject;
    default:
        return nullptr;
    }
}
