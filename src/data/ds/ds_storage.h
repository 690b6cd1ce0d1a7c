#pragma once

#include <cstdint>

#include "script/values/value.h"

// Value arrays of the structures. Every slot owns exactly the one reference its value holds:
// storing releases the old value and takes a reference to the new one, moving a value leaves its
// old slot without one.

// A fresh slot holding the number 0 (its old content is not looked at).
inline void DsValue_InitZero(RValue* value) {
    value->i64 = 0;
    value->flags = 0;
    value->kind = KIND_NUMBER;
}

// Resizes a value array from `oldCapacity` to `newCapacity` slots; added slots read as the number 0
// and slots cut off are dropped without a release (the caller has released them). False, with the
// array as it was, when the memory cannot be had.
bool DsValues_Resize(RValue** items, int32_t oldCapacity, int32_t newCapacity);
// A new block of `count` slots, each a copy of the source's slot (references taken; marks kept).
// False, with nothing made, when the memory cannot be had; a count of 0 gives a null block.
bool DsValues_CopyBlock(const RValue* source, int32_t count, RValue** copy);
// Releases every slot and leaves it undefined.
void DsValues_Release(RValue* items, int32_t count);

// Takes the value out of a slot into `destination` (whose old content is released); the slot is
// left undefined, so it no longer owns the reference.
void DsValue_MoveOut(RValue* destination, RValue* slot);
