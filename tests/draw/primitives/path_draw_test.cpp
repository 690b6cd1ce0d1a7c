/*
 * Runs the draw_path built-in and checks the vertices it leaves in the batch's pending run, with
 * no pixels read. The fixture empties the path table and the batch and resets colour and depth
 * around each test. A test then adds a path, calls the built-in by script name and reads the strip
 * back before anything flushes it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "draw/draw_registrars.h"
#include "draw/primitives/path_draw.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "objects/motion/path.h"
#include "objects/motion/path_table.h"
#include "script/builtins/builtin_functions.h"
#include "support/call_builtin.h"

namespace {

// Strip() casts the batch's raw bytes to this type, so field order and the 16-byte size must match
// kVertexFormatColour.
struct StripVertex {
    float x, y, z;
    uint32_t colour;
};

class PathDrawing : public testing::Test {
protected:
    void SetUp() override {
        int32_t index;
        // Registration outlives a single test, so it is done only when the lookup fails.
        if (!Function_Find("draw_path", &index)) RegisterGraphicsFunctions();
        Path_FreeAll();
        Draw_ResetColour();
        GR_SetDrawDepth(0.0f);
        GR_FlushBatch();
    }
    void TearDown() override {
        GR_FlushBatch();
        GR_SetDrawDepth(0.0f);
        Path_FreeAll();
        Draw_ResetColour();
    }
    // Copies the vertices out, so the result doesn't depend on the batch's memory afterwards. A
    // wrong primitive or format is reported but doesn't stop the copy.
    static std::vector<StripVertex> Strip() {
        const PendingVertices p = VertexBatch_Pending();
        EXPECT_EQ(p.primitive, kPrimitiveLineStrip);
        EXPECT_EQ(p.format, kVertexFormatColour);
        const auto* v = static_cast<const StripVertex*>(p.vertices);
        return std::vector<StripVertex>(v, v + p.count);
    }
};

// A point every 4 pixels of the length, from the start to the end, each the path's position at
// its fraction, moved to start at (x, y) unless absolute, in the draw colour at the draw depth.
TEST_F(PathDrawing, PointsEveryFourPixelsFromStartToEnd) {
    const struct {
        bool closed, absolute;
        float x, y;
    } cases[] = {{false, true, 0, 0}, {false, true, 5, -3}, {false, false, 100, 50}, {true, false, 7, 9}};
    Draw_SetColour(0x3366CC);
    GR_SetDrawDepth(12.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.closed ? "closed" : "open") << (c.absolute ? " absolute" : " relative"));
        const int32_t index = Path_Add();
        CPath* path = Path_Find(index);
        path->Set(PATH_STRAIGHT, c.closed ? 1 : 0, 4, {{10, 10, 100}, {50, 10, 100}, {50, 30, 100}});
        // Empties the pending run, so the count read below belongs to this case alone.
        GR_FlushBatch();
        CallBuiltin("draw_path", {RValue_Number(index), RValue_Number(c.x), RValue_Number(c.y),
                                  RValue_Number(c.absolute ? 1 : 0)});
        const std::vector<StripVertex> v = Strip();
        const float length = c.closed ? 60.0f + std::sqrt(40.0f * 40.0f + 20.0f * 20.0f) : 60.0f;
        // The open path is 60 long: 15 steps, 16 points. Closing it adds the diagonal of about
        // 44.72, and 104.72 / 4 = 26.18 rounds to 26 steps, 27 points.
        const int32_t steps = static_cast<int32_t>(std::nearbyint(length / 4.0f));
        ASSERT_EQ(static_cast<int32_t>(v.size()), steps + 1);
        // Absolute paths stand at their own coordinates, whatever x and y say.
        const float dx = c.absolute ? 0.0f : c.x - 10.0f, dy = c.absolute ? 0.0f : c.y - 10.0f;
        for (int32_t k = 0; k <= steps; ++k) {
            const PathPoint at = path->GetPosition(static_cast<float>(k) / static_cast<float>(steps));
            EXPECT_FLOAT_EQ(v[k].x, at.x + dx) << k;
            EXPECT_FLOAT_EQ(v[k].y, at.y + dy) << k;
            EXPECT_EQ(v[k].z, 12.0f);
            // The top byte is the full alpha left by the colour reset in SetUp.
            EXPECT_EQ(v[k].colour, 0xFF3366CCu);
        }
        // The strip ends on the last point, or back on the first of a closed path.
        EXPECT_FLOAT_EQ(v.back().x, (c.closed ? 10.0f : 50.0f) + dx);
        EXPECT_FLOAT_EQ(v.back().y, (c.closed ? 10.0f : 30.0f) + dy);
    }
}

TEST_F(PathDrawing, ShortAndMissingPaths) {
    const int32_t index = Path_Add();
    Path_Find(index)->Set(PATH_STRAIGHT, 0, 4, {{0, 0, 100}, {1, 0, 100}});
    // Reservations are compared as a difference because the counter isn't reset here.
    const int32_t before = VertexBatch_Figures().reservations;
    CallBuiltin("draw_path", {RValue_Number(index), RValue_Number(0), RValue_Number(0), RValue_Number(1)});
    EXPECT_EQ(VertexBatch_Figures().reservations, before) << "a length of 1 rounds to no step";
    // SetUp emptied the table and one path was added, so index + 1 names none.
    EXPECT_EQ(CallBuiltinError("draw_path", {RValue_Number(index + 1), RValue_Number(0), RValue_Number(0), RValue_Number(1)}),
              "Trying to drawn non-existing path.");
}

} // namespace
