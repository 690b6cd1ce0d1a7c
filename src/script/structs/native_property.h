#pragma once

#include <cstdint>

#include "script/structs/script_ref.h"

// Native properties: members whose reads and writes run engine routines. The object (class
// "Property") holds three pointer members by id: 0 the owner the routines work on (null: whoever
// reads it), 1 the getter, 2 the setter. A read or write of a member slot or array element that
// meets one calls the routine instead of copying the slot.
CVObjectBase* CreateNativeProperty(CVObjectBase* owner, CompiledCodeFn getter, CompiledCodeFn setter);
// The same, stored into `value` (kind object, flags 0; its old content is not released).
void CreateNativePropertyValue(RValue* value, CVObjectBase* owner, CompiledCodeFn getter, CompiledCodeFn setter);
// A read through a slot: a native property's getter runs for `self` at that index; any other
// source is copied into the result (`RValue_Assign`).
void RValue_ReadWithProperty(RValue* result, const RValue* source, CVObjectBase* self, int32_t index);

// Runs the getter into `result` for a read through `self` at that index (`ARRAY_INDEX_NONE` for a
// plain member read).
void NativeProperty_Get(RValue* result, CVObjectBase* property, CVObjectBase* self, int32_t index);
// Runs the setter with the written value; the slot that holds the property is not changed.
void NativeProperty_Set(CVObjectBase* property, const RValue* value, CVObjectBase* self, int32_t index);
