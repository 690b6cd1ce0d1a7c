/*
 * Calls the grid built-ins by name and checks their results, error texts and console lines. Cells
 * are addressed by column x, then row y, while expected contents are written as rows from top to
 * bottom. GridOf turns such rows into a grid and Rows turns a grid back into rows, both through
 * the built-ins, so a broken create, get or set shows up in several tests at once. Some checks
 * look past the built-ins into the pool, at the stored cells and the collector proxy. The expected
 * console lines name grid 0, so they depend on the pools being emptied before each test.
 */
#include <string>
#include <vector>

#include "data/ds/containers/ds_grid.h"
#include "data/ds/ds_free_all.h"
#include "data/ds/ds_pools.h"
#include "ds_builtin_call.h"
#include "support/console_capture.h"

namespace {

class DsGridBuiltins : public testing::Test {
  protected:
    // Emptying the pools first lets the first grid a test creates take index 0, the number the
    // expected console lines spell out.
    void SetUp() override { DS_FreeAll(); }
    void TearDown() override { DS_FreeAll(); }

    // Rows top to bottom, each cell as a real.
    static std::vector<std::vector<double>> Rows(int32_t grid) {
        int32_t width = static_cast<int32_t>(CallReal("ds_grid_width", {Real(grid)}));
        int32_t height = static_cast<int32_t>(CallReal("ds_grid_height", {Real(grid)}));
        // Sized by the height first, so rows[y] exists before the inner loop appends the cells of
        // that row from left to right.
        std::vector<std::vector<double>> rows(height);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                rows[y].push_back(Call("ds_grid_get", {Real(grid), Real(x), Real(y)}).Real());
        return rows;
    }

    // Builds a grid from rows given top to bottom. There must be at least one row, since the width
    // is taken from rows[0]; a later row that is longer would write outside the grid.
    static int32_t GridOf(const std::vector<std::vector<double>>& rows) {
        int32_t grid = CallIndex("ds_grid_create", {Real(static_cast<double>(rows[0].size())),
                                                    Real(static_cast<double>(rows.size()))});
        // The vectors are indexed row first and the built-in takes the column first: rows[1][2]
        // goes to x 2, y 1.
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x)
                Call("ds_grid_set", {Real(grid), Real(static_cast<double>(x)), Real(static_cast<double>(y)),
                                     Real(rows[y][x])});
        return grid;
    }
};

TEST_F(DsGridBuiltins, BadIndexesAndEarlyResults) {
    int32_t grid = CallIndex("ds_grid_create", {Real(1), Real(1)});
    EXPECT_EQ(Call("ds_grid_destroy", {Real(grid)}).error, "");
    EXPECT_EQ(Call("ds_grid_destroy", {Real(grid)}).error, kBadIndex)
        << "a grid's destroy reports a free slot";
    // Both size queries raise the index error and still leave 0 as their result, where ds_grid_get
    // below leaves undefined.
    for (const char* name : {"ds_grid_width", "ds_grid_height"}) {
        Outcome outcome = Call(name, {Real(grid)});
        EXPECT_EQ(outcome.error, kBadIndex);
        EXPECT_EQ(outcome.Real(), 0) << name;
    }
    Outcome get = Call("ds_grid_get", {Real(grid), Real(0), Real(0)});
    EXPECT_EQ(get.error, kBadIndex);
    EXPECT_TRUE(get.Undefined());
    // Every grid built-in reads all its arguments before it tests the index.
    EXPECT_EQ(Call("ds_grid_set", {Real(grid), String("x"), Real(0), Real(0)}).error,
              "ds_grid_set argument 2 incorrect type (string) expecting a Number (CVQI32)");
    EXPECT_EQ(Call("ds_grid_get_disk_sum", {Real(grid), Real(0), Real(0), String("r")}).error,
              "ds_grid_get_disk_sum argument 4 incorrect type (string) expecting a Number (CVQR)");
    // Both grids of a copy and of the grid-region forms are tested.
    int32_t live = CallIndex("ds_grid_create", {Real(1), Real(1)});
    // The index freed above may have been handed out again to live, so grid moves on to live + 1.
    // With live the only grid left, that index names nothing.
    grid = live + 1;
    // The destination is live here, so the error can only come from testing the source.
    EXPECT_EQ(Call("ds_grid_copy", {Real(live), Real(grid)}).error, kBadIndex);
    EXPECT_EQ(Call("ds_grid_set_grid_region",
                   {Real(live), Real(grid), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0)})
                  .error,
              kBadIndex);
    // The roles are swapped against the call before: now the destination is the bad index and the
    // source is live.
    EXPECT_EQ(Call("ds_grid_add_grid_region",
                   {Real(grid), Real(live), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0)})
                  .error,
              kBadIndex);
}

