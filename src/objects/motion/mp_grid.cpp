/*
 * Marks obstacles in grids of cells and finds routes around them. The MPGrid_ functions turn a
 * slot number into a CGrid through one static table and pass the work on. For a route, FindPath
 * checks both points, Search spreads step counts outward from the start, Trace follows those
 * counts back from the goal, and FindPath then wipes them. Counts and blocked marks share one
 * array, so the wipe has to run before the grid is searched, read or drawn again. The queue
 * belongs to the table, not to a grid, so only one search may run at a time.
 */
#include "objects/motion/mp_grid.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "data/ds/containers/ds_grid.h"
#include "data/ds/ds_pools.h"
#include "objects/collision/bounding_box.h"
#include "objects/instances/instance.h"
#include "objects/motion/path.h"
#include "objects/motion/path_table.h"
#include "objects/objects_hooks.h"
#include "script/errors/runtime_error.h"

namespace {

// Owns its grids through raw pointers. MPGrid_Destroy and MPGrid_FreeAll do the deleting, and each
// also clears the entry, so that no slot keeps pointing at a deleted grid.
struct GridTable {
    std::vector<CGrid*> grids; // a null entry is a free slot
    // The search's queue, kept between searches. Each cell is pushed at most once a search, so a
    // plain array read from the front holds every search without wrapping.
    std::vector<int32_t> queue;
};

GridTable& Table() {
    static GridTable table;
    return table;
}

// Must stay negative: a free cell is 0 and step counts start at 1, so the mark cannot be mistaken
// for either, and the wipe after a search, which resets only values above 0, leaves it standing.
constexpr int32_t kBlocked = -1;

} // namespace

// The product is taken in 32 bits, so it must be known to fit beforehand, which MPGrid_Create
// checks. m_cells is sized from m_cellCount, so the class has to keep declaring m_cellCount first.
CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
    : m_left(left),
      m_top(top),
      m_cellWidth(cellWidth),
      m_cellHeight(cellHeight),
      m_hcells(hcells),
      m_vcells(vcells),
      m_cellCount(hcells * vcells),
      m_cells(static_cast<size_t>(m_cellCount), 0) {}

// Clamping means the range is never empty, unlike in AddInstance. With left 0 and 10 columns of
// 32, x from 1000 to 1100 gives columns 31 and 34, both clamped to 9, so the last column is set
// although the rectangle lies beyond it.
void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
    // Integer division rounds toward zero, so a point up to a cell left of or above the grid still
    // counts as its first column or row before the clamp.
    auto cellOf = [](int64_t a, int32_t origin, int32_t size, int32_t count) {
        return static_cast<int32_t>(std::clamp<int64_t>((a - origin) / size, 0, count - 1));
    };
    const int32_t h0 = cellOf(std::min(x1, x2), m_left, m_cellWidth, m_hcells);
    const int32_t h1 = cellOf(std::max(x1, x2), m_left, m_cellWidth, m_hcells);
    const int32_t v0 = cellOf(std::min(y1, y2), m_top, m_cellHeight, m_vcells);
    const int32_t v1 = cellOf(std::max(y1, y2), m_top, m_cellHeight, m_vcells);
    for (int32_t h = h0; h <= h1; ++h)
        for (int32_t v = v0; v <= v1; ++v) Cell(h, v) = value;
}

void CGrid::ClearAll() { std::fill(m_cells.begin(), m_cells.end(), 0); }

