#pragma once

#include <cstdint>

#include "script/calls/access_state.h"
#include "script/gc/object_base.h"
#include "script/values/value.h"

// Script arrays. An array is a collected object whose reference count counts the values that hold
// it; the count never frees it (the collector does). It decides copy-on-write together with the
// owner token: with the game's copy-on-write option on, a write into an array held by several
// values and owned by another self first clones it. And once no value holds an array whose items
// take a large block, the items go back at once (RefDynamicArray_Release), not at the collection
// that frees the array: a game that makes a big array anew each round then finds the last one's
// block for it.
//
// Element storage holds at least length values: growth past the storage takes half as much again
// as it holds (or exactly what a write needs, when that is more), so that appending one element at
// a time costs a constant amount per element; the length a game reads stays exact. Growth
// zero-fills, so new elements read as the number 0.
class RefDynamicArrayOfRValue final : public CVObjectBase {
public:
    RefDynamicArrayOfRValue();
    ~RefDynamicArrayOfRValue() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnGCThread(bool keepMap, DeferredReleaseList* list) override;

    int32_t m_refCount;
    uint32_t m_arrayFlags; // ARRAY_FLAG_IMMUTABLE
    RValue* m_items;       // null while empty
    intptr_t m_owner;      // the owner token copy-on-write compares; 0 = none
    int32_t m_length;
    int32_t m_capacity; // elements the storage holds room for, m_length or more
};

constexpr uint32_t ARRAY_FLAG_IMMUTABLE = 1;

// The most elements an array can hold: its length is a 32-bit integer, so the last index is one
// less.
constexpr int32_t kArrayMostElements = INT32_MAX;

// The items one mark of an array covers; the rest are queued to go on from there.
constexpr int32_t kArrayMarkStretch = 256;
void RefDynamicArray_MarkItems(RefDynamicArrayOfRValue* array, int32_t from);

// The index that addresses the whole value rather than an element.
constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN;

// The game option that switches copy-on-write on (the access record, access_state.h, holds it).
void Array_SetCopyOnWrite(bool on);

// Object-side routines.
RefDynamicArrayOfRValue* RefDynamicArray_Create();
// The count never frees the array at 0: the collector frees arrays.
inline void RefDynamicArray_AddRef(RefDynamicArrayOfRValue* array) { ++array->m_refCount; }
inline void RefDynamicArray_DropRef(RefDynamicArrayOfRValue* array) { --array->m_refCount; }
// A value lets go of the array (RValue_Free): at 0, items that take a large block go back now,
// their strings and arrays released, and the array reads as empty until the collector frees it.
// The arrays among the items only lose a count (so that nesting does not recurse).
void RefDynamicArray_Release(RefDynamicArrayOfRValue* array);
// Items past this many take a large block of the memory manager.
constexpr int32_t kArrayItemsReleasedAtZero = 1024;
// Whether a write to the array copies it first for the running owner: copy-on-write is on and the
// array is another owner's, shared.
inline bool RefDynamicArray_CopyOnWriteApplies(const RefDynamicArrayOfRValue* array) {
    return g_Access.ArrayCopyOnWrite && array->m_owner != g_Access.CurrentArrayOwner && array->m_refCount != 1;
}
inline void RefDynamicArray_SetDefaultOwner(RefDynamicArrayOfRValue* array) {
    if (array->m_owner == 0) array->m_owner = g_Access.CurrentArrayOwner;
}
// A new array for that owner with the same elements (shared one level deep); the source's count
// drops by one, since the caller's reference moves to the copy. Null gives null.
RefDynamicArrayOfRValue* RefDynamicArray_Clone(RefDynamicArrayOfRValue* array, intptr_t owner);
// Grows or shrinks the array to `length` elements (new ones read 0); the storage keeps room to
// grow, and gives most of it back when the array shrinks to a quarter of it or less.
bool RefDynamicArray_Resize(RefDynamicArrayOfRValue* array, int32_t length);
void RefDynamicArray_Push(RefDynamicArrayOfRValue* array, const RValue* item);

// The element read: false (with the access record's `ArrayIndexError` filled and 0 in the result) when out of range.
// For writing, the element is made an array and the result is a pointer value to its slot.
bool RValue_GetElement(RValue* result, RValue* container, CVObjectBase* self, int32_t index, bool forWrite,
                       bool grow);
// The element write, with growth, copy-on-write and native-property setters.
void RValue_SetElement(RValue* target, const RValue* source, CVObjectBase* self, int32_t index);
// The element write on a value already known to hold an array: no copy-on-write, no owner step.
void RefDynamicArray_SetElement(RValue* arrayValue, const RValue* source, CVObjectBase* self, int32_t index);
// The slot of an element for writing, making the value an array and growing it; null for a
// negative index.
RValue* RValue_GetElementSlot(RValue* value, int32_t index);
// The slot of an existing element for reading, or null.
RValue* RValue_ElementPointer(RValue* value, int32_t index);
// The storage of an array for `length` elements, filled with zeros (the number 0), exactly that
// big; the array's old elements are not looked at.
bool RefDynamicArray_AllocateItems(RefDynamicArrayOfRValue* array, int32_t length);
// Appends a copy of the item (no copy-on-write, no immutable check).
void ArrayPushValue(RValue* arrayValue, const RValue* item);
// Copies a value, cloning an array instead of sharing it. The destination's old content is not
// looked at.
void RValue_CopyCloningArrays(RValue* destination, const RValue* source);
// The result becomes a new array of the given numbers; its old content is not looked at.
void CreateArrayOfReals(RValue* result, int32_t count, ...);
