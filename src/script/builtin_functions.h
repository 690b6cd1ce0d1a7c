#pragma once

#include <cstdint>

#include "script/value.h"

class CVObjectBase;

// The form of every built-in routine: it writes its result into `result`, which the caller has set
// to undefined. Self and other are the instance or struct the calling code runs for (game
// instances are objects of the same family).
using BuiltinFn = void (*)(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                           RValue* arguments);

// The number of registered built-in functions. The table is filled by the families' registrars at
// start-up; none is registered yet.
int32_t Function_GetCount();
