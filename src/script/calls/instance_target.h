#pragma once

#include <cstdint>

class CVObjectBase;

// The first object a target names, for code that takes an instance from a number: -1 self,
// -2 other, -5 the global object, -3 the first instance of the current room, an object index the
// first instance of the object or a descendant, an instance id that instance. Null when the
// target names nothing.
CVObjectBase* GetInstanceByTarget(CVObjectBase* self, CVObjectBase* other, int32_t target);
