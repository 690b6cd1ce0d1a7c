#pragma once

#include <cstdint>
#include <span>

#include "script/builtin_functions.h"

// One row of a family's registration table: the name scripts call, the routine, and the argument
// count it is registered with (-1: any number; not enforced at calls).
struct DsBuiltinEntry {
    const char* name;
    BuiltinFn routine;
    int32_t argumentCount;
};

// Each family's built-ins in registration order. `RegisterDataStructureFunctions` adds them as
// ds_set_precision and ds_exists, the stacks, the queues, the lists, the maps, the priority
// queues, the grids.
std::span<const DsBuiltinEntry> DsCommonBuiltins();
std::span<const DsBuiltinEntry> DsStackBuiltins();
std::span<const DsBuiltinEntry> DsQueueBuiltins();
std::span<const DsBuiltinEntry> DsListBuiltins();
std::span<const DsBuiltinEntry> DsMapBuiltins();
std::span<const DsBuiltinEntry> DsPriorityBuiltins();
std::span<const DsBuiltinEntry> DsGridBuiltins();

// Points ds_grid_set and ds_grid_get at their validating routines (bounds checks and messages)
// while run-time checks are on, and at their fast routines when a game turns the checks off.
// Registration installs the validating ones.
void DS_SelectGridAccessors(bool checks);
