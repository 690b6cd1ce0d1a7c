#pragma once

#include <cstdint>

class CVObjectBase;

// The first instance a target names, for code that takes an instance from a number: -1 self,
// -2 other, -5 the global object; object indexes, "all" and instance ids name game instances,
// which join this lookup with the instance iteration. Null when the target names nothing.
CVObjectBase* GetInstanceByTarget(CVObjectBase* self, CVObjectBase* other, int32_t target);
