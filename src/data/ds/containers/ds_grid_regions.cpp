// Rectangles and disks of a grid: writing them, and the queries that reduce or search them.
#include <algorithm>
#include <cmath>

#include "data/ds/containers/ds_grid.h"
#include "data/ds/ds_kind.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_proxy.h"
#include "data/ds/ds_state.h"
#include "foundation/text/console.h"
#include "script/builtins/argument_readers.h"
#include "script/values/compare_values.h"

namespace {

// A double bound clipped to [low, high] before it becomes an integer; NaN gives an empty range.
int32_t ClipBound(double bound, int32_t low, int32_t high) {
    // Both comparisons are false for NaN, which would then reach the cast, so `Disk` turns NaN
    // away before it calls this.
    if (bound <= low) return low;
    if (bound >= high) return high;
    return static_cast<int32_t>(bound);
}

// Walks the region column by column: x outside, y inside, both rising. The callers depend on that
// order, since it settles which of several equal cells `Extreme` and `FindValue` report. The
// visitor gets a writable cell even from a const grid, so one walk serves both writing and
// reading.
template <typename Visit> void ForEachCell(const CDS_Grid& grid, const DsGridRegion& region, Visit visit) {
    // An empty x range ends the outer loop by itself; an empty y range would still step through
    // the columns for nothing.
    if (region.y0 > region.y1) return;
    double r2 = region.radius * region.radius;
    for (int32_t x = region.x0; x <= region.x1; ++x) {
        for (int32_t y = region.y0; y <= region.y1; ++y) {
            if (region.disk) {
                double dx = x - region.xm;
                double dy = y - region.ym;
                // A cell belongs to the disk when its integer coordinates lie at most the radius
                // from the centre, edge included. With centre (2, 2) and radius 1, cell (1, 2)
                // gives 1 <= 1 and stays, while (1, 1) gives 2 and is skipped. The negated test
                // also skips a cell whose distance comes out as NaN.
                if (!(dx * dx + dy * dy <= r2)) continue;
            }
            // A false from the visitor ends the whole walk, not just the current column.
            if (!visit(x, y, grid.Cell(x, y))) return;
        }
    }
}

} // namespace

// Accepts the corners in either order and clips them to the grid. On a grid 10 wide, x from 12 to
// -3 becomes 0 to 9. A rectangle wholly outside comes out with its low bound above its high one
// (12 to 15 becomes 12 to 9), which `ForEachCell` treats as empty.
DsGridRegion CDS_Grid::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    DsGridRegion region{};
    region.x0 = std::max(0, std::min(x1, x2));
    region.x1 = std::min(m_width - 1, std::max(x1, x2));
    region.y0 = std::max(0, std::min(y1, y2));
    region.y1 = std::min(m_height - 1, std::max(y1, y2));
    if (!HasCells()) region.x1 = region.x0 - 1;
    return region;
}

DsGridRegion CDS_Grid::Disk(double xm, double ym, double r) const {
    DsGridRegion region{};
    region.disk = true;
    region.xm = xm;
    region.ym = ym;
    region.radius = r;
    // The region starts out empty, so the early return below yields a disk that visits no cell.
    region.x0 = 0;
    region.x1 = -1;
    region.y0 = 0;
    region.y1 = -1;
    if (!HasCells() || std::isnan(xm - r) || std::isnan(xm + r) || std::isnan(ym - r) ||
        std::isnan(ym + r))
        return region;
    // This is the bounding box, rounded outwards; the distance test in `ForEachCell` drops the
    // cells that lie outside the circle.
    region.x0 = ClipBound(std::floor(xm - r), 0, m_width - 1);
    // The high bound clips to -1 rather than 0, so a disk left of the grid is empty: centre -5 and
    // radius 1 give x0 = 0 and x1 = -1. Right of the grid both bounds clip to the last column, and
    // the distance test rejects its cells.
    region.x1 = ClipBound(std::ceil(xm + r), -1, m_width - 1);
    region.y0 = ClipBound(std::floor(ym - r), 0, m_height - 1);
    region.y1 = ClipBound(std::ceil(ym + r), -1, m_height - 1);
    return region;
}

void CDS_Grid::ApplyToRegion(int32_t op, const DsGridRegion& region, const RValue* value) {
    // One scope covers the whole region because the same value goes to each cell, so whether a
    // proxy is needed is decided once.
    DsStoreScope store(&m_proxy, DS_KIND_GRID, this, DsValue_NeedsProxy(value));
    ForEachCell(*this, region, [&](int32_t, int32_t, RValue* cell) {
        ApplyOp(op, cell, value);
        return true;
    });
}