namespace {

// The cells from the one holding `low` to the one holding `high`, each pulled in by `e` so that a
// box only touching a cell's edge does not take it; divisions truncate toward zero. Empty when
// the range misses the grid or the box is not a number (an instance placed at NaN).
bool CellRange(float low, float high, double e, int32_t origin, int32_t size, int32_t count, int32_t* first,
               int32_t* last) {
    const double a = std::trunc((static_cast<double>(low) + e - origin) / size);
    const double b = std::trunc((static_cast<double>(high) - e - origin) / size);
    // Clamping lets NaN through, and converting NaN to an integer is undefined, so it has to be
    // caught before the casts.
    if (std::isnan(a) || std::isnan(b)) return false;
    *first = static_cast<int32_t>(std::clamp(a, 0.0, static_cast<double>(count)));
    *last = static_cast<int32_t>(std::clamp(b, -1.0, static_cast<double>(count - 1)));
    // The two clamps reach one step past opposite ends, so a miss comes out reversed: with 10
    // cells, a box far to the right gives 10 and 9, one far to the left 0 and -1.
    return *first <= *last;
}

// A sprite that compares rotated rectangles has boxes much larger than its shape once turned, so
// its cells are tested one by one even without precise checking.
bool ComparesRotatedRectangles(const CInstance* instance) {
    // A mask takes precedence, so the flag of the instance's own sprite is not looked at. An
    // instance with no valid sprite counts as not rotated.
    if (instance->i_maskindex >= 0) return false;
    const CSprite* sprite = Sprite_Data(instance->i_spriteindex);
    return sprite != nullptr && sprite->m_rotatedRectangle;
}

} // namespace

void CGrid::AddInstance(CInstance* instance, bool precise) {
    // Has to come before i_bbox is read, since the whole cell range is derived from that box.
    Compute_BoundingBox(instance, true);
    // With cells of 32 from 0, a box from 32 to 64 takes only column 1 under the small inset,
    // because 63.9999 / 32 truncates to 1. In legacy mode the inset is 0 and 64 / 32 takes column
    // 2 as well.
    const double e = Collision_LegacyMode() ? 0.0 : 0.0001;
    const float* box = instance->i_bbox;
    int32_t h0, h1, v0, v1;
    if (!CellRange(box[0], box[2], e, m_left, m_cellWidth, m_hcells, &h0, &h1) ||
        !CellRange(box[1], box[3], e, m_top, m_cellHeight, m_vcells, &v0, &v1))
        return;
    const bool test = precise || ComparesRotatedRectangles(instance);
    for (int32_t h = h0; h <= h1; ++h) {
        // Worked out in 64 bits because only the cell count is limited at creation; column times
        // width can still pass the 32-bit range.
        const int64_t x1 = m_left + static_cast<int64_t>(h) * m_cellWidth;
        for (int32_t v = v0; v <= v1; ++v) {
            int32_t& cell = Cell(h, v);
            if (!test) {
                cell = kBlocked;
                continue;
            }
            // Adding an instance only ever blocks cells, so a blocked one needs no shape test.
            if (cell == kBlocked) continue;
            const int64_t y1 = m_top + static_cast<int64_t>(v) * m_cellHeight;
            // The last unit is left out so that neighbouring cells do not overlap: a cell of 32 at
            // 0 is tested as 0 to 31, the next as 32 to 63.
            if (instance->CollidesWithRectangle(static_cast<float>(x1), static_cast<float>(y1),
                                                static_cast<float>(x1 + m_cellWidth - 1),
                                                static_cast<float>(y1 + m_cellHeight - 1), true))
                cell = kBlocked;
        }
    }
}

