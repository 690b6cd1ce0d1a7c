/*
 * Sorts by working out an order of positions first and moving values afterwards, if at all. A
 * stable merge sort fills the order through a position comparator; value sorts then rearrange the
 * array by it, while grid sorts hand the row order back to the caller. Direction, grid and column
 * live in file-level variables that the comparators read, set for the length of one sort and then
 * put back, so a sort started inside another leaves the outer one's settings intact.
 */
#include "data/ds/ds_sort.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "data/ds/compare_values.h"
#include "data/ds/ds_grid.h"
#include "data/ds/ds_pools.h"
#include "foundation/memory_manager.h"

namespace {

// Blocks go back to the memory manager without running element destructors, so freeing a block of
// values releases no references.
struct BlockDeleter {
    void operator()(void* block) const { MemoryManager_Free(block); }
};
template <typename T> using Block = std::unique_ptr<T[], BlockDeleter>;

template <typename T> Block<T> AllocBlock(int32_t count) {
    return Block<T>(static_cast<T*>(MEMORY_ALLOC(static_cast<size_t>(count) * sizeof(T))));
}

int32_t g_direction = 1;
const CDS_Grid* g_sortGrid = nullptr;
int32_t g_sortColumn = 0;

// Restores the sort state when a comparison raises an error.
struct SortState {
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

bool DsSort_Order(int32_t count, DsPositionCompare compare, void* context, int32_t* order) {
    if (count <= 0) return true;
    Block<int32_t> work = AllocBlock<int32_t>(count);
    Block<int32_t> spare = AllocBlock<int32_t>(count);
    if (work == nullptr || spare == nullptr) return false;
    int32_t* from = work.get();
    int32_t* to = spare.get();
    for (int32_t i = 0; i < count; ++i) from[i] = i;
    // Bottom-up: runs of width 1, 2, 4 ... merged pairwise. Every index read is bounded by the run
    // ends, whatever the comparator answers.
    for (int64_t width = 1; width < count; width *= 2) {
        // With 5 positions and width 4, the runs are 0 to 3 and 4 alone. At width 1 the last start
        // is 4, its right run is empty and the position is copied across unchanged.
        for (int64_t start = 0; start < count; start += 2 * width) {
            int64_t middle = std::min<int64_t>(start + width, count);
            int64_t end = std::min<int64_t>(start + 2 * width, count);
            // The right run wins only on a result above 0, so equal elements keep their earlier
            // order.
            int64_t i = start, j = middle, k = start;
            while (i < middle && j < end) to[k++] = compare(from[i], from[j], context) > 0 ? from[j++] : from[i++];
            while (i < middle) to[k++] = from[i++];
            while (j < end) to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    // Each pass swaps the buffers, so `from` holds the latest result whether the number of passes
    // was odd or even.
    std::memcpy(order, from, static_cast<size_t>(count) * sizeof(int32_t));
    return true;
}

int32_t DsSort_CompareValues(const RValue* a, const RValue* b) {
    // A direction of -1 flips the sign but leaves 0 as it is, so ties stay stable in descending
    // sorts too.
    return CompareValues(a, b, DS_GetPrecision(), false) * g_direction;
}

// Needs the grid that `DsSort_GridRows` sets; during `DsSort_Values` it is null.
int32_t DsSort_CompareRows(int32_t rowA, int32_t rowB) {
    return DsSort_CompareValues(g_sortGrid->Cell(g_sortColumn, rowA), g_sortGrid->Cell(g_sortColumn, rowB));
}

bool DsSort_Values(RValue* items, int32_t count, int32_t direction) {
    SortState state(direction, nullptr, 0);
    return DsSort_ValuesBy(items, count, CompareValuePositions, items);
}

bool DsSort_ValuesBy(RValue* items, int32_t count, DsPositionCompare compare, void* context) {
    if (count <= 1) return true;
    Block<int32_t> order = AllocBlock<int32_t>(count);
    Block<RValue> sorted = AllocBlock<RValue>(count);
    if (order == nullptr || sorted == nullptr) return false;
    // Nothing has moved yet, so a failure leaves the items as they were. For 30, 10, 20 ascending
    // the order is 1, 2, 0: each entry names the old position whose value goes there.
    if (!DsSort_Order(count, compare, context, order.get())) return false;
    // Values move whole: each keeps its one reference, only its position changes.
    for (int32_t i = 0; i < count; ++i) std::memcpy(&sorted[i], &items[order[i]], sizeof(RValue));
    std::memcpy(items, sorted.get(), static_cast<size_t>(count) * sizeof(RValue));
    return true;
}

bool DsSort_GridRows(const CDS_Grid* grid, int32_t column, int32_t direction, int32_t* order) {
    SortState state(direction, grid, column);
    return DsSort_Order(grid->m_height, CompareRowPositions, nullptr, order);
}