void CDS_Grid::SetRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) {
    ApplyToRegion(op, Rectangle(x1, y1, x2, y2), value);
}

void CDS_Grid::SetDisk(int32_t op, double xm, double ym, double r, const RValue* value) {
    ApplyToRegion(op, Disk(xm, ym, r), value);
}

// Combines a rectangle of the source into this grid with its low corner at (xpos, ypos). The
// source rectangle is clipped first to the source and then to what fits in the destination, so the
// loops run over matching cells only.
void CDS_Grid::SetGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                             int32_t xpos, int32_t ypos) {
    // 64-bit throughout: corners and positions may be anywhere in the 32-bit range.
    int64_t sx0 = std::max<int64_t>(0, std::min(x1, x2));
    int64_t sx1 = std::min<int64_t>(int64_t{source->m_width} - 1, std::max(x1, x2));
    int64_t sy0 = std::max<int64_t>(0, std::min(y1, y2));
    int64_t sy1 = std::min<int64_t>(int64_t{source->m_height} - 1, std::max(y1, y2));
    int64_t dx0 = std::max<int64_t>(0, xpos);
    int64_t dy0 = std::max<int64_t>(0, ypos);
    // A negative position cuts off the source columns that would land left of the grid. With xpos
    // = -2 and source columns 0 to 4, sx0 becomes 2, and columns 2 to 4 land on 0 to 2.
    if (xpos < 0) sx0 -= xpos;
    if (ypos < 0) sy0 -= ypos;
    // Cuts off what would pass the right edge. With width 10, dx0 = 8 and source columns 2 to 6, 8
    // + 4 exceeds 9, so sx1 becomes 9 - 8 + 2 = 3. A position beyond the grid pushes sx1 below
    // sx0, and the test below returns.
    if (dx0 + (sx1 - sx0) > int64_t{m_width} - 1) sx1 = int64_t{m_width} - 1 - dx0 + sx0;
    if (dy0 + (sy1 - sy0) > int64_t{m_height} - 1) sy1 = int64_t{m_height} - 1 - dy0 + sy0;
    if (sx0 > sx1 || sy0 > sy1 || !HasCells() || !source->HasCells()) return;
    // When the source is this grid, walking away from the destination reads every cell before the
    // copy overwrites it.
    bool xDown = sx0 < dx0;
    // Moving columns 0 to 2 onto 1 to 3 has to go 2, 1, 0; rising order would copy column 0 into
    // all three. The y direction matters when the columns coincide.
    bool yDown = sy0 < dy0;
    DsStoreScope store(&m_proxy, DS_KIND_GRID, this, source->m_proxy != nullptr);
    for (int64_t i = 0; i <= sx1 - sx0; ++i) {
        int64_t sx = xDown ? sx1 - i : sx0 + i;
        for (int64_t j = 0; j <= sy1 - sy0; ++j) {
            int64_t sy = yDown ? sy1 - j : sy0 + j;
            int64_t dx = sx + dx0 - sx0;
            int64_t dy = sy + dy0 - sy0;
            if (!source->Contains(sx, sy) || !Contains(dx, dy)) continue;
            // Both coordinate pairs lie inside their grids here, so narrowing them to 32 bits
            // loses nothing.
            ApplyOp(op, Cell(static_cast<int32_t>(dx), static_cast<int32_t>(dy)),
                    source->Cell(static_cast<int32_t>(sx), static_cast<int32_t>(sy)));
        }
    }
}

// Finds the largest cell for sign 1 and the smallest for sign -1. An empty region returns false
// and leaves `result` as it was.
bool CDS_Grid::Extreme(const DsGridRegion& region, RValue* result, int32_t sign, const char* builtinName) const {
    const RValue* candidate = nullptr;
    bool mixed = false;
    double precision = DS_GetPrecision();
    ForEachCell(*this, region, [&](int32_t, int32_t, RValue* cell) {
        if (candidate == nullptr) {
            candidate = cell;
            return true;
        }
        // Comparing with the current candidate is enough to notice a mix: until the first change
        // of type, the candidate has the same type as the cells before it.
        if (g_DsState.runtimeChecks && (RValue_Kind(candidate) == KIND_STRING) != (RValue_Kind(cell) == KIND_STRING))
            mixed = true;
        // The strict test keeps the earlier cell on a tie. Multiplying by the sign turns the
        // comparison round for the minimum, so a candidate 5 gives way to a cell 3.
        if (CompareValues(candidate, cell, precision, false) * sign < 0) candidate = cell;
        return true;
    });
    if (candidate == nullptr) return false;
    if (mixed)
        ErrorConsole->Output("Warning:: %s called on grid with mix of strings and numerical values\n", builtinName);
    RValue_Assign(result, candidate);
    return true;
}

