#pragma once

#include <cstdint>

// The ds_map index that the built-in variable async_load reads: the map of the asynchronous event
// being dispatched, or -1 outside asynchronous events (and after every data structure is freed).
extern int32_t AsyncLoadMap;
