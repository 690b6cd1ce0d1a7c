#pragma once

#include <cstdint>

#include "script/values/value.h"

// Queues for engine code, by index: each calls the queue built-in with real arguments (and so
// reports as that built-in does). A negative index does nothing and gives 0.

// A new queue's index.
int32_t DsQueue_Create();
void DsQueue_Clear(int32_t index);
// The head value taken into `out` (released first); undefined when the queue is empty.
void DsQueue_Dequeue(int32_t index, RValue* out);
int32_t DsQueue_Size(int32_t index);
// Enqueues `count` values, each given as a pair (double, const char* or null): the text when one
// is given, else the real.
void DsQueue_EnqueueValues(int32_t index, int32_t count, ...);
// The same with pairs (double, void* or null): a pointer value when one is given, else the real.
void DsQueue_EnqueuePointers(int32_t index, int32_t count, ...);