TEST_F(DsGridBuiltins, CellsAndTheOutOfBoundsLine) {
    // Has to exist before the first call that prints, so that the error console's lines are
    // caught.
    ConsoleCapture consoles;
    int32_t grid = CallIndex("ds_grid_create", {Real(3), Real(2)});
    EXPECT_EQ(CallReal("ds_grid_width", {Real(grid)}), 3);
    EXPECT_EQ(CallReal("ds_grid_height", {Real(grid)}), 2);
    EXPECT_EQ(Rows(grid), (std::vector<std::vector<double>>{{0, 0, 0}, {0, 0, 0}}));
    Call("ds_grid_set", {Real(grid), Real(2), Real(1), Real(5)});
    // Goes to the grid object through its pool, so the cell order in memory is checked without
    // relying on ds_grid_get.
    auto* cells = static_cast<CDS_Grid*>(DsPool_Live(DsPool_Get(DS_KIND_GRID), grid))->m_cells;
    EXPECT_EQ(cells[5].real, 5) << "cell (2, 1) is cell number 2 + 1 x 3";

    // Column 3 is the first one past a width of 3. The read gives undefined and reports with the
    // same wording as a write.
    EXPECT_TRUE(Call("ds_grid_get", {Real(grid), Real(3), Real(0)}).Undefined());
    EXPECT_EQ(consoles.Take(&ErrorConsole), "Grid 0, index out of bounds writing [3,0] - size is [3,2]\n");
    Call("ds_grid_set", {Real(grid), Real(-1), Real(0), Real(5)});
    // Only the second line is expected, because Take hands over the text gathered so far and
    // starts afresh.
    EXPECT_EQ(consoles.Take(&ErrorConsole), "Grid 0, index out of bounds writing [-1,0] - size is [3,2]\n");
    // Row 2 is the first one past a height of 2. Each form prints its own line, and both give
    // undefined, so set_pre does not hand back the 5 it was given.
    EXPECT_TRUE(Call("ds_grid_set_pre", {Real(grid), Real(0), Real(2), Real(5)}).Undefined());
    EXPECT_TRUE(Call("ds_grid_set_post", {Real(grid), Real(0), Real(2), Real(5)}).Undefined());
    EXPECT_EQ(consoles.Take(&ErrorConsole), "Grid 0, index out of bounds writing [0,2] - size is [3,2]\n"
                                            "Grid 0, index out of bounds writing [0,2] - size is [3,2]\n");
    EXPECT_EQ(Rows(grid), (std::vector<std::vector<double>>{{0, 0, 0}, {0, 0, 5}})) << "nothing written";

    Call("ds_grid_set", {Real(grid), Real(0), Real(0), Real(4)});
    EXPECT_EQ(CallReal("ds_grid_set_post", {Real(grid), Real(0), Real(0), Real(9)}), 4)
        << "what the cell held";
    EXPECT_EQ(CallReal("ds_grid_get", {Real(grid), Real(0), Real(0)}), 9);
    // The pre form returns the value just stored, the post form above the value it replaced.
    EXPECT_EQ(Call("ds_grid_set_pre", {Real(grid), Real(1), Real(0), String("pre")}).Text(), "pre");
    EXPECT_EQ(Call("ds_grid_get", {Real(grid), Real(1), Real(0)}).Text(), "pre");

    Call("ds_grid_add", {Real(grid), Real(0), Real(0), Real(1)});
    Call("ds_grid_multiply", {Real(grid), Real(0), Real(0), Real(2)});
    // The cell held 9 from the set_post call: 9 + 1 = 10, then 10 x 2 = 20.
    EXPECT_EQ(CallReal("ds_grid_get", {Real(grid), Real(0), Real(0)}), 20);
    Call("ds_grid_add", {Real(grid), Real(3), Real(3), Real(1)});
    EXPECT_EQ(consoles.Take(&ErrorConsole), "Grid 0, index out of bounds writing [3,3] - size is [3,2]\n");

    // An array stored in a cell is shared, not copied, and keeps the grid's collector proxy.
    RValue array = NewArray();
    // The raw pointer is kept so that the array read back can be compared by identity and not by
    // its contents.
    RefDynamicArrayOfRValue* held = array.arr;
    Call("ds_grid_set", {Real(grid), Real(2), Real(0), array});
    EXPECT_EQ(Call("ds_grid_get", {Real(grid), Real(2), Real(0)}).value.arr, held);
    EXPECT_NE(static_cast<CDS_Grid*>(DsPool_Live(DsPool_Get(DS_KIND_GRID), grid))->m_proxy, nullptr);
}

