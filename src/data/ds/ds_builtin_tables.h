#pragma once

#include <cstdint>
#include <span>

#include "script/builtins/builtin_functions.h"

// Each family's built-ins in registration order. `RegisterDataStructureFunctions` adds them as
// ds_set_precision and ds_exists, the stacks, the queues, the lists, the maps, the priority
// queues, the grids.
std::span<const BuiltinRow> DsCommonBuiltins();
std::span<const BuiltinRow> DsStackBuiltins();
std::span<const BuiltinRow> DsQueueBuiltins();
std::span<const BuiltinRow> DsListBuiltins();
std::span<const BuiltinRow> DsMapBuiltins();
std::span<const BuiltinRow> DsPriorityBuiltins();
std::span<const BuiltinRow> DsGridBuiltins();

// Points ds_grid_set and ds_grid_get at their validating routines (bounds checks and messages)
// while run-time checks are on, and at their fast routines when a game turns the checks off.
// Registration installs the validating ones.
void DS_SelectGridAccessors(bool checks);