// Breadth-first flood that writes into the cells themselves. Both indices must be free cells and
// no counts may be left over from an earlier search, since any value but 0 reads as taken. The
// counts stay behind on success and on failure, for Trace to use and FindPath to wipe.
bool CGrid::Search(int32_t startIndex, int32_t goalIndex, bool allowDiagonal) {
    std::vector<int32_t>& queue = Table().queue;
    queue.clear();
    queue.reserve(static_cast<size_t>(m_cellCount));
    int32_t* cells = m_cells.data();
    // The start gets 1 rather than 0, as 0 would leave it looking unvisited and let it be entered
    // again.
    cells[startIndex] = 1;
    queue.push_back(startIndex);
    const int32_t vcells = m_vcells;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t c = queue[head];
        if (c == goalIndex) return true;
        // Undoes v + h * vcells: with 5 cells to a column, index 7 is column 1, row 2.
        const int32_t h = c / vcells;
        const int32_t v = c % vcells;
        const int32_t next = cells[c] + 1;
        // The four sides are read before any of them is written: a side pushed by this expansion
        // still counts as free for the diagonals below.
        const bool leftFree = h > 0 && cells[c - vcells] == 0;
        const bool rightFree = h + 1 < m_hcells && cells[c + vcells] == 0;
        // Without the row tests, c - 1 in the top row would be the bottom cell of the previous
        // column, and c + 1 in the bottom row the top of the next.
        const bool upFree = v > 0 && cells[c - 1] == 0;
        const bool downFree = v + 1 < vcells && cells[c + 1] == 0;
        // The count is written when a cell is queued, not when it is taken out, which keeps a
        // second neighbour from queueing it again.
        auto enter = [&](int32_t index) {
            cells[index] = next;
            queue.push_back(index);
        };
        if (leftFree) enter(c - vcells);
        if (rightFree) enter(c + vcells);
        if (upFree) enter(c - 1);
        if (downFree) enter(c + 1);
        if (!allowDiagonal) continue;
        // Both sides must have been unvisited as well as unblocked. Their flags also prove the
        // diagonal cell lies inside the grid, so no bounds test is needed. A diagonal counts as
        // one step, like a side.
        if (leftFree && downFree && cells[c - vcells + 1] == 0) enter(c - vcells + 1);
        if (leftFree && upFree && cells[c - vcells - 1] == 0) enter(c - vcells - 1);
        if (rightFree && downFree && cells[c + vcells + 1] == 0) enter(c + vcells + 1);
        if (rightFree && upFree && cells[c + vcells - 1] == 0) enter(c + vcells - 1);
    }
    return false;
}