TEST_F(DsGridBuiltins, RegionsDisksAndGridRegions) {
    int32_t grid = CallIndex("ds_grid_create", {Real(3), Real(3)});
    // The corners come in the wrong order and y 5 is past the last row. The region is still
    // columns 0 to 2 of rows 1 and 2, which become 1.
    Call("ds_grid_set_region", {Real(grid), Real(2), Real(1), Real(0), Real(5), Real(1)});
    // Adds 1 down column 0, giving {1,0,0}, {2,1,1}, {2,1,1}; the next call multiplies row 2 by 3
    // into {6,3,3}.
    Call("ds_grid_add_region", {Real(grid), Real(0), Real(0), Real(0), Real(2), Real(1)});
    Call("ds_grid_multiply_region", {Real(grid), Real(0), Real(2), Real(2), Real(2), Real(3)});
    EXPECT_EQ(Rows(grid), (std::vector<std::vector<double>>{{1, 0, 0}, {2, 1, 1}, {6, 3, 3}}));
    Call("ds_grid_clear", {Real(grid), Real(0)});
    // Radius 1 around (1, 1) takes the centre and its four direct neighbours. The corners lie
    // about 1.41 away and stay 0.
    Call("ds_grid_set_disk", {Real(grid), Real(1), Real(1), Real(1), Real(2)});
    // Radius 0 still covers the centre cell, which goes from 2 to 3. Radius 0.5 around (1, 0)
    // likewise reaches only that cell: 2 x 5 = 10.
    Call("ds_grid_add_disk", {Real(grid), Real(1), Real(1), Real(0), Real(1)});
    Call("ds_grid_multiply_disk", {Real(grid), Real(1), Real(0), Real(0.5), Real(5)});
    EXPECT_EQ(Rows(grid), (std::vector<std::vector<double>>{{0, 10, 0}, {2, 3, 2}, {0, 2, 0}}));

    int32_t target = CallIndex("ds_grid_create", {Real(3), Real(3)});
    // After the two grids come the source rectangle's corners, then the target's top left cell.
    // Source rows 1 and 2 land in target rows 0 and 1.
    Call("ds_grid_set_grid_region",
         {Real(target), Real(grid), Real(0), Real(1), Real(2), Real(2), Real(0), Real(0)});
    // Source cell (1, 0) holds 10 and is added to the 0 at target (2, 2). The multiply after it
    // takes the 3 at source (1, 1) to target (0, 0): 2 x 3 = 6.
    Call("ds_grid_add_grid_region",
         {Real(target), Real(grid), Real(1), Real(0), Real(1), Real(0), Real(2), Real(2)});
    Call("ds_grid_multiply_grid_region",
         {Real(target), Real(grid), Real(1), Real(1), Real(1), Real(1), Real(0), Real(0)});
    EXPECT_EQ(Rows(target), (std::vector<std::vector<double>>{{6, 3, 2}, {0, 2, 0}, {0, 0, 10}}));
}

