/*
 * Exercises CDS_Grid directly, without going through script functions: single-cell operations,
 * size limits, resizing, rectangle and disk regions, searches, grid-to-grid copies, sorting and
 * shuffling. Most tests fill a small grid, call one method and compare all cells as rows of
 * numbers. Regions are clipped to the grid, and much of the checking is about reversed, outside or
 * extreme coordinates. Warnings and out-of-bounds messages go to the console, which the tests
 * capture, and the mixed-cell warning depends on a global flag.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "data/ds/containers/ds_grid.h"
#include "data/ds/ds_fixture.h"
#include "data/ds/ds_state.h"
#include "script/builtins/builtin_functions.h"
#include "support/console_capture.h"

namespace {

// Fills a grid from rows given top to bottom.
void Fill(CDS_Grid* grid, const std::vector<std::vector<double>>& rows) {
    // The outer index is the row, so rows[y][x] lands at cell (x, y); the literals in the tests
    // read as the grid looks.
    for (int32_t y = 0; y < static_cast<int32_t>(rows.size()); ++y)
        for (int32_t x = 0; x < static_cast<int32_t>(rows[y].size()); ++x) {
            RValue v = Real(rows[y][x]);
            grid->SetCell(0, DS_GRID_SET, x, y, &v);
        }
}

// Reads the real member whatever the cell's kind, so it suits only grids of real numbers. Both
// sides must be zero or more, because a negative side would turn into a huge vector size.
std::vector<std::vector<double>> GridRows(const CDS_Grid& grid) {
    std::vector<std::vector<double>> rows(grid.m_height, std::vector<double>(grid.m_width));
    for (int32_t y = 0; y < grid.m_height; ++y)
        for (int32_t x = 0; x < grid.m_width; ++x) rows[y][x] = grid.Cell(x, y)->real;
    return rows;
}

TEST(DsGrid, CellOperations) {
    CDS_Grid grid(3, 2);
    for (int32_t x = 0; x < 3; ++x)
        for (int32_t y = 0; y < 2; ++y) {
            // New cells hold the real 0, not undefined, so adding to a fresh cell works at once.
            EXPECT_EQ(grid.Cell(x, y)->kind, KIND_NUMBER);
            EXPECT_EQ(grid.Cell(x, y)->real, 0);
        }
    RValue a = String("a"), b = String("b"), two = Real(2), three = Real(3);
    RValue* cell = grid.Cell(0, 0);
    CDS_Grid::ApplyOp(DS_GRID_SET, cell, &a);
    CDS_Grid::ApplyOp(DS_GRID_ADD, cell, &b);
    EXPECT_EQ(TextOf(cell), "ab");
    CDS_Grid::ApplyOp(DS_GRID_MULTIPLY, cell, &two);
    EXPECT_EQ(TextOf(cell), "ab") << "multiply leaves strings alone";
    CDS_Grid::ApplyOp(DS_GRID_ADD, cell, &three);
    EXPECT_EQ(cell->real, 3) << "a number added to a string replaces it";
    CDS_Grid::ApplyOp(DS_GRID_SET, cell, &two);
    CDS_Grid::ApplyOp(DS_GRID_ADD, cell, &a);
    EXPECT_EQ(TextOf(cell), "a") << "a string added to a number replaces it";
    CDS_Grid::ApplyOp(DS_GRID_SET, cell, &two);
    CDS_Grid::ApplyOp(DS_GRID_MULTIPLY, cell, &three);
    EXPECT_EQ(cell->real, 6);
    RValue i32 = Int32(4);
    // 6 + 4 gives 10, and the cell stays a real although the operand is an int32.
    CDS_Grid::ApplyOp(DS_GRID_ADD, cell, &i32);
    EXPECT_EQ(cell->kind, KIND_NUMBER);
    EXPECT_EQ(cell->real, 10);
    CDS_Grid::ApplyOp(7, cell, &three);
    EXPECT_EQ(cell->real, 10) << "an unknown operation writes nothing";

    // Joined texts longer than 1023 bytes are kept whole.
    std::string longText(900, 'x');
    RValue l1 = String(longText.c_str()), l2 = String(longText.c_str());
    CDS_Grid::ApplyOp(DS_GRID_SET, cell, &l1);
    CDS_Grid::ApplyOp(DS_GRID_ADD, cell, &l2);
    EXPECT_EQ(TextOf(cell).size(), 1800u);

    ConsoleCapture console;
    // With a width of 3 the valid columns are 0 to 2, so x = 3 is the first one outside. The 7
    // passed as first argument only names the grid in the message.
    grid.SetCell(7, DS_GRID_SET, 3, 0, &two);
    EXPECT_EQ(console.Error(), "Grid 7, index out of bounds writing [3,0] - size is [3,2]\n");
    for (RValue* v : {&a, &b, &l1, &l2}) RValue_Free(v);
}

TEST(DsGrid, SizesAreCheckedInSixtyFourBits) {
    EXPECT_TRUE(CDS_Grid::SizeAllowed(0, 70000));
    // A negative side passes because it means no cells, just like 0; the limit is on the number of
    // cells, not on the sides.
    EXPECT_TRUE(CDS_Grid::SizeAllowed(-5, 3));
    EXPECT_TRUE(CDS_Grid::SizeAllowed(10000, 10000));
    EXPECT_FALSE(CDS_Grid::SizeAllowed(65536, 65536)) << "2^32 cells would wrap a 32-bit count to 0";
    // 46341 * 46341 is 2147488281, just over 2^31 = 2147483648, so a signed 32-bit product would
    // overflow.
    EXPECT_FALSE(CDS_Grid::SizeAllowed(46341, 46341)) << "above 2^31 cells";
    EXPECT_FALSE(CDS_Grid::SizeAllowed(CDS_Grid::kMaxCells + 1, 1));
    EXPECT_TRUE(CDS_Grid::SizeAllowed(CDS_Grid::kMaxCells, 1));

    CDS_Grid grid(2, 2);
    Fill(&grid, {{1, 2}, {3, 4}});
    EXPECT_FALSE(grid.SetSize(65536, 65536));
    EXPECT_FALSE(grid.Resize(INT32_MAX, 2));
    EXPECT_EQ(GridRows(grid), (std::vector<std::vector<double>>{{1, 2}, {3, 4}})) << "a refused size changes nothing";
    // A constructor has no result to return, so a refused size shows as a width of 0 and no cell
    // storage.
    CDS_Grid refused(65536, 65536);
    EXPECT_EQ(refused.m_width, 0);
    EXPECT_EQ(refused.m_cells, nullptr);
    // A side of 0 leaves no cells however long the other side is; nothing walks the long side.
    CDS_Grid flat(INT32_MAX, 0);
    EXPECT_EQ(Take(flat.WriteText()), "5B020000FFFFFF7F00000000");
    RValue value = Real(1), result = Undefined();
    // Each of these calls must notice the missing cells first. A loop over x alone would run about
    // two billion times.
    flat.Clear(&value);
    flat.SetRegion(DS_GRID_SET, 0, 0, INT32_MAX, INT32_MAX, &value);
    EXPECT_FALSE(flat.GetMax(0, 0, INT32_MAX, INT32_MAX, &result));
    flat.Shuffle();
    EXPECT_TRUE(flat.Resize(INT32_MAX, -1));
    EXPECT_TRUE(grid.SetSize(-1, 4));
    // The negative width is stored as given rather than raised to 0, so code reading m_width has
    // to cope with it.
    EXPECT_EQ(grid.m_width, -1);
    EXPECT_EQ(grid.m_cells, nullptr);
}

TEST(DsGrid, ResizeCopyAndClear) {
    CDS_Grid grid(2, 2);
    Fill(&grid, {{1, 2}, {3, 4}});
    ASSERT_TRUE(grid.Resize(1, 3));
    // Going from 2x2 to 1x3 keeps the overlap, column 0 with 1 and 3, drops column 1 and fills the
    // new row with 0.
    EXPECT_EQ(GridRows(grid), (std::vector<std::vector<double>>{{1}, {3}, {0}}));
    // Copying a grid onto itself must keep its cells; releasing the old cells before reading the
    // source would lose them.
    grid.Copy(&grid);
    EXPECT_EQ(GridRows(grid), (std::vector<std::vector<double>>{{1}, {3}, {0}}));
    CDS_Grid copy(5, 5);
    copy.Copy(&grid);
    // The 5x5 destination takes the source's size as well as its values.
    EXPECT_EQ(GridRows(copy), GridRows(grid));
    RValue seven = Real(7);
    copy.Clear(&seven);
    EXPECT_EQ(GridRows(copy), (std::vector<std::vector<double>>{{7}, {7}, {7}}));
}

TEST(DsGrid, RegionWritesAndQueries) {
    CDS_Grid grid(4, 3);
    RValue one = Real(1), two = Real(2);
    // The corners come in reversed order and still cover columns 1 to 2 and rows 1 to 2. The next
    // call reaches past the grid and is cut down to column 0, rows 0 to 2.
    grid.SetRegion(DS_GRID_SET, 2, 2, 1, 1, &one);
    grid.SetRegion(DS_GRID_ADD, -5, 0, 0, 10, &two);
    EXPECT_EQ(GridRows(grid), (std::vector<std::vector<double>>{{2, 0, 0, 0}, {2, 1, 1, 0}, {2, 1, 1, 0}}));
    grid.SetRegion(DS_GRID_SET, 9, 9, 12, 12, &one);
    EXPECT_EQ(GridRows(grid)[0][3], 0) << "a rectangle outside the grid visits nothing";

    CDS_Grid disk(3, 3);
    // No cell lies at distance 0 from (1.5, 1.5), so nothing is written, while a centre of (1, 1)
    // hits exactly one cell.
    disk.SetDisk(DS_GRID_SET, 1.5, 1.5, 0, &one);
    EXPECT_EQ(GridRows(disk), (std::vector<std::vector<double>>{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}})) << "radius 0 between cells";
    disk.SetDisk(DS_GRID_SET, 1, 1, 0, &one);
    EXPECT_EQ(GridRows(disk), (std::vector<std::vector<double>>{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}));
    // The edge counts as inside: the four neighbours at distance 1 get 2 and the centre becomes 1
    // + 2 = 3, but the diagonals at about 1.41 stay 0.
    disk.SetDisk(DS_GRID_ADD, 1, 1, 1, &two);
    EXPECT_EQ(GridRows(disk), (std::vector<std::vector<double>>{{0, 2, 0}, {2, 3, 2}, {0, 2, 0}}));
    disk.SetDisk(DS_GRID_SET, NAN, 1, 1, &two);
    // Converting a double outside the int range is undefined in C++, so such centres must be
    // clipped before they become cell indexes.
    disk.SetDisk(DS_GRID_SET, 1e300, -1e300, 1e10, &two);
    EXPECT_EQ(GridRows(disk)[0][0], 0);

    // Mean and disk sum count real cells only.
    CDS_Grid mixed(3, 1);
    RValue text = String("s"), four = Real(4);
    mixed.SetCell(0, DS_GRID_SET, 0, 0, &two);
    mixed.SetCell(0, DS_GRID_SET, 1, 0, &text);
    mixed.SetCell(0, DS_GRID_SET, 2, 0, &four);
    // The text is left out of the count as well as the sum: (2 + 4) / 2 = 3, not 6 / 3 = 2.
    EXPECT_EQ(mixed.GetMean(0, 0, 2, 0), 3);
    EXPECT_EQ(mixed.GetDiskSum(1, 0, 1), 6);
    EXPECT_EQ(mixed.GetDiskMean(1, 0, 5), 3);
    // A region with no cells gives 0 instead of dividing by a count of 0.
    EXPECT_EQ(CDS_Grid(2, 2).GetMean(5, 5, 6, 6), 0);
    // The rectangle sum reads every cell as the running built-in reads a numeric argument.
    {
        // The error text begins with the name of the running function, which this scope supplies
        // until the block ends.
        CurrentBuiltinScope running("ds_grid_get_sum");
        EXPECT_EQ(RaisedError([&] { mixed.GetSum(0, 0, 2, 0); }),
                  "ds_grid_get_sum argument 2 incorrect type (string) expecting a Number (CVQR)");
    }
    EXPECT_EQ(mixed.GetSum(0, 0, 0, 0) + mixed.GetSum(2, 0, 2, 0), 6);

    // Value searches go column by column (x outside, y inside), so of the value at (2, 0) and at
    // (0, 1) the one in column 0 is found first.
    CDS_Grid found(3, 2);
    found.SetCell(0, DS_GRID_SET, 2, 0, &four);
    found.SetCell(0, DS_GRID_SET, 0, 1, &four);
    EXPECT_EQ(found.ValueX(0, 0, 2, 1, &four), 0);
    EXPECT_EQ(found.ValueY(0, 0, 2, 1, &four), 1);
    // Columns 1 to 2 of row 0 leave out the match in column 0, so the one at (2, 0) is found.
    EXPECT_EQ(found.ValueX(1, 0, 2, 0, &four), 2);
    EXPECT_EQ(found.ValueExists(1, 1, 2, 1, &four), 0);
    // A missing value gives -1 for both coordinates, which cannot be mistaken for a cell.
    EXPECT_EQ(found.ValueX(1, 1, 2, 1, &four), -1);
    EXPECT_EQ(found.ValueY(1, 1, 2, 1, &four), -1);
    EXPECT_EQ(found.ValueDiskExists(2, 0, 0.5, &four), 1);
    // Radius 1 around (0, 0) reaches (0, 1) but not (2, 0), so the match is at x = 0, y = 1.
    EXPECT_EQ(found.ValueDiskX(0, 0, 1, &four), 0);
    EXPECT_EQ(found.ValueDiskY(0, 0, 1, &four), 1);
    RValue_Free(&text);
}

TEST(DsGrid, MaxAndMinWarnAboutMixedCells) {
    CDS_Grid grid(3, 1);
    RValue one = Real(1), word = String("word"), five = Real(5);
    grid.SetCell(0, DS_GRID_SET, 0, 0, &one);
    grid.SetCell(0, DS_GRID_SET, 1, 0, &word);
    grid.SetCell(0, DS_GRID_SET, 2, 0, &five);
    ConsoleCapture console;
    RValue result = Undefined();
    ASSERT_TRUE(grid.GetMax(0, 0, 2, 0, &result));
    EXPECT_EQ(result.real, 5) << "the largest by the comparison: a non-number text stands below 5";
    EXPECT_EQ(console.Take(&ErrorConsole),
              "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
    ASSERT_TRUE(grid.GetDiskMin(1, 0, 1, &result));
    EXPECT_EQ(console.Take(&ErrorConsole),
              "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n");
    g_DsState.runtimeChecks = false;
    grid.GetMin(0, 0, 2, 0, &result);
    EXPECT_EQ(console.Take(&ErrorConsole), "") << "no warning with the checks off";
    // The flag is global, so it is switched back on before later checks and tests run.
    g_DsState.runtimeChecks = true;
    RValue untouched = Real(-1);
    EXPECT_FALSE(grid.GetMax(5, 5, 6, 6, &untouched));
    // The result is written only when a cell was visited, so callers must test the return value or
    // preset the result.
    EXPECT_EQ(untouched.real, -1) << "an empty region leaves the result";

    // Of equal values the first visited stays.
    CDS_Grid ties(2, 1);
    // The int32 5 and the real 5 compare as equal, so the kind of the result tells which cell was
    // chosen.
    RValue a = Int32(5), b = Real(5);
    ties.SetCell(0, DS_GRID_SET, 0, 0, &a);
    ties.SetCell(0, DS_GRID_SET, 1, 0, &b);
    ties.GetMax(0, 0, 1, 0, &result);
    EXPECT_EQ(result.kind, KIND_INT32);
    RValue_Free(&word);
    RValue_SetUndefined(&result);
}

TEST(DsGrid, GridRegionsCopyWithoutSmearing) {
    CDS_Grid grid(4, 2);
    Fill(&grid, {{1, 2, 3, 0}, {4, 5, 6, 0}});
    // Source and destination overlap in the same grid. Copying in place from left to right would
    // spread the 1 over the whole row instead of giving 1, 1, 2, 3.
    grid.SetGridRegion(DS_GRID_SET, &grid, 0, 0, 2, 1, 1, 0);
    EXPECT_EQ(GridRows(grid), (std::vector<std::vector<double>>{{1, 1, 2, 3}, {4, 4, 5, 6}}));
    // Shifting the other way rules out a fixed right-to-left walk too: it would turn 1, 1, 2, 3
    // into all 3s.
    grid.SetGridRegion(DS_GRID_SET, &grid, 1, 0, 3, 1, 0, 0);
    EXPECT_EQ(GridRows(grid), (std::vector<std::vector<double>>{{1, 2, 3, 3}, {4, 5, 6, 6}}));

    CDS_Grid source(3, 1);
    Fill(&source, {{7, 8, 9}});
    CDS_Grid wide(12, 1);
    // The source range is clipped before it is placed, so column 0 goes to 10 and not to 12.
    // Column 2 would land at 12, past the last column, and is dropped.
    wide.SetGridRegion(DS_GRID_SET, &source, -2, 0, 3, 0, 10, 0);
    EXPECT_EQ(wide.Cell(10, 0)->real, 7) << "source column 0 lands at column 10";
    EXPECT_EQ(wide.Cell(11, 0)->real, 8);
    CDS_Grid small(2, 1);
    // Here the destination is cut instead: source column 0 falls at -1 and is lost, and 8 and 9
    // land in columns 0 and 1.
    small.SetGridRegion(DS_GRID_ADD, &source, 0, 0, 2, 0, -1, 0);
    EXPECT_EQ(GridRows(small), (std::vector<std::vector<double>>{{8, 9}})) << "a negative position shifts the source";
    // The span from INT32_MIN to INT32_MAX does not fit in 32 bits, so the offsets need wider
    // arithmetic. The target lies outside the grid and nothing changes.
    small.SetGridRegion(DS_GRID_SET, &source, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX);
    EXPECT_EQ(GridRows(small), (std::vector<std::vector<double>>{{8, 9}}));
}

TEST(DsGrid, SortAndShuffle) {
    CDS_Grid grid(2, 3);
    Fill(&grid, {{1, 10}, {3, 30}, {2, 20}});
    // Whole rows move together, so 30 stays beside 3. The second argument gives the direction: -1
    // sorts downwards here and 1 upwards.
    grid.SortColumn(0, -1);
    EXPECT_EQ(GridRows(grid), (std::vector<std::vector<double>>{{3, 30}, {2, 20}, {1, 10}}));
    grid.SortColumn(1, 1);
    EXPECT_EQ(GridRows(grid), (std::vector<std::vector<double>>{{1, 10}, {2, 20}, {3, 30}}));
    // Columns 2 and -1 do not exist in a grid of width 2, and sorting by them leaves the rows
    // alone.
    grid.SortColumn(2, 1);
    grid.SortColumn(-1, 1);
    EXPECT_EQ(GridRows(grid)[0][0], 1);
    grid.Shuffle();
    // The shuffled order is not predictable, so the cells are sorted before comparing. This proves
    // that no value was lost or duplicated, not that anything moved.
    std::vector<double> cells;
    for (const auto& row : GridRows(grid)) cells.insert(cells.end(), row.begin(), row.end());
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, (std::vector<double>{1, 2, 3, 10, 20, 30}));
}

} // namespace
