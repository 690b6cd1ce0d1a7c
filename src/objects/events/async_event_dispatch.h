#pragma once

#include <cstdint>

// Hands an asynchronous "other" event of that subtype to every instance whose object has it, with
// async_load naming the event's map, also while a room change is pending. Only subtypes 60 to 75
// (65 aside) are delivered.
void PerformAsyncEventAll(int32_t subtype);
