#pragma once

#include <cstdint>

// Hands an asynchronous "other" event of that subtype (60 and up) to every instance whose object
// has it, with async_load naming the event's map. Instances come with their subsystem; until then
// there is no instance to receive it.
void PerformAsyncEventAll(int32_t subtype);