TEST_F(DsGridBuiltins, QueriesAndSearches) {
    int32_t grid = GridOf({{1, 7, 3}, {4, 5, 7}});
    EXPECT_EQ(CallReal("ds_grid_get_sum", {Real(grid), Real(0), Real(0), Real(2), Real(1)}), 27);
    EXPECT_EQ(CallReal("ds_grid_get_max", {Real(grid), Real(0), Real(0), Real(2), Real(1)}), 7);
    // Corners may be given in reverse here too: the cells are 7, 3, 5 and 7, so the 1 in column 0
    // does not count.
    EXPECT_EQ(CallReal("ds_grid_get_min", {Real(grid), Real(2), Real(1), Real(1), Real(0)}), 3);
    EXPECT_EQ(CallReal("ds_grid_get_mean", {Real(grid), Real(0), Real(0), Real(0), Real(1)}), 2.5);
    // The disk around (1, 0) holds 7, its neighbours 1 and 3, and the 5 below: sum 16 and mean 16
    // / 4 = 4.
    EXPECT_EQ(CallReal("ds_grid_get_disk_sum", {Real(grid), Real(1), Real(0), Real(1)}), 16);
    EXPECT_EQ(CallReal("ds_grid_get_disk_max", {Real(grid), Real(1), Real(0), Real(1)}), 7);
    EXPECT_EQ(CallReal("ds_grid_get_disk_min", {Real(grid), Real(1), Real(0), Real(1)}), 1);
    EXPECT_EQ(CallReal("ds_grid_get_disk_mean", {Real(grid), Real(1), Real(0), Real(1)}), 4);
    // An empty region leaves the result as it was: undefined for max and min.
    EXPECT_TRUE(Call("ds_grid_get_max", {Real(grid), Real(5), Real(5), Real(6), Real(6)}).Undefined());
    EXPECT_TRUE(Call("ds_grid_get_disk_min", {Real(grid), Real(-9), Real(-9), Real(1)}).Undefined());
    // The sum starts from 0, so an empty region gives a number where max and min give undefined.
    EXPECT_EQ(CallReal("ds_grid_get_sum", {Real(grid), Real(5), Real(5), Real(6), Real(6)}), 0);

    // Searches go column by column: of the 7 at (1, 0) and (2, 1) the first column wins.
    EXPECT_EQ(CallReal("ds_grid_value_exists", {Real(grid), Real(0), Real(0), Real(2), Real(1), Real(7)}), 1);
    EXPECT_EQ(CallReal("ds_grid_value_x", {Real(grid), Real(0), Real(0), Real(2), Real(1), Real(7)}), 1);
    EXPECT_EQ(CallReal("ds_grid_value_y", {Real(grid), Real(0), Real(0), Real(2), Real(1), Real(7)}), 0);
    // No cell holds 8, and -1 stands for not found.
    EXPECT_EQ(CallReal("ds_grid_value_x", {Real(grid), Real(0), Real(0), Real(2), Real(1), Real(8)}), -1);
    // Radius 0 at (2, 1) sees only that cell, so the disk search finds this 7 and not the one at
    // (1, 0) that wins the rectangle search.
    EXPECT_EQ(CallReal("ds_grid_value_disk_exists", {Real(grid), Real(2), Real(1), Real(0), Real(7)}), 1);
    EXPECT_EQ(CallReal("ds_grid_value_disk_x", {Real(grid), Real(2), Real(1), Real(0), Real(7)}), 2);
    EXPECT_EQ(CallReal("ds_grid_value_disk_y", {Real(grid), Real(2), Real(1), Real(0), Real(7)}), 1);
    EXPECT_EQ(CallReal("ds_grid_value_disk_y", {Real(grid), Real(0), Real(0), Real(0), Real(7)}), -1);

    // The rectangle sum reads each cell as this built-in reads a numeric argument.
    Call("ds_grid_set", {Real(grid), Real(1), Real(1), String("five")});
    EXPECT_EQ(Call("ds_grid_get_sum", {Real(grid), Real(0), Real(0), Real(2), Real(1)}).error,
              "ds_grid_get_sum argument 5 incorrect type (string) expecting a Number (CVQR)");
}

TEST_F(DsGridBuiltins, ResizeCopySortShuffleAndText) {
    int32_t grid = GridOf({{1, 2}, {3, 4}, {2, 6}});
    // The second argument is the column to sort by. Whole rows move together: 3, 2, 1 in column 0
    // carry 4, 6, 2 along in column 1.
    Call("ds_grid_sort", {Real(grid), Real(0), Bool(false)});
    EXPECT_EQ(Rows(grid), (std::vector<std::vector<double>>{{3, 4}, {2, 6}, {1, 2}})) << "descending";
    Call("ds_grid_sort", {Real(grid), Real(1), Real(1)});
    EXPECT_EQ(Rows(grid), (std::vector<std::vector<double>>{{1, 2}, {3, 4}, {2, 6}}));

    std::string text = Call("ds_grid_write", {Real(grid)}).Text();
    int32_t copy = CallIndex("ds_grid_create", {Real(1), Real(1)});
    // The copy starts as 1 x 1, so matching rows also show that the read takes the size from the
    // text.
    Call("ds_grid_read", {Real(copy), String(text.c_str())});
    EXPECT_EQ(Rows(copy), Rows(grid));
    // Shrinking to one column keeps the first cell of each row, and the added fourth row is filled
    // with 0.
    Call("ds_grid_resize", {Real(copy), Real(1), Real(4)});
    EXPECT_EQ(Rows(copy), (std::vector<std::vector<double>>{{1}, {3}, {2}, {0}}));
    Call("ds_grid_copy", {Real(copy), Real(grid)});
    EXPECT_EQ(Rows(copy), Rows(grid));
    Call("ds_grid_shuffle", {Real(copy)});
    // The order after a shuffle cannot be predicted, but the total can: 1 + 2 + 3 + 4 + 2 + 6 =
    // 18.
    EXPECT_EQ(CallReal("ds_grid_get_sum", {Real(copy), Real(0), Real(0), Real(1), Real(2)}), 18);

    // One cell in the legacy layout: read as its text only with the flag above 0.
    std::string legacy = Hex().U32(603).U32(1).U32(1).U32(0).F64(9).Text("old").str();
    for (auto [flag, expected] : {std::pair{1.0, "old"}, {0.0, ""}}) {
        Call("ds_grid_read", {Real(copy), String(legacy.c_str()), Real(flag)});
        EXPECT_EQ(Call("ds_grid_get", {Real(copy), Real(0), Real(0)}).Text(), expected) << flag;
    }
}

} // namespace
