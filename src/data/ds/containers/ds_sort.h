#pragma once

#include <cstdint>

#include "script/values/position_sort.h"
#include "script/values/value.h"

class CDS_Grid;

// Sorting inside data structures. The comparison (`CompareValues` within the ds precision) is no
// strict weak order: equality within a tolerance is not transitive, not-a-number is above
// everything from both sides, undefined against a number is -2. A sort built on such an order
// must still stay inside its array and finish, so every sort here is a merge sort of positions:
// it reads the comparator only to pick which of two runs goes first, and it never moves a value
// until the whole order is known, so an error raised by a comparison leaves the structure as it
// was. Equal elements keep their order.


// The comparators of list sorting and grid row sorting: `CompareValues` with the ds precision and
// no error reports, times the current direction (1 ascending, -1 descending). The direction, and
// for rows the grid and column, are held for the duration of one sort (game thread only).
int32_t DsSort_CompareValues(const RValue* a, const RValue* b);
int32_t DsSort_CompareRows(int32_t rowA, int32_t rowB);

// Sorts values in place (whole kind words move with them). False, with nothing moved, when memory
// for the sort cannot be had.
bool DsSort_Values(RValue* items, int32_t count, int32_t direction);
// The row numbers of a grid in the order of their cells in one column.
bool DsSort_GridRows(const CDS_Grid* grid, int32_t column, int32_t direction, int32_t* order);
