#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;

// Motion-planning grids: a room rectangle cut into cells that are free (0) or blocked (-1), and a
// breadth-first search between two points over the free cells. Cell (h, v) is element v + h * vcells
// (columns one after another). During a search visited cells hold their distance from the start
// plus 1; every search puts them back to 0, so between searches only -1 and 0 are seen.

struct GridPathPoint {
    double x;
    double y;
};

class CGrid {
public:
    CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid() = default;
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    bool Contains(int32_t h, int32_t v) const { return h >= 0 && h < m_hcells && v >= 0 && v < m_vcells; }
    int32_t& Cell(int32_t h, int32_t v) { return m_cells[static_cast<size_t>(v) + static_cast<size_t>(h) * m_vcells]; }
    int32_t Cell(int32_t h, int32_t v) const {
        return m_cells[static_cast<size_t>(v) + static_cast<size_t>(h) * m_vcells];
    }
    // Sets every cell of the rectangle's cell range (corners in any order, clamped to the grid).
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    void ClearAll();
    // Blocks the cells the instance's box covers. With `precise`, or for an instance without a
    // mask whose sprite compares rotated rectangles, only the cells its shape really meets.
    void AddInstance(CInstance* instance, bool precise);

    // The route from (xs, ys) to (xg, yg) through free cells, moving to the four neighbours and,
    // when allowed, diagonally past two free cells: the start point, the centres of the cells in
    // between, the goal point. False (and `points` untouched) when either point lies outside the
    // grid or in a blocked cell, or no route exists.
    bool FindPath(std::vector<GridPathPoint>* points, int32_t xs, int32_t ys, int32_t xg, int32_t yg,
                  bool allowDiagonal);

    int32_t m_left;
    int32_t m_top;
    int32_t m_cellWidth;
    int32_t m_cellHeight;
    int32_t m_hcells;
    int32_t m_vcells;
    int32_t m_cellCount;
    std::vector<int32_t> m_cells;

private:
    bool Search(int32_t startIndex, int32_t goalIndex, bool allowDiagonal);
    void Trace(std::vector<GridPathPoint>* points, int32_t h, int32_t v, int32_t startIndex, bool allowDiagonal) const;
};

// The grid table. Ids are slot numbers; an id out of range or naming a free slot does nothing in
// every function that takes one (reads give their failure value).
//
// The grid's id; -1 (after a runtime error) for a cell count or cell size below 1 or a grid whose
// cell count does not fit 32 bits.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight);
void MPGrid_Destroy(int32_t id);
// Null for an id that names no grid.
CGrid* MPGrid_Get(int32_t id);
void MPGrid_AddCell(int32_t id, int32_t h, int32_t v);
void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v);
// -1 for an invalid grid or cell.
int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v);
void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_ClearAll(int32_t id);
void MPGrid_AddInstance(int32_t id, CInstance* instance, bool precise);
// Every cell as a filled rectangle over its area, red when blocked and green when free; nothing
// until the draw floor has installed its shapes.
void MPGrid_Draw(int32_t id);
// The grid's route written into the path (emptied, made straight and open, every point at speed
// 100); false, with the path untouched, for an invalid grid or path or when no route exists.
bool MPGrid_Path(int32_t id, int32_t pathIndex, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal);
// Copies the cells, as reals, into the data-structure grid of that index (which must have the
// grid's size; errors otherwise).
void MPGrid_ToDsGrid(int32_t id, int32_t dsGridIndex);
int32_t MPGrid_CountExisting();
// Every grid and the table go (the package going, shut-down).
void MPGrid_FreeAll();
