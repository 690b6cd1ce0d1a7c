/*
 * Sorts values and grid rows by comparing positions, while the direction, grid and column a
 * comparison needs sit in file-level variables. The two sorts put their settings there through a
 * SortState for the length of one call, then hand a position comparator to the shared sort
 * routines. Both comparators end in the same value comparison, which applies the direction.
 */
#include "data/ds/containers/ds_sort.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "data/ds/containers/ds_grid.h"
#include "data/ds/ds_pools.h"
#include "foundation/memory/memory_manager.h"
#include "script/values/compare_values.h"
#include "script/values/position_sort.h"

namespace {

int32_t g_direction = 1;
const CDS_Grid* g_sortGrid = nullptr;
int32_t g_sortColumn = 0;

// Restores the sort state when a comparison raises an error.
struct SortState {
    // The initializers read the current settings before the body overwrites them, so a sort
    // started inside another gives the outer one its settings back.
    SortState(int32_t direction, const CDS_Grid* grid, int32_t column)
        : savedDirection(g_direction), savedGrid(g_sortGrid), savedColumn(g_sortColumn) {
        g_direction = direction;
        g_sortGrid = grid;
        g_sortColumn = column;
    }
    ~SortState() {
        g_direction = savedDirection;
        g_sortGrid = savedGrid;
        g_sortColumn = savedColumn;
    }
    int32_t savedDirection;
    const CDS_Grid* savedGrid;
    int32_t savedColumn;
};

int32_t CompareValuePositions(int32_t a, int32_t b, void* context) {
    const auto* items = static_cast<const RValue*>(context);
    return DsSort_CompareValues(&items[a], &items[b]);
}

int32_t CompareRowPositions(int32_t a, int32_t b, void* /*context*/) { return DsSort_CompareRows(a, b); }

} // namespace


int32_t DsSort_CompareValues(const RValue* a, const RValue* b) {
    // With direction -1 a result of 1 becomes -1, so the larger value goes first; 0 stays 0.
    return CompareValues(a, b, DS_GetPrecision(), false) * g_direction;
}

int32_t DsSort_CompareRows(int32_t rowA, int32_t rowB) {
    // Needs the grid set by DsSort_GridRows: it is null outside a sort and during a value sort.
    return DsSort_CompareValues(g_sortGrid->Cell(g_sortColumn, rowA), g_sortGrid->Cell(g_sortColumn, rowB));
}

bool DsSort_Values(RValue* items, int32_t count, int32_t direction) {
    SortState state(direction, nullptr, 0);
    return SortValuesByPositions(items, count, CompareValuePositions, items);
}


bool DsSort_GridRows(const CDS_Grid* grid, int32_t column, int32_t direction, int32_t* order) {
    SortState state(direction, grid, column);
    return SortPositions(grid->m_height, CompareRowPositions, nullptr, order);
}