// Walks from the goal cell to the start, adding the centre of each cell in between. The exact goal
// and start points are added by FindPath, so neither end cell contributes a centre.
void CGrid::Trace(std::vector<GridPathPoint>* points, int32_t h, int32_t v, int32_t startIndex,
                  bool allowDiagonal) const {
    struct Step {
        int32_t dh, dv;
    };
    static constexpr Step kSides[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    static constexpr Step kDiagonals[] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    int32_t index = v + h * m_vcells;
    while (index != startIndex) {
        // Only the start holds 1, so anywhere else this is at least 1 and cannot match a free or
        // blocked cell.
        const int32_t wanted = Cell(h, v) - 1;
        bool stepped = false;
        // Sides are tried before diagonals, so where both hold the wanted count the route goes
        // straight.
        for (const Step& s : kSides) {
            if (Contains(h + s.dh, v + s.dv) && Cell(h + s.dh, v + s.dv) == wanted) {
                h += s.dh;
                v += s.dv;
                stepped = true;
                break;
            }
        }
        // A diagonal step back is taken only past two open cells, as the search took it: a cell
        // of the right distance reached another way must not lead the path across a blocked
        // corner.
        for (int32_t i = 0; !stepped && allowDiagonal && i < 4; ++i) {
            const Step& s = kDiagonals[i];
            if (Contains(h + s.dh, v + s.dv) && Cell(h + s.dh, v + s.dv) == wanted && Cell(h + s.dh, v) != kBlocked &&
                Cell(h, v + s.dv) != kBlocked) {
                h += s.dh;
                v += s.dv;
                stepped = true;
            }
        }
        if (!stepped) return; // cannot happen after a successful search
        index = v + h * m_vcells;
        if (index != startIndex)
            points->push_back({static_cast<double>(h * m_cellWidth + m_left + m_cellWidth / 2),
                               static_cast<double>(v * m_cellHeight + m_top + m_cellHeight / 2)});
    }
}

bool CGrid::FindPath(std::vector<GridPathPoint>* points, int32_t xs, int32_t ys, int32_t xg, int32_t yg,
                     bool allowDiagonal) {
    auto inside = [this](int32_t x, int32_t y) {
        // The right and bottom edges are exclusive: 10 columns of 32 from 0 accept x from 0 to
        // 319. The edge is computed in 64 bits because it may lie past the 32-bit range.
        return x >= m_left && static_cast<int64_t>(x) < m_left + static_cast<int64_t>(m_hcells) * m_cellWidth &&
               y >= m_top && static_cast<int64_t>(y) < m_top + static_cast<int64_t>(m_vcells) * m_cellHeight;
    };
    if (!inside(xs, ys) || !inside(xg, yg)) return false;
    const int32_t hs = static_cast<int32_t>((static_cast<int64_t>(xs) - m_left) / m_cellWidth);
    const int32_t vs = static_cast<int32_t>((static_cast<int64_t>(ys) - m_top) / m_cellHeight);
    const int32_t hg = static_cast<int32_t>((static_cast<int64_t>(xg) - m_left) / m_cellWidth);
    const int32_t vg = static_cast<int32_t>((static_cast<int64_t>(yg) - m_top) / m_cellHeight);
    if (Cell(hs, vs) == kBlocked || Cell(hg, vg) == kBlocked) return false;
    const int32_t startIndex = vs + hs * m_vcells;
    // Start and goal may share a cell. The search then succeeds at once, Trace adds nothing, and
    // the route is just the two given points.
    const bool found = Search(startIndex, vg + hg * m_vcells, allowDiagonal);
    if (found) {
        // Traced from the goal back to the start, then turned around.
        points->clear();
        points->push_back({static_cast<double>(xg), static_cast<double>(yg)});
        Trace(points, hg, vg, startIndex, allowDiagonal);
        points->push_back({static_cast<double>(xs), static_cast<double>(ys)});
        std::reverse(points->begin(), points->end());
    }
    // Runs after a failed search too, since leftover counts would look like obstacles to the next
    // one.
    for (int32_t& cell : m_cells)
        if (cell > 0) cell = 0;
    return found;
}

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight) {
    if (hcells < 1 || vcells < 1 || cellWidth < 1 || cellHeight < 1 ||
        static_cast<int64_t>(hcells) * vcells > INT32_MAX) {
        ReportRuntimeError("mp_grid_create: a grid needs 1 or more cells of 1 or more units a side, at most %d cells "
                           "(asked for %d x %d cells of %d x %d)",
                           INT32_MAX, hcells, vcells, cellWidth, cellHeight);
        return -1;
    }
    std::vector<CGrid*>& grids = Table().grids;
    auto* grid = new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
    // The lowest free slot is used first, so the id of a destroyed grid can later name a new one.
    auto free = std::find(grids.begin(), grids.end(), nullptr);
    if (free != grids.end()) {
        *free = grid;
        return static_cast<int32_t>(free - grids.begin());
    }
    grids.push_back(grid);
    return static_cast<int32_t>(grids.size()) - 1;
}

CGrid* MPGrid_Get(int32_t id) {
    const std::vector<CGrid*>& grids = Table().grids;
    return id >= 0 && static_cast<size_t>(id) < grids.size() ? grids[static_cast<size_t>(id)] : nullptr;
}

void MPGrid_Destroy(int32_t id) {
    if (CGrid* grid = MPGrid_Get(id)) {
        delete grid;
        Table().grids[static_cast<size_t>(id)] = nullptr;
    }
}

void MPGrid_AddCell(int32_t id, int32_t h, int32_t v) {
    CGrid* grid = MPGrid_Get(id);
    // Cell does no checking of its own, and a row past the end would land in the next column, so
    // Contains has to pass first.
    if (grid != nullptr && grid->Contains(h, v)) grid->Cell(h, v) = kBlocked;
}

void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v) {
    CGrid* grid = MPGrid_Get(id);
    if (grid != nullptr && grid->Contains(h, v)) grid->Cell(h, v) = 0;
}

int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v) {
    const CGrid* grid = MPGrid_Get(id);
    // A blocked cell also reads as -1, so the result alone does not tell it from a bad id or
    // position.
    return grid != nullptr && grid->Contains(h, v) ? grid->Cell(h, v) : -1;
}

void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* grid = MPGrid_Get(id)) grid->SetRectangle(x1, y1, x2, y2, kBlocked);
}

