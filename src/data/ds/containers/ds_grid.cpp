/*
 * Stores a two-dimensional grid of script values in one flat block and handles its sizing,
 * copying, single-cell writes, shuffling and row sorting. Size changes build the new block first
 * and replace the old one only once the allocation has succeeded, so a failure leaves the grid as
 * it was. Checked writes go through the bounds test, then a store scope on the proxy, then the
 * cell operation. Resizing and sorting move values as raw bytes, so each value must end up with
 * exactly one owner.
 */
#include "data/ds/containers/ds_grid.h"

#include <cstring>
#include <string>
#include <utility>

#include "data/ds/containers/ds_sort.h"
#include "data/ds/ds_kind.h"
#include "data/ds/ds_proxy.h"
#include "data/ds/ds_storage.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/random_well512.h"
#include "foundation/text/console.h"
#include "script/values/ref_string.h"
#include "script/values/value_converters.h"

namespace {

int64_t CellCount(int32_t width, int32_t height) {
    // Both sides are tested because two negative ones would multiply to a positive count: -2 x -3
    // would give 6.
    return width > 0 && height > 0 ? int64_t{width} * height : 0;
}

// A new block of cells reading 0, or null.
RValue* NewCells(int64_t count) {
    RValue* cells = nullptr;
    if (count > 0 && !DsValues_Resize(&cells, 0, static_cast<int32_t>(count))) return nullptr;
    // Null is also the answer for a count of 0, so callers test the count before treating null as
    // a failure.
    return cells;
}

void FreeCells(RValue* cells, int64_t count) {
    DsValues_Release(cells, static_cast<int32_t>(count));
    MemoryManager_Free(cells);
}

} // namespace

// The members start empty because SetSize frees the current block, which must be null at that
// point.
CDS_Grid::CDS_Grid(int32_t width, int32_t height) : m_cells(nullptr), m_width(0), m_height(0), m_proxy(nullptr) {
    SetSize(width, height);
}

CDS_Grid::~CDS_Grid() { Free(); }

bool CDS_Grid::SizeAllowed(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return true;
    // Each side is checked before multiplying. Both are then below 2^31, so the product cannot
    // overflow 64 bits.
    return width <= kMaxCells && height <= kMaxCells && width * height <= kMaxCells;
}

bool CDS_Grid::SetSize(int32_t width, int32_t height) {
    if (!SizeAllowed(width, height)) return false;
    int64_t count = CellCount(width, height);
    RValue* cells = NewCells(count);
    if (count > 0 && cells == nullptr) return false;
    // The old block is released with the old sizes, so this has to come before m_width and
    // m_height change.
    FreeCells(m_cells, CellCount(m_width, m_height));
    m_cells = cells;
    m_width = width;
    m_height = height;
    return true;
}

bool CDS_Grid::Resize(int32_t width, int32_t height) {
    if (!SizeAllowed(width, height)) return false;
    int64_t count = CellCount(width, height);
    RValue* cells = NewCells(count);
    if (count > 0 && cells == nullptr) return false;
    // HasCells ends the loop at once for a shape such as 1000000 x 0, which has columns but no
    // cells.
    for (int32_t x = 0; x < m_width && HasCells(); ++x) {
        for (int32_t y = 0; y < m_height; ++y) {
            RValue* old = Cell(x, y);
            // Going from 3 x 2 to 2 x 4, cell (1, 1) moves from index 1 + 1*3 = 4 to 1 + 1*2 = 3,
            // while column 2 stays behind and is released.
            if (x < width && y < height) {
                // The value moves; its old cell is freed below without a release.
                std::memcpy(&cells[x + int64_t{y} * width], old, sizeof(RValue));
                // Drops the old cell's claim on the moved value; otherwise FreeCells would release
                // something the new block now owns.
                RValue_InitUndefined(old);
            }
        }
    }
    FreeCells(m_cells, CellCount(m_width, m_height));
    m_cells = cells;
    m_width = width;
    m_height = height;
    return true;
}

void CDS_Grid::Free() {
    FreeCells(m_cells, CellCount(m_width, m_height));
    m_cells = nullptr;
    m_width = 0;
    m_height = 0;
    DS_GCProxy_Detach(&m_proxy);
}

void CDS_Grid::Copy(const CDS_Grid* source) {
    if (source == this || source == nullptr) return;
    // If the size cannot be had, the destination keeps its old content.
    if (!SetSize(source->m_width, source->m_height)) return;
    // The source's own proxy decides the flag, which spares testing every value in the loop.
    DsStoreScope store(&m_proxy, DS_KIND_GRID, this, source->m_proxy != nullptr);
    int64_t count = CellCount(m_width, m_height);
    for (int64_t i = 0; i < count; ++i) RValue_Assign(&m_cells[i], &source->m_cells[i]);
}

void CDS_Grid::Clear(const RValue* value) {
    if (!HasCells()) return;
    DsStoreScope store(&m_proxy, DS_KIND_GRID, this, DsValue_NeedsProxy(value));
    for (int32_t x = 0; x < m_width; ++x)
        for (int32_t y = 0; y < m_height; ++y) RValue_Assign(Cell(x, y), value);
}

