#pragma once

#include <cstdint>

#include "script/values/value.h"

class RefDynamicArrayOfRValue;

// What objects freed on the collector thread leave for the main thread: string and array values
// (whose counts the main thread also changes), member slots to give back, and arrays to delete.
struct DeferredReleaseList {
    RValue* slotHead; // slots released on the thread, linked through their first 8 bytes
    RValue* slotTail;
    int32_t slotCount;
    RValue** values;       // values to release on the main thread
    uint8_t* returnFlags;  // per value: 1 = a member slot to give back afterwards, 0 = an array item
    int32_t capacity;
    int32_t count;
    RefDynamicArrayOfRValue** arrays; // arrays to delete on the main thread
    int32_t arrayCapacity;
    int32_t arrayCount;
    void** blocks; // inline value arrays whose values are on the list: freed once they are released
    int32_t blockCapacity;
    int32_t blockCount;
};

void DeferredRelease_AddValue(DeferredReleaseList* list, RValue* value, bool memberSlot);
void DeferredRelease_AddSlot(DeferredReleaseList* list, RValue* slot);
void DeferredRelease_AddArray(DeferredReleaseList* list, RefDynamicArrayOfRValue* array);
void DeferredRelease_AddBlock(DeferredReleaseList* list, void* block);
// Whether a value must be released on the main thread (strings and arrays).
inline bool DeferredRelease_Needed(const RValue* value) {
    uint32_t kind = RValue_Kind(value);
    return kind == KIND_STRING || kind == KIND_ARRAY;
}

// Releases what the list holds, on the main thread, in the order that keeps every array alive
// until nothing refers to it any more: the values from the last to the first (member slots go
// back to the slot pool afterwards), then the arrays, then the blocks. The list is left empty.
void DeferredRelease_Process(DeferredReleaseList* list);
// Releases at most `limit` values, the last ones first, and gives back the member slots released so
// far; the arrays and blocks go only once no value is left (a value still waiting may refer to one).
// Answers whether the list is empty now.
bool DeferredRelease_ProcessSome(DeferredReleaseList* list, int32_t limit);
// Its two parts: the values (at most `limit` of them, the last ones first, and the member slots
// released so far given back; answers whether none is left), and the arrays and blocks, which any
// thread may delete once no value is left.
bool DeferredRelease_ReleaseValues(DeferredReleaseList* list, int32_t limit);
void DeferredRelease_DeleteArrays(DeferredReleaseList* list);
// Moves the arrays and blocks of one list to the end of another's.
void DeferredRelease_MoveArrays(DeferredReleaseList* from, DeferredReleaseList* to);
// Values still waiting to be released.
inline int32_t DeferredRelease_Waiting(const DeferredReleaseList* list) { return list->count; }
// Releases what the list holds and gives its storage back: the list is as new.
void DeferredRelease_Free(DeferredReleaseList* list);