bool CDS_Grid::GetMax(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result) const {
    return Extreme(Rectangle(x1, y1, x2, y2), result, 1, "ds_grid_get_max");
}

bool CDS_Grid::GetMin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result) const {
    return Extreme(Rectangle(x1, y1, x2, y2), result, -1, "ds_grid_get_min");
}

bool CDS_Grid::GetDiskMax(double xm, double ym, double r, RValue* result) const {
    return Extreme(Disk(xm, ym, r), result, 1, "ds_grid_get_max");
}

bool CDS_Grid::GetDiskMin(double xm, double ym, double r, RValue* result) const {
    return Extreme(Disk(xm, ym, r), result, -1, "ds_grid_get_disk_min");
}

// Averages the cells stored as plain reals and leaves the others out of both the sum and the
// count: 2, a string and 4 give 3. With no real in the region the result is 0, which avoids
// dividing by zero.
double CDS_Grid::Mean(const DsGridRegion& region) const {
    double sum = 0;
    int64_t count = 0;
    ForEachCell(*this, region, [&](int32_t, int32_t, RValue* cell) {
        if (cell->kind == KIND_NUMBER) {
            sum += cell->real;
            ++count;
        }
        return true;
    });
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

double CDS_Grid::GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    return Mean(Rectangle(x1, y1, x2, y2));
}

double CDS_Grid::GetDiskMean(double xm, double ym, double r) const { return Mean(Disk(xm, ym, r)); }

// Puts each cell through the argument reader, whereas `GetDiskSum` skips cells that are not plain
// reals. The reader takes an index into the cell array, x + y * width, so cell (2, 3) of a grid 10
// wide is index 32.
double CDS_Grid::GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    double sum = 0;
    ForEachCell(*this, Rectangle(x1, y1, x2, y2), [&](int32_t x, int32_t y, RValue*) {
        // Each cell is read as the running built-in reads a numeric argument, the cell array
        // standing for the arguments: a message names the cell's position in it, counted from 1.
        // Cell numbers fit 32 bits (see kMaxCells).
        sum += ArgGetReal(m_cells, static_cast<int32_t>(x + int64_t{y} * m_width));
        return true;
    });
    return sum;
}

double CDS_Grid::GetDiskSum(double xm, double ym, double r) const {
    double sum = 0;
    ForEachCell(*this, Disk(xm, ym, r), [&](int32_t, int32_t, RValue* cell) {
        if (cell->kind == KIND_NUMBER) sum += cell->real;
        return true;
    });
    return sum;
}

// Stops at the first match in walk order, so the lowest x wins and then the lowest y: of matches
// at (1, 5) and (2, 0) it reports (1, 5). The outputs are written on a match and otherwise stay
// untouched, so callers must test the return value before reading them.
bool CDS_Grid::FindValue(const DsGridRegion& region, const RValue* value, int32_t* foundX, int32_t* foundY) const {
    bool found = false;
    double precision = DS_GetPrecision();
    ForEachCell(*this, region, [&](int32_t x, int32_t y, RValue* cell) {
        if (CompareValues(cell, value, precision, false) != 0) return true;
        *foundX = x;
        *foundY = y;
        found = true;
        return false;
    });
    return found;
}

double CDS_Grid::ValueExists(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    int32_t x, y;
    return FindValue(Rectangle(x1, y1, x2, y2), value, &x, &y) ? 1.0 : 0.0;
}

// The condition runs before x is read, so x is set whenever it is used. Real columns start at 0,
// which leaves -1 free to mean no match.
double CDS_Grid::ValueX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    int32_t x, y;
    return FindValue(Rectangle(x1, y1, x2, y2), value, &x, &y) ? x : -1.0;
}

// Repeats the search `ValueX` makes, so on an unchanged grid the two results name the same cell.
double CDS_Grid::ValueY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    int32_t x, y;
    return FindValue(Rectangle(x1, y1, x2, y2), value, &x, &y) ? y : -1.0;
}

double CDS_Grid::ValueDiskExists(double xm, double ym, double r, const RValue* value) const {
    int32_t x, y;
    return FindValue(Disk(xm, ym, r), value, &x, &y) ? 1.0 : 0.0;
}

double CDS_Grid::ValueDiskX(double xm, double ym, double r, const RValue* value) const {
    int32_t x, y;
    return FindValue(Disk(xm, ym, r), value, &x, &y) ? x : -1.0;
}

double CDS_Grid::ValueDiskY(double xm, double ym, double r, const RValue* value) const {
    int32_t x, y;
    return FindValue(Disk(xm, ym, r), value, &x, &y) ? y : -1.0;
}