void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* grid = MPGrid_Get(id)) grid->SetRectangle(x1, y1, x2, y2, 0);
}

void MPGrid_ClearAll(int32_t id) {
    if (CGrid* grid = MPGrid_Get(id)) grid->ClearAll();
}

void MPGrid_Draw(int32_t id) {
    const CGrid* grid = MPGrid_Get(id);
    const auto fill = ObjectsHooks_Get().fillRectangle;
    if (grid == nullptr || fill == nullptr) return;
    // This kBlocked is a colour and hides the cell mark of the same name, which is why the test
    // below compares with a literal -1.
    constexpr uint32_t kBlocked = 0x0000FF, kFree = 0x008000;
    for (int32_t h = 0; h < grid->m_hcells; ++h) {
        for (int32_t v = 0; v < grid->m_vcells; ++v) {
            const float left = static_cast<float>(grid->m_left + static_cast<int64_t>(h) * grid->m_cellWidth);
            const float top = static_cast<float>(grid->m_top + static_cast<int64_t>(v) * grid->m_cellHeight);
            fill(left, top, left + static_cast<float>(grid->m_cellWidth), top + static_cast<float>(grid->m_cellHeight),
                 grid->Cell(h, v) == -1 ? kBlocked : kFree);
        }
    }
}

void MPGrid_AddInstance(int32_t id, CInstance* instance, bool precise) {
    if (CGrid* grid = MPGrid_Get(id)) grid->AddInstance(instance, precise);
}

bool MPGrid_Path(int32_t id, int32_t pathIndex, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal) {
    CGrid* grid = MPGrid_Get(id);
    CPath* path = Path_Find(pathIndex);
    if (grid == nullptr || path == nullptr) return false;
    std::vector<GridPathPoint> route;
    if (!grid->FindPath(&route, xs, ys, xg, yg, allowDiagonal)) return false;
    std::vector<PathPoint> points;
    points.reserve(route.size());
    for (const GridPathPoint& p : route) points.push_back({static_cast<float>(p.x), static_cast<float>(p.y), 100.0f});
    // Kind 0 and closed 0, while the precision the path already had is carried over.
    path->Set(0, 0, path->GetPrecision(), std::move(points));
    return true;
}

void MPGrid_ToDsGrid(int32_t id, int32_t dsGridIndex) {
    const CGrid* grid = MPGrid_Get(id);
    int32_t count = 0;
    void** pool = DS_GetGridPool(&count);
    CDS_Grid* target = pool != nullptr && dsGridIndex >= 0 && dsGridIndex < count
                           ? static_cast<CDS_Grid*>(pool[dsGridIndex])
                           : nullptr;
    if (grid == nullptr || target == nullptr) {
        ReportRuntimeError("Invalid source or destination grid");
        return;
    }
    // Columns are matched to width and rows to height, so a grid of 4 by 3 cells does not fit a
    // target 3 wide and 4 high.
    if (target->m_width != grid->m_hcells || target->m_height != grid->m_vcells) {
        ReportRuntimeError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return;
    }
    RValue value;
    RValue_InitUndefined(&value);
    for (int32_t h = 0; h < grid->m_hcells; ++h)
        for (int32_t v = 0; v < grid->m_vcells; ++v) {
            RValue_SetReal(&value, grid->Cell(h, v));
            target->SetCell(dsGridIndex, DS_GRID_SET, h, v, &value);
        }
}

int32_t MPGrid_CountExisting() {
    const std::vector<CGrid*>& grids = Table().grids;
    // Freed slots stay in the table as nulls, so its size would count too many.
    return static_cast<int32_t>(std::count_if(grids.begin(), grids.end(), [](CGrid* g) { return g != nullptr; }));
}

void MPGrid_FreeAll() {
    GridTable& table = Table();
    for (CGrid* grid : table.grids) delete grid;
    table.grids.clear();
    table.grids.shrink_to_fit();
    // Swapping with an empty vector gives the memory back, which clear alone would not do. The
    // table stays usable, and ids start again from 0.
    std::vector<int32_t>().swap(table.queue);
}
