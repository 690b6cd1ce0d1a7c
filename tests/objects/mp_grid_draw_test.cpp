/*
 * Draws a small grid through a replacement for the rectangle hook, which records each call, and
 * compares the record with the cells' expected areas and colours. The grid has 2 by 3 cells of 8
 * by 5 from (10, 20), with unequal sizes so that swapped axes would show.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "objects/motion/mp_grid.h"
#include "objects/objects_hooks.h"
#include "support/saved_floor_hooks.h"

namespace {

struct FilledCell {
    float x1, y1, x2, y2;
    uint32_t colour;
};

std::vector<FilledCell> g_filled;

void RecordFill(float x1, float y1, float x2, float y2, uint32_t colour) { g_filled.push_back({x1, y1, x2, y2, colour}); }

// Every cell becomes one filled rectangle over its area, column by column, red when blocked and
// green when free; without the draw floor's shapes nothing is drawn.
TEST(GridDrawing, EveryCellIsOneRectangleInItsColour) {
    SavedFloorHooks saved;
    g_filled.clear();
    ObjectsHooks_SetFillRectangle(RecordFill);
    const int32_t id = MPGrid_Create(10, 20, 2, 3, 8, 5);
    ASSERT_GE(id, 0);
    // Blocked in the reverse of drawing order, so the record must follow the grid and not the
    // order of adding.
    MPGrid_AddCell(id, 1, 2);
    MPGrid_AddCell(id, 0, 0);
    MPGrid_Draw(id);
    ASSERT_EQ(g_filled.size(), 6u);
    size_t at = 0;
    for (int32_t h = 0; h < 2; ++h) {
        // The vertical index runs fastest: cell (1, 2) is record 5 and covers (18, 30) to (26,
        // 35).
        for (int32_t v = 0; v < 3; ++v, ++at) {
            SCOPED_TRACE(testing::Message() << "cell " << h << "," << v);
            const FilledCell& cell = g_filled[at];
            EXPECT_EQ(cell.x1, 10.0f + 8 * h);
            EXPECT_EQ(cell.y1, 20.0f + 5 * v);
            EXPECT_EQ(cell.x2, 18.0f + 8 * h);
            EXPECT_EQ(cell.y2, 25.0f + 5 * v);
            const bool blocked = (h == 1 && v == 2) || (h == 0 && v == 0);
            // Red sits in the lowest byte of the colour.
            EXPECT_EQ(cell.colour, blocked ? 0x0000FFu : 0x008000u);
        }
    }
    g_filled.clear();
    MPGrid_Draw(id + 1);
    EXPECT_TRUE(g_filled.empty()) << "no grid of that id";
    // With no hook set, drawing an existing grid must do nothing.
    ObjectsHooks_SetFillRectangle(nullptr);
    MPGrid_Draw(id);
    EXPECT_TRUE(g_filled.empty());
    MPGrid_FreeAll();
}

} // namespace
