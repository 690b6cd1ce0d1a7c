#pragma once

#include <cstdint>

// What the data structures keep besides their pools and comparison tolerance (ds_pools.h):
// values that code above them reads and sets. `DsState_Reset` runs when the package goes (from
// `DS_FreeAll`), with the built-in table, which the next package registers with the checked grid
// accessors again.
struct DsState {
    // The ds_map index that the built-in variable async_load reads: the map of the asynchronous
    // event being dispatched, or -1 outside asynchronous events.
    int32_t asyncLoadMap = -1;
    // The ds_map index that the built-in variable event_data reads: the map of the broadcast message
    // or gesture event being delivered, or -1 outside one.
    int32_t eventDataMap = -1;
    // The run-time checks: on at start; a game that asks for release mode turns them off
    // (`SetRuntimeChecks`, which also swaps the grid accessors), and then the checks and warnings
    // that cost time in hot built-ins are skipped.
    bool runtimeChecks = true;
};
extern DsState g_DsState;
void DsState_Reset();
