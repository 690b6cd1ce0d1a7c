#pragma once

#include <cstdint>

#include "script/values/value.h"

class CVObjectBase;
class RefDynamicArrayOfRValue;

// Plain structs that built-ins hand back, filled by the engine.

// Members set this way are enumerable, configurable and writable, as a script's own would be.
constexpr uint32_t kStructMemberAttributes = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;

// The value becomes a new plain struct; the struct, which the caller then fills, is answered.
CVObjectBase* PlainStruct_New(RValue* value);
// A new array of `length` elements (each the number 0) as the member `name`, reachable through the
// struct before the caller fills it (so that what it makes for the elements is kept alive).
RefDynamicArrayOfRValue* PlainStruct_AddArray(CVObjectBase* object, const char* name, int32_t length);
