#pragma once

#include <cstdint>

#include "script/value.h"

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
};

void DeferredRelease_AddValue(DeferredReleaseList* list, RValue* value, bool memberSlot);
void DeferredRelease_AddSlot(DeferredReleaseList* list, RValue* slot);
void DeferredRelease_AddArray(DeferredReleaseList* list, RefDynamicArrayOfRValue* array);
