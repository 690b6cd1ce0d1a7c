#pragma once

#include <cstdint>

#include "script/values/value.h"

// The merge sort of positions that every sort of script values uses. Value comparisons within a
// tolerance are no strict weak order (equality is not transitive, not-a-number is above
// everything from both sides), so the sort reads the comparator only to pick which of two runs
// goes first and never moves a value until the whole order is known: it stays inside its array,
// finishes, and an error raised by a comparison leaves the values as they were. Equal elements
// keep their order.

// A comparison of the elements at positions a and b: below 0, 0 or above 0.
using PositionCompare = int32_t (*)(int32_t a, int32_t b, void* context);

// Fills order[0..count) with the positions 0 to count - 1 in sorted order. False when the work
// array cannot be allocated (order is then untouched).
bool SortPositions(int32_t count, PositionCompare compare, void* context, int32_t* order);

// Sorts values in place by the caller's comparison of positions in `items` (whole kind words move
// with them). The comparison must not change the values (the array sort with a script function
// sorts a copy for that reason). False, with nothing moved, when memory cannot be had.
bool SortValuesByPositions(RValue* items, int32_t count, PositionCompare compare, void* context);
