#pragma once

#include <cstdint>

#include "script/values/value.h"

class DS_GCProxy;

// How a grid operation writes a cell: set, add (numbers add, strings join, anything else is set)
// or multiply (numbers only). Any other number writes nothing.
enum DsGridOp : int32_t {
    DS_GRID_SET = 1,
    DS_GRID_ADD = 2,
    DS_GRID_MULTIPLY = 3,
};

// The part of a grid that a region operation visits, column by column (x outer, y inner). A
// rectangle takes its corners in any order and is clipped to the grid; a disk is the cells whose
// centre lies within the radius.
struct DsGridRegion {
    int32_t x0, x1, y0, y1; // inclusive, already clipped; empty when x0 > x1 or y0 > y1
    bool disk;
    double xm, ym, radius;
};

// The two-dimensional array of script values behind ds_grid. Cell (x, y) is element x + y * width.
// Sizes are as last set (zero or negative means no cells). A grid's cell count is computed in 64
// bits and refused above `kMaxCells`, so every cell index fits 32 bits and every cell array fits
// the sizes the engine allocates. Grids belong to the game thread.
class CDS_Grid {
public:
    static constexpr int64_t kMaxCells = INT32_MAX / static_cast<int64_t>(sizeof(RValue));

    // A grid whose cells are made by `SetSize`; a refused size leaves it 0 x 0.
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Whether a grid of that size can be made: a side of 0 or less (no cells) or at most
    // `kMaxCells` cells.
    static bool SizeAllowed(int64_t width, int64_t height);

    // Every cell released; a side of 0 or less frees the cells (the sizes are kept as given),
    // otherwise width x height cells reading 0. False, with nothing changed, for a refused size or
    // when the memory cannot be had.
    bool SetSize(int32_t width, int32_t height);
    // The cells that fit the new size keep their place; the rest are released; new cells read 0.
    bool Resize(int32_t width, int32_t height);
    // Releases every cell, frees them, sizes 0, detaches the proxy.
    void Free();
    void Copy(const CDS_Grid* source);
    // Every cell becomes a copy of the value.
    void Clear(const RValue* value);

    RValue* Cell(int32_t x, int32_t y) const { return &m_cells[x + static_cast<int64_t>(y) * m_width]; }
    bool Contains(int64_t x, int64_t y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }
    // A side of 0 or less means no cells, however long the other side is.
    bool HasCells() const { return m_width > 0 && m_height > 0; }

    // The cell operation (the caller has run the store rule for the value).
    static void ApplyOp(int32_t op, RValue* cell, const RValue* value);
    // Whether the cell lies inside the grid; when not, prints "Grid %d, index out of bounds writing
    // [%d,%d] - size is [%d,%d]\n" on the error console (reads print the same text). The grid
    // index serves the message only.
    bool CheckCell(int32_t gridIndex, int32_t x, int32_t y) const;
    // Writes a copy of the value into a cell inside the grid, with the store rule.
    void StoreCell(int32_t x, int32_t y, const RValue* value);
    // A write outside the grid prints the `CheckCell` line and changes nothing.
    void SetCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value);
    void SetRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    void SetDisk(int32_t op, double xm, double ym, double r, const RValue* value);
    // A rectangle of the source (this grid too) applied at (xpos, ypos); the visiting order makes
    // every cell read before it is overwritten.
    void SetGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t xpos, int32_t ypos);

    DsGridRegion Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    DsGridRegion Disk(double xm, double ym, double r) const;

    // Region queries over a rectangle (x1, y1, x2, y2) or a disk (xm, ym, r).
    // Max and min copy the winning cell into `result` and answer true (of equal cells the first
    // visited wins); an empty region leaves `result` alone and answers false. While run-time
    // checks are on, a region that mixes strings and numbers prints one warning.
    bool GetMax(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result) const;
    bool GetMin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result) const;
    bool GetDiskMax(double xm, double ym, double r, RValue* result) const;
    bool GetDiskMin(double xm, double ym, double r, RValue* result) const;
    // The mean of the real cells, 0 when there is none.
    double GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    double GetDiskMean(double xm, double ym, double r) const;
    // A rectangle's sum reads every cell as the running built-in (`CurrentBuiltinName`) reads a
    // numeric argument (non-numbers raise that reader's error); a disk's sum adds its real cells
    // only.
    double GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    double GetDiskSum(double xm, double ym, double r) const;
    // The first visited cell equal to the value: 1, its x, its y; else 0, -1, -1.
    double ValueExists(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    double ValueX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    double ValueY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    double ValueDiskExists(double xm, double ym, double r, const RValue* value) const;
    double ValueDiskX(double xm, double ym, double r, const RValue* value) const;
    double ValueDiskY(double xm, double ym, double r, const RValue* value) const;

    // 8 x width x height swaps of two randomly drawn cells.
    void Shuffle();
    // Rows reordered by their cells in column x, ascending (1) or descending (-1).
    void SortColumn(int32_t x, int32_t direction);

    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);
    // Takes over a cell block of width x height cells (the old content must have been freed).
    void Adopt(RValue* cells, int32_t width, int32_t height);

    RValue* m_cells;
    int32_t m_width;
    int32_t m_height;
    DS_GCProxy* m_proxy;

private:
    bool FindValue(const DsGridRegion& region, const RValue* value, int32_t* x, int32_t* y) const;
    bool Extreme(const DsGridRegion& region, RValue* result, int32_t sign, const char* builtinName) const;
    double Mean(const DsGridRegion& region) const;
    void ApplyToRegion(int32_t op, const DsGridRegion& region, const RValue* value);
};
