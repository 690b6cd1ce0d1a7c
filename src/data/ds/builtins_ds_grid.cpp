// The ds_grid built-ins. Grids belong to the game thread and take no lock. Every grid built-in
// reads all its arguments before it checks the grid index (both indexes for the copy and the
// grid-region forms). ds_grid_get and ds_grid_set have a second, fast form for games that turn the
// run-time checks off.
#include "data/ds/containers/ds_grid.h"
#include "data/ds/ds_builtin_support.h"
#include "data/ds/ds_builtin_tables.h"
#include "data/ds/ds_pools.h"
#include "script/builtins/argument_readers.h"

namespace {

// Turns script calls on grids into CDS_Grid method calls. Scripts hold a number, which
// DsBuiltin_Grid resolves to the grid, or to null after reporting the index error; on null the
// built-in touches no grid. Most forms are thin: shared helpers unpack a cell, a rectangle or a
// disk from the arguments, and an operation code or a pointer to a member function picks the work
// to do. kGridBuiltins binds the functions to their script names, and DS_SelectGridAccessors can
// later swap the functions behind ds_grid_get and ds_grid_set.
BUILTIN(F_DsGridCreate, 2) {
    int32_t width = ArgGetInt32(args, 0);
    int32_t height = ArgGetInt32(args, 1);
    RValue_SetReal(result, DS_CreateGrid(width, height));
}

BUILTIN(F_DsGridDestroy, 1) {
    // The deleter receives a void pointer, so it must cast back to CDS_Grid first: deleting
    // through void* would not run the grid's destructor.
    DsBuiltin_Destroy(args, DS_KIND_GRID, [](void* structure) { delete static_cast<CDS_Grid*>(structure); });
}

BUILTIN(F_DsGridCopy, 2) {
    int32_t destinationIndex = ArgGetInt32(args, 0);
    int32_t sourceIndex = ArgGetInt32(args, 1);
    CDS_Grid* destination = DsBuiltin_Grid(destinationIndex);
    // The destination is resolved first. When both indexes are dead, only the destination's error
    // is reported, because the source is never looked up.
    if (destination == nullptr) return;
    if (CDS_Grid* source = DsBuiltin_Grid(sourceIndex)) destination->Copy(source);
}

BUILTIN(F_DsGridResize, 3) {
    int32_t index = ArgGetInt32(args, 0);
    int32_t width = ArgGetInt32(args, 1);
    int32_t height = ArgGetInt32(args, 2);
    if (CDS_Grid* grid = DsBuiltin_Grid(index)) grid->Resize(width, height);
}

BUILTIN(F_DsGridWidth, 1) {
    // The 0 goes in before the lookup, so a call on a dead index still gives a number.
    RValue_SetReal(result, 0);
    if (CDS_Grid* grid = DsBuiltin_Grid(ArgGetInt32(args, 0))) RValue_SetReal(result, grid->m_width);
}

BUILTIN(F_DsGridHeight, 1) {
    RValue_SetReal(result, 0);
    if (CDS_Grid* grid = DsBuiltin_Grid(ArgGetInt32(args, 0))) RValue_SetReal(result, grid->m_height);
}

BUILTIN(F_DsGridClear, 2) {
    if (CDS_Grid* grid = DsBuiltin_Grid(ArgGetInt32(args, 0))) grid->Clear(&args[1]);
}

// One cell addressed by (grid, x, y) in arguments 0 to 2.
struct CellAccess {
    // The index is kept next to the pointer because CheckCell and SetCell take it along with the
    // coordinates.
    int32_t index, x, y;
    CDS_Grid* grid;
};

// Fills in the three numbers only. The grid pointer stays uninitialised until CheckedCell or
// FastCell sets it, so a caller that uses ReadCell alone, as CellOp does, must look the grid up
// itself.
void ReadCell(RValue* args, CellAccess* cell) {
    cell->index = ArgGetInt32(args, 0);
    cell->x = ArgGetInt32(args, 1);
    cell->y = ArgGetInt32(args, 2);
}

// The checked access of get, set, set_pre and set_post: false after the index error or the
// out-of-bounds line.
bool CheckedCell(RValue* args, CellAccess* cell) {
    ReadCell(args, cell);
    cell->grid = DsBuiltin_Grid(cell->index);
    // The null test has to stay on the left: CheckCell is a member call and may run only on a grid
    // that was found. A true answer means that the caller may use cell->grid with x and y
    // directly.
    return cell->grid != nullptr && cell->grid->CheckCell(cell->index, cell->x, cell->y);
}

// The fast access reports nothing; a missing grid or a cell outside it is still passed over, so
// that no access leaves the grid's cells.
bool FastCell(RValue* args, CellAccess* cell) {
    ReadCell(args, cell);
    // Asks the pool directly instead of going through DsBuiltin_Grid, which would report the index
    // error. The pool hands out untyped pointers, so the cast relies on the kind being
    // DS_KIND_GRID.
    cell->grid = static_cast<CDS_Grid*>(DsPool_Live(DsPool_Get(DS_KIND_GRID), cell->index));
    return cell->grid != nullptr && cell->grid->Contains(cell->x, cell->y);
}

BUILTIN(F_DsGridSet, 4) {
    CellAccess cell;
    if (CheckedCell(args, &cell)) cell.grid->StoreCell(cell.x, cell.y, &args[3]);
}

BUILTIN(F_DsGridSetFast, 4) {
    CellAccess cell;
    if (FastCell(args, &cell)) cell.grid->StoreCell(cell.x, cell.y, &args[3]);
}

BUILTIN(F_DsGridSetPre, 4) {
    CellAccess cell;
    if (!CheckedCell(args, &cell)) return;
    cell.grid->StoreCell(cell.x, cell.y, &args[3]);
    // Gives back the new value. With 3 in the cell and 7 passed in, the result here is 7, while
    // ds_grid_set_post gives 3; both leave 7 in the cell.
    DsResult_Copy(result, &args[3]);
}

BUILTIN(F_DsGridSetPost, 4) {
    CellAccess cell;
    if (!CheckedCell(args, &cell)) return;
    // The old content must be copied out before StoreCell overwrites the cell; in the other order
    // the result would be the new value.
    DsResult_Copy(result, cell.grid->Cell(cell.x, cell.y));
    cell.grid->StoreCell(cell.x, cell.y, &args[3]);
}

BUILTIN(F_DsGridGet, 3) {
    CellAccess cell;
    if (CheckedCell(args, &cell)) DsResult_Copy(result, cell.grid->Cell(cell.x, cell.y));
}

BUILTIN(F_DsGridGetFast, 3) {
    CellAccess cell;
    if (FastCell(args, &cell)) RValue_Assign(result, cell.grid->Cell(cell.x, cell.y));
}

// Common body of the add and multiply forms. Unlike the set forms it makes no cell test of its
// own: SetCell receives the index and the raw x and y together with the operation code.
void CellOp(RValue* args, int32_t op) {
    CellAccess cell;
    ReadCell(args, &cell);
    if (CDS_Grid* grid = DsBuiltin_Grid(cell.index)) grid->SetCell(cell.index, op, cell.x, cell.y, &args[3]);
}

BUILTIN(F_DsGridAdd, 4) { CellOp(args, DS_GRID_ADD); }
BUILTIN(F_DsGridMultiply, 4) { CellOp(args, DS_GRID_MULTIPLY); }

// A rectangle (x1, y1, x2, y2) in arguments 1 to 4.
struct Rectangle {
    // Holds the corners in the order the script gave them; nothing here sorts them, so x1 may be
    // greater than x2 when a grid method receives them.
    int32_t x1, y1, x2, y2;
};

// A disk (xm, ym, r) in arguments 1 to 3.
struct Disk {
    // Kept as doubles, so fractions reach the disk methods: a radius of 1.5 stays 1.5, whereas
    // rectangle corners are read as whole numbers.
    double xm, ym, r;
};

// The grid of argument 0 with its region, every argument read before the index test; null after
// the index error.
CDS_Grid* GridAndRectangle(RValue* args, Rectangle* r) {
    // The braced list below is evaluated left to right by the language, so arguments 0 to 4 are
    // converted in script order. Passing the same reads as parameters of one function call would
    // leave their order unspecified.
    int32_t index = ArgGetInt32(args, 0);
    *r = {ArgGetInt32(args, 1), ArgGetInt32(args, 2), ArgGetInt32(args, 3), ArgGetInt32(args, 4)};
    return DsBuiltin_Grid(index);
}

// Disk counterpart of GridAndRectangle. The disk is filled in even when the returned grid is null,
// so callers test only the pointer.
CDS_Grid* GridAndDisk(RValue* args, Disk* d) {
    int32_t index = ArgGetInt32(args, 0);
    *d = {ArgGetReal(args, 1), ArgGetReal(args, 2), ArgGetReal(args, 3)};
    return DsBuiltin_Grid(index);
}

void RegionOp(RValue* args, int32_t op) {
    Rectangle r;
    // The value comes right after the index and the four corners, hence argument 5; the built-ins
    // that end up here therefore declare six arguments.
    if (CDS_Grid* grid = GridAndRectangle(args, &r)) grid->SetRegion(op, r.x1, r.y1, r.x2, r.y2, &args[5]);
}

BUILTIN(F_DsGridSetRegion, 6) { RegionOp(args, DS_GRID_SET); }
BUILTIN(F_DsGridAddRegion, 6) { RegionOp(args, DS_GRID_ADD); }
BUILTIN(F_DsGridMultiplyRegion, 6) { RegionOp(args, DS_GRID_MULTIPLY); }

void DiskOp(RValue* args, int32_t op) {
    Disk d;
    // A disk takes three numbers instead of four, so the value moves up to argument 4.
    if (CDS_Grid* grid = GridAndDisk(args, &d)) grid->SetDisk(op, d.xm, d.ym, d.r, &args[4]);
}

BUILTIN(F_DsGridSetDisk, 5) { DiskOp(args, DS_GRID_SET); }
BUILTIN(F_DsGridAddDisk, 5) { DiskOp(args, DS_GRID_ADD); }
BUILTIN(F_DsGridMultiplyDisk, 5) { DiskOp(args, DS_GRID_MULTIPLY); }

// Serves the three grid-to-grid forms. There is no value argument: the second index names a source
// grid, and SetGridRegion gets that grid with the rectangle and the position.
void GridRegionOp(RValue* args, int32_t op) {
    int32_t index = ArgGetInt32(args, 0);
    int32_t sourceIndex = ArgGetInt32(args, 1);
    int32_t x1 = ArgGetInt32(args, 2);
    int32_t y1 = ArgGetInt32(args, 3);
    int32_t x2 = ArgGetInt32(args, 4);
    int32_t y2 = ArgGetInt32(args, 5);
    int32_t xpos = ArgGetInt32(args, 6);
    int32_t ypos = ArgGetInt32(args, 7);
    CDS_Grid* grid = DsBuiltin_Grid(index);
    // Returning here keeps a dead first index from causing a second report for the source index.
    if (grid == nullptr) return;
    if (CDS_Grid* source = DsBuiltin_Grid(sourceIndex)) grid->SetGridRegion(op, source, x1, y1, x2, y2, xpos, ypos);
}

BUILTIN(F_DsGridSetGridRegion, 8) { GridRegionOp(args, DS_GRID_SET); }
BUILTIN(F_DsGridAddGridRegion, 8) { GridRegionOp(args, DS_GRID_ADD); }
BUILTIN(F_DsGridMultiplyGridRegion, 8) { GridRegionOp(args, DS_GRID_MULTIPLY); }

// The reductions: sum and mean give a real; max and min copy the winning cell into the result
// and leave it undefined for an empty region.
using RectangleReal = double (CDS_Grid::*)(int32_t, int32_t, int32_t, int32_t) const;
using RectangleCell = bool (CDS_Grid::*)(int32_t, int32_t, int32_t, int32_t, RValue*) const;
using DiskReal = double (CDS_Grid::*)(double, double, double) const;
using DiskCell = bool (CDS_Grid::*)(double, double, double, RValue*) const;

// The member pointer lets sum and mean share the argument handling. After an index error the
// result is not written at all.
void ReduceRectangle(RValue* result, RValue* args, RectangleReal reduce) {
    Rectangle r;
    if (CDS_Grid* grid = GridAndRectangle(args, &r)) RValue_SetReal(result, (grid->*reduce)(r.x1, r.y1, r.x2, r.y2));
}

void PickInRectangle(RValue* result, RValue* args, RectangleCell pick) {
    Rectangle r;
    // The bool answer of the pick is dropped on purpose: for an empty region the method leaves the
    // result alone, and that is already the outcome wanted.
    if (CDS_Grid* grid = GridAndRectangle(args, &r)) (grid->*pick)(r.x1, r.y1, r.x2, r.y2, result);
}

void ReduceDisk(RValue* result, RValue* args, DiskReal reduce) {
    Disk d;
    if (CDS_Grid* grid = GridAndDisk(args, &d)) RValue_SetReal(result, (grid->*reduce)(d.xm, d.ym, d.r));
}

// Same contract as PickInRectangle, with the winning cell written straight into the result by the
// grid method.
void PickInDisk(RValue* result, RValue* args, DiskCell pick) {
    Disk d;
    if (CDS_Grid* grid = GridAndDisk(args, &d)) (grid->*pick)(d.xm, d.ym, d.r, result);
}

BUILTIN(F_DsGridGetSum, 5) { ReduceRectangle(result, args, &CDS_Grid::GetSum); }
BUILTIN(F_DsGridGetMax, 5) { PickInRectangle(result, args, &CDS_Grid::GetMax); }
BUILTIN(F_DsGridGetMin, 5) { PickInRectangle(result, args, &CDS_Grid::GetMin); }
BUILTIN(F_DsGridGetMean, 5) { ReduceRectangle(result, args, &CDS_Grid::GetMean); }
BUILTIN(F_DsGridGetDiskSum, 4) { ReduceDisk(result, args, &CDS_Grid::GetDiskSum); }
BUILTIN(F_DsGridGetDiskMax, 4) { PickInDisk(result, args, &CDS_Grid::GetDiskMax); }
BUILTIN(F_DsGridGetDiskMin, 4) { PickInDisk(result, args, &CDS_Grid::GetDiskMin); }
BUILTIN(F_DsGridGetDiskMean, 4) { ReduceDisk(result, args, &CDS_Grid::GetDiskMean); }

using RectangleSearch = double (CDS_Grid::*)(int32_t, int32_t, int32_t, int32_t, const RValue*) const;
using DiskSearch = double (CDS_Grid::*)(double, double, double, const RValue*) const;

// Serves the exists, x and y searches alike, since all three methods return a double; even the
// exists form therefore gives the script a real and not a bool. The value sought is argument 5,
// after the corners.
void SearchRectangle(RValue* result, RValue* args, RectangleSearch search) {
    Rectangle r;
    if (CDS_Grid* grid = GridAndRectangle(args, &r))
        RValue_SetReal(result, (grid->*search)(r.x1, r.y1, r.x2, r.y2, &args[5]));
}

// The value sought is argument 4 here, after the index, centre and radius.
void SearchDisk(RValue* result, RValue* args, DiskSearch search) {
    Disk d;
    if (CDS_Grid* grid = GridAndDisk(args, &d)) RValue_SetReal(result, (grid->*search)(d.xm, d.ym, d.r, &args[4]));
}

BUILTIN(F_DsGridValueExists, 6) { SearchRectangle(result, args, &CDS_Grid::ValueExists); }
BUILTIN(F_DsGridValueX, 6) { SearchRectangle(result, args, &CDS_Grid::ValueX); }
BUILTIN(F_DsGridValueY, 6) { SearchRectangle(result, args, &CDS_Grid::ValueY); }
BUILTIN(F_DsGridValueDiskExists, 5) { SearchDisk(result, args, &CDS_Grid::ValueDiskExists); }
BUILTIN(F_DsGridValueDiskX, 5) { SearchDisk(result, args, &CDS_Grid::ValueDiskX); }
BUILTIN(F_DsGridValueDiskY, 5) { SearchDisk(result, args, &CDS_Grid::ValueDiskY); }

BUILTIN(F_DsGridShuffle, 1) {
    if (CDS_Grid* grid = DsBuiltin_Grid(ArgGetInt32(args, 0))) grid->Shuffle();
}

BUILTIN(F_DsGridWrite, 1) {
    if (CDS_Grid* grid = DsBuiltin_Grid(ArgGetInt32(args, 0))) DsResult_Text(result, grid->WriteText());
}

BUILTIN(F_DsGridRead, 2) {
    int32_t index = ArgGetInt32(args, 0);
    const char* text = ArgGetString(args, 1);
    // The count is tested first, so argument 2 is not touched when the call passed only two. The
    // flag is on for values above 0; 0 and negative numbers leave it off.
    bool legacy = argc == 3 && ArgGetInt32(args, 2) > 0;
    if (CDS_Grid* grid = DsBuiltin_Grid(index)) grid->ReadText(text, legacy);
}

BUILTIN(F_DsGridSort, 3) {
    int32_t index = ArgGetInt32(args, 0);
    int32_t column = ArgGetInt32(args, 1);
    bool ascending = ArgGetBool(args, 2);
    // SortColumn takes the direction as a sign: true becomes 1 and false becomes -1.
    if (CDS_Grid* grid = DsBuiltin_Grid(index)) grid->SortColumn(column, ascending ? 1 : -1);
}

// Each row holds the script name, the function and its argument count. The count has to cover the
// highest argument the function reads: the rectangle forms that use args[5] declare 6. The two
// fast functions have no row, since they are reached only through DS_SelectGridAccessors.
constexpr BuiltinRow kGridBuiltins[] = {
    {"ds_grid_create", F_DsGridCreate, 2},
    {"ds_grid_destroy", F_DsGridDestroy, 1},
    {"ds_grid_copy", F_DsGridCopy, 2},
    {"ds_grid_resize", F_DsGridResize, 3},
    {"ds_grid_width", F_DsGridWidth, 1},
    {"ds_grid_height", F_DsGridHeight, 1},
    {"ds_grid_clear", F_DsGridClear, 2},
    {"ds_grid_set", F_DsGridSet, 4},
    {"ds_grid_set_pre", F_DsGridSetPre, 4},
    {"ds_grid_set_post", F_DsGridSetPost, 4},
    {"ds_grid_add", F_DsGridAdd, 4},
    {"ds_grid_multiply", F_DsGridMultiply, 4},
    {"ds_grid_set_region", F_DsGridSetRegion, 6},
    {"ds_grid_add_region", F_DsGridAddRegion, 6},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
    {"ds_grid_set_disk", F_DsGridSetDisk, 5},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5},
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8},
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8},
    {"ds_grid_get", F_DsGridGet, 3},
    {"ds_grid_get_sum", F_DsGridGetSum, 5},
    {"ds_grid_get_max", F_DsGridGetMax, 5},
    {"ds_grid_get_min", F_DsGridGetMin, 5},
    {"ds_grid_get_mean", F_DsGridGetMean, 5},
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
    {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4},
    {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
    {"ds_grid_value_exists", F_DsGridValueExists, 6},
    {"ds_grid_value_x", F_DsGridValueX, 6},
    {"ds_grid_value_y", F_DsGridValueY, 6},
    {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
    {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5},
    {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
    {"ds_grid_shuffle", F_DsGridShuffle, 1},
    {"ds_grid_write", F_DsGridWrite, 1},
    {"ds_grid_read", F_DsGridRead, 2},
    {"ds_grid_sort", F_DsGridSort, 3},
};

} // namespace

// The span points at the constexpr array above, which has static storage, so it stays valid for
// the whole run.
std::span<const BuiltinRow> DsGridBuiltins() { return kGridBuiltins; }

// Swaps only plain get and set; ds_grid_set_pre, ds_grid_set_post and the rest keep their checks
// in either mode. The names must stay spelled as in kGridBuiltins, and calling it again with true
// puts the checked forms back.
void DS_SelectGridAccessors(bool checks) {
    Function_Replace("ds_grid_set", checks ? F_DsGridSet : F_DsGridSetFast);
    Function_Replace("ds_grid_get", checks ? F_DsGridGet : F_DsGridGetFast);
}