void CDS_Grid::ApplyOp(int32_t op, RValue* cell, const RValue* value) {
    uint32_t cellKind = RValue_Kind(cell);
    uint32_t valueKind = RValue_Kind(value);
    bool anyString = cellKind == KIND_STRING || valueKind == KIND_STRING;
    switch (op) {
    case DS_GRID_SET:
        RValue_Assign(cell, value);
        return;
    case DS_GRID_ADD: {
        if (cellKind == KIND_STRING && valueKind == KIND_STRING) {
            // The joined text is built whole, however long the two parts are.
            const char* a = RValue_GetText(cell);
            const char* b = RValue_GetText(value);
            // The join goes into a separate string first, so neither source text is overwritten
            // while it is still being read. A null text counts as empty.
            std::string joined = std::string(a != nullptr ? a : "") + (b != nullptr ? b : "");
            RValue_SetString(cell, joined.c_str());
            return;
        }
        // Adding a string and a number replaces the cell: "a" plus 5 gives 5, and 5 plus "a" gives
        // "a".
        if (anyString || cellKind == KIND_OBJECT || valueKind == KIND_OBJECT) {
            RValue_Assign(cell, value);
            return;
        }
        // Both operands are read before the cell is reset, since value may point at the same cell.
        double a = cellKind == KIND_NUMBER ? cell->real : RValue_ToReal(cell);
        double b = valueKind == KIND_NUMBER ? value->real : RValue_ToReal(value);
        RValue_SetUndefined(cell);
        DsValue_InitZero(cell);
        cell->real = a + b;
        return;
    }
    case DS_GRID_MULTIPLY: {
        // A string on either side leaves the cell as it was.
        if (anyString) return;
        double a = cellKind == KIND_NUMBER ? cell->real : RValue_ToReal(cell);
        double b = valueKind == KIND_NUMBER ? value->real : RValue_ToReal(value);
        RValue_SetUndefined(cell);
        DsValue_InitZero(cell);
        cell->real = a * b;
        return;
    }
    default:
        return;
    }
}

bool CDS_Grid::CheckCell(int32_t gridIndex, int32_t x, int32_t y) const {
    if (Contains(x, y)) return true;
    ErrorConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y, m_width,
                         m_height);
    return false;
}

void CDS_Grid::StoreCell(int32_t x, int32_t y, const RValue* value) {
    // The cell is not bounds-checked here, so the caller must know that (x, y) lies inside.
    DsStoreScope store(&m_proxy, DS_KIND_GRID, this, DsValue_NeedsProxy(value));
    RValue_Assign(Cell(x, y), value);
}

void CDS_Grid::SetCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value) {
    // Checked first, so a refused write does not touch the proxy either.
    if (!CheckCell(gridIndex, x, y)) return;
    DsStoreScope store(&m_proxy, DS_KIND_GRID, this, DsValue_NeedsProxy(value));
    ApplyOp(op, Cell(x, y), value);
}

void CDS_Grid::Shuffle() {
    if (!HasCells()) return;
    int64_t swaps = CellCount(m_width, m_height) * 8;
    for (int64_t s = 0; s < swaps; ++s) {
        int32_t x1 = Random_IntBelow(m_width);
        int32_t x2 = Random_IntBelow(m_width);
        int32_t y1 = Random_IntBelow(m_height);
        int32_t y2 = Random_IntBelow(m_height);
        // All four draws are made even when both picks are the same cell, so a 3 x 4 grid always
        // makes 96 * 4 = 384 calls. Changing their order changes the shuffle for a given generator
        // state.
        if (x1 != x2 || y1 != y2) std::swap(*Cell(x1, y1), *Cell(x2, y2));
    }
}

void CDS_Grid::SortColumn(int32_t x, int32_t direction) {
    if (x < 0 || x >= m_width || !HasCells()) return;
    int64_t count = CellCount(m_width, m_height);
    auto* order = static_cast<int32_t*>(MEMORY_ALLOC(static_cast<size_t>(m_height) * sizeof(int32_t)));
    if (order == nullptr) return;
    RValue* cells = nullptr;
    bool sorted = false;
    try {
        sorted = DsSort_GridRows(this, x, direction, order);
    } catch (...) {
        MemoryManager_Free(order);
        throw;
    }
    // A failed sort or allocation leaves cells null, and the grid then keeps its present order.
    if (sorted) cells = static_cast<RValue*>(MEMORY_ALLOC(static_cast<size_t>(count) * sizeof(RValue)));
    if (cells != nullptr) {
        // Rows move whole: row j of the result is the old row at position j of the order.
        for (int32_t j = 0; j < m_height; ++j)
            for (int32_t column = 0; column < m_width; ++column)
                std::memcpy(&cells[column + int64_t{j} * m_width], Cell(column, order[j]), sizeof(RValue));
        // Only the block is freed, because its values now belong to the new one. This relies on
        // order naming each row once: {2, 0, 1} puts old row 2 first.
        MemoryManager_Free(m_cells);
        m_cells = cells;
    }
    MemoryManager_Free(order);
}

void CDS_Grid::Adopt(RValue* cells, int32_t width, int32_t height) {
    // Releases the current block using the old sizes, so m_cells must be a live block or null
    // here; Free leaves it null with sizes 0.
    FreeCells(m_cells, CellCount(m_width, m_height));
    m_cells = cells;
    m_width = width;
    m_height = height;
}
