#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/textures/tpage_entry.h"
#include "draw/draw_registrars.h"
#include "draw/draw_state.h"
#include "draw/primitives/primitives.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "script/builtins/builtin_functions.h"
#include "script/gc/script_pointers.h"
#include "support/call_builtin.h"

namespace {

struct ColourV {
    float x, y, z;
    uint32_t colour;
};

// Shapes without a device: what each writes stays in the batch's pending run, read back here.
// Every test starts from an empty batch and the draw state's defaults.
class Shapes : public testing::Test {
protected:
    void SetUp() override {
        int32_t index;
        if (!Function_Find("draw_circle", &index)) RegisterGraphicsFunctions();
        Draw_ResetColour();
        Draw_InitDefaults();
        GR_SetDrawDepth(0.0f);
        GR_FlushBatch();
    }
    void TearDown() override {
        GR_FlushBatch();
        Draw_InitDefaults();
        Draw_ResetColour();
    }
    static PendingVertices Pending() { return VertexBatch_Pending(); }
    static std::vector<ColourV> Colour16() {
        const PendingVertices p = Pending();
        EXPECT_EQ(p.format, kVertexFormatColour);
        const auto* v = static_cast<const ColourV*>(p.vertices);
        return std::vector<ColourV>(v, v + p.count);
    }
    static std::vector<TexturedVertex> Textured24() {
        const PendingVertices p = Pending();
        EXPECT_EQ(p.format, kVertexFormatTextured);
        const auto* v = static_cast<const TexturedVertex*>(p.vertices);
        return std::vector<TexturedVertex>(v, v + p.count);
    }
};

TEST_F(Shapes, CirclePrecisionIsAMultipleOfFourFromFourToSixtyFour) {
    const struct {
        int32_t asked, kept;
    } cases[] = {{2, 4}, {33, 32}, {65, 64}, {30, 28}, {3, 4}, {100, 64}, {-7, 4}, {24, 24}, {64, 64}};
    for (const auto& c : cases) {
        Draw_SetCirclePrecision(c.asked);
        EXPECT_EQ(Draw_GetCirclePrecision(), c.kept) << c.asked;
        // The table goes once round the circle, its last entry back at the first.
        const DrawState& state = Draw_State();
        EXPECT_NEAR(state.circleCos[c.kept], 1.0f, 1e-5f);
        EXPECT_NEAR(state.circleSin[c.kept], 0.0f, 1e-5f);
        EXPECT_NEAR(state.circleCos[c.kept / 2], -1.0f, 1e-5f);
        EXPECT_NEAR(state.circleSin[c.kept / 4], 1.0f, 1e-5f);
    }
    // The built-ins read and set the same precision.
    CallBuiltin("draw_set_circle_precision", {RValue_Number(17)});
    EXPECT_EQ(CallBuiltinReal("draw_get_circle_precision", {}), 16.0);
}

// A filled circle is precision triangles about its centre, an outlined one a strip of
// precision + 1 points; every edge point on the circle about the offset centre.
TEST_F(Shapes, CirclesFollowThePrecision) {
    const struct {
        int32_t precision;
        bool outline;
        int32_t primitive, vertices;
    } cases[] = {{24, false, kPrimitiveTriangleList, 72},
                 {24, true, kPrimitiveLineStrip, 25},
                 {4, false, kPrimitiveTriangleList, 12},
                 {64, true, kPrimitiveLineStrip, 65}};
    Draw_SetColour(0x102030);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.precision << (c.outline ? " outlined" : " filled"));
        Draw_SetCirclePrecision(c.precision);
        GR_FlushBatch();
        Draw_Circle(50.0f, 40.0f, 10.0f, c.outline);
        EXPECT_EQ(Pending().primitive, c.primitive);
        const std::vector<ColourV> v = Colour16();
        ASSERT_EQ(static_cast<int32_t>(v.size()), c.vertices);
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(v[i].colour, Draw_GetColour());
            const bool centre = !c.outline && i % 3 == 0;
            const float distance = std::hypot(v[i].x - 51.0f, v[i].y - 41.0f);
            EXPECT_NEAR(distance, centre ? 0.0f : 10.0f, 1e-4f) << i;
        }
    }
}

// The offset goes onto the second corner before the corners are ordered, and a whole far edge is
// nudged past its pixel.
TEST_F(Shapes, RectangleCornersTakeTheOffsetBeforeOrdering) {
    const struct {
        float x1, y1, x2, y2;
        float left, top, right, bottom;
    } cases[] = {{10, 10, 20, 20, 10, 10, 21.01f, 21.01f},
                 {20, 20, 10, 10, 11, 11, 20.01f, 20.01f},
                 {10.5f, 3, 2, 7.25f, 3, 3, 10.5f, 8.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
        GR_FlushBatch();
        Draw_RectangleDrawColour(c.x1, c.y1, c.x2, c.y2, false);
        EXPECT_EQ(Pending().primitive, kPrimitiveTriangleFan);
        const std::vector<TexturedVertex> v = Textured24();
        ASSERT_EQ(v.size(), 5u);
        const float xs[5] = {c.left, c.right, c.right, c.left, c.left};
        const float ys[5] = {c.top, c.top, c.bottom, c.bottom, c.top};
        for (int i = 0; i < 5; ++i) {
            EXPECT_FLOAT_EQ(v[i].x, xs[i]) << i;
            EXPECT_FLOAT_EQ(v[i].y, ys[i]) << i;
        }
    }
}

// An outlined rectangle is a strip round its corners and then a point on each corner, each in its
// corner's colour joined to the draw alpha.
TEST_F(Shapes, OutlinedRectangleEndsWithItsCornerPoints) {
    Draw_SetAlpha(0.5f);
    Draw_Rectangle(0, 0, 9, 4, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, true);
    EXPECT_EQ(Pending().primitive, kPrimitivePointList);
    const std::vector<TexturedVertex> v = Textured24();
    ASSERT_EQ(v.size(), 4u);
    const uint32_t alpha = Alpha_ToByte(0.5f) << 24;
    const struct {
        float x, y;
        uint32_t colour;
    } corners[] = {{0, 0, 0x0000FF}, {10.01f, 0, 0x00FF00}, {10.01f, 5.01f, 0xFF0000}, {0, 5.01f, 0xFFFFFF}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, corners[i].x) << i;
        EXPECT_FLOAT_EQ(v[i].y, corners[i].y) << i;
        EXPECT_EQ(v[i].colour, alpha | corners[i].colour) << i;
    }
}

TEST_F(Shapes, WideLinesAndArrows) {
    // A horizontal wide line is a fan over the line grown by half the width on each side.
    Draw_LineWidth(0, 0, 10, 0, 4);
    EXPECT_EQ(Pending().primitive, kPrimitiveTriangleFan);
    std::vector<ColourV> v = Colour16();
    ASSERT_EQ(v.size(), 4u);
    const float wide[4][2] = {{1, 3}, {11, 3}, {11, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, wide[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, wide[i][1]) << i;
    }
    // The arrow's head: first corner, tip, second corner, its length at most the line's.
    GR_FlushBatch();
    Draw_Arrow(0, 0, 30, 0, 6);
    EXPECT_EQ(Pending().primitive, kPrimitiveTriangleList);
    const std::vector<TexturedVertex> head = Textured24();
    ASSERT_EQ(head.size(), 3u);
    const float expected[3][2] = {{25, 3}, {31, 1}, {25, -1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(head[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(head[i].y, expected[i][1]) << i;
    }
    // Lines of length 0 reserve nothing.
    const int32_t before = VertexBatch_Figures().reservations;
    Draw_LineWidth(5, 5, 5, 5, 3);
    Draw_LineWidthColour(5, 5, 5, 5, 3, 0, 0);
    Draw_Arrow(5, 5, 5, 5, 3);
    EXPECT_EQ(VertexBatch_Figures().reservations, before);
}

// A rounded rectangle is precision + 6 points: the centre, four quarter arcs and the first edge
// point again; outlined, the centre gives way to that first edge point.
TEST_F(Shapes, RoundRectanglesArePrecisionPlusSixPoints) {
    for (const bool outline : {false, true}) {
        for (const int32_t precision : {4, 24, 64}) {
            SCOPED_TRACE(testing::Message() << precision << (outline ? " outlined" : " filled"));
            Draw_SetCirclePrecision(precision);
            GR_FlushBatch();
            Draw_RoundRectColour(40, 20, 0, 0, 8, 6, 0x00FF00, 0x0000FF, outline);
            EXPECT_EQ(Pending().primitive, outline ? kPrimitiveLineStrip : kPrimitiveTriangleFan);
            const std::vector<TexturedVertex> v = Textured24();
            ASSERT_EQ(static_cast<int32_t>(v.size()), precision + 6);
            EXPECT_FLOAT_EQ(v.back().x, v[1].x);
            EXPECT_FLOAT_EQ(v.back().y, v[1].y);
            if (outline) {
                EXPECT_FLOAT_EQ(v[0].x, v[1].x);
            } else {
                EXPECT_FLOAT_EQ(v[0].x, (1 + 41.01f) / 2);
                EXPECT_EQ(v[0].colour & 0xFFFFFFu, 0x00FF00u);
            }
            // Every edge point inside the offset box, and the first on its right edge.
            for (size_t i = 1; i < v.size(); ++i) {
                EXPECT_GE(v[i].x, 1.0f - 1e-4f);
                EXPECT_LE(v[i].x, 41.01f + 1e-4f);
                EXPECT_GE(v[i].y, 1.0f - 1e-4f);
                EXPECT_LE(v[i].y, 21.01f + 1e-4f);
                EXPECT_EQ(v[i].colour & 0xFFFFFFu, 0x0000FFu);
            }
            EXPECT_NEAR(v[1].x, 41.01f, 1e-4f);
        }
    }
}

// The script's primitive keeps 1001 vertices, draws by its type's primitive count, and draws the
// same vertices again at a second end.
TEST_F(Shapes, PrimitiveBuilderKeepsAtMostOneThousandAndOneVertices) {
    CallBuiltin("draw_primitive_begin", {RValue_Number(kPrimitiveLineStrip)});
    for (int i = 0; i < 1002; ++i) CallBuiltin("draw_vertex", {RValue_Number(i), RValue_Number(2 * i)});
    EXPECT_EQ(Draw_State().builder.count, 1001);
    EXPECT_FLOAT_EQ(Draw_State().builder.vertices[1000].x, 1000.0f);
    CallBuiltin("draw_primitive_end", {});
    EXPECT_EQ(Pending().count, 1001);
    const std::vector<TexturedVertex> v = Textured24();
    EXPECT_FLOAT_EQ(v[7].x, 7.0f) << "no offset on built vertices";
    EXPECT_FLOAT_EQ(v[7].y, 14.0f);
    GR_FlushBatch();
    CallBuiltin("draw_primitive_end", {});
    EXPECT_EQ(Pending().count, 1001);

    const struct {
        int32_t type, vertices;
        bool draws;
    } cases[] = {{kPrimitivePointList, 1, true},  {kPrimitiveLineList, 1, false}, {kPrimitiveLineList, 2, true},
                 {kPrimitiveLineStrip, 1, false}, {kPrimitiveTriangleList, 2, false},
                 {kPrimitiveTriangleList, 3, true}, {kPrimitiveTriangleStrip, 2, false},
                 {kPrimitiveTriangleFan, 3, true}, {0, 9, false},  {7, 9, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.vertices << " vertices");
        GR_FlushBatch();
        Draw_PrimitiveBegin(c.type, -1);
        for (int i = 0; i < c.vertices; ++i) Draw_VertexColour(i, 0, 0x00FF00, 0.5f);
        const int32_t before = VertexBatch_Figures().reservations;
        Draw_PrimitiveEnd();
        EXPECT_EQ(VertexBatch_Figures().reservations - before, c.draws ? 1 : 0);
        if (c.draws) {
            EXPECT_EQ(Textured24()[0].colour, Alpha_ToByte(0.5f) << 24 | 0x00FF00u);
        }
    }
}

// A texture value must be a live texture, -1 or a frame handle the engine handed out.
TEST_F(Shapes, PrimitiveTexturesAreCheckedBeforeUse) {
    EXPECT_EQ(CallBuiltinError("draw_primitive_begin_texture", {RValue_Number(kPrimitiveTriangleList), RValue_Number(5)}),
              "Illegal texture supplied.");
    EXPECT_EQ(CallBuiltinError("draw_primitive_begin_texture",
                               {RValue_Number(kPrimitiveTriangleList), RValue_Number(123456789.0)}),
              "Illegal texture supplied.");
    EXPECT_EQ(CallBuiltinError("draw_primitive_begin_texture", {RValue_Number(kPrimitiveTriangleList), RValue_Number(-1)}),
              "");
    // A frame handle maps u and v onto its region of the page (here no page texture exists, so
    // they stay as given).
    TPageEntry entry{};
    entry.texture = -1;
    ScriptRecords_Add(&entry, ScriptRecordKind::FrameHandle);
    RValue handle = RValue_Number(0);
    RValue_SetPtr(&handle, &entry);
    EXPECT_EQ(CallBuiltinError("draw_primitive_begin_texture", {RValue_Number(kPrimitiveTriangleList), handle}), "");
    EXPECT_EQ(Draw_State().builder.entry, &entry);
    ScriptRecords_Remove(&entry);
    EXPECT_EQ(CallBuiltinError("draw_primitive_begin_texture", {RValue_Number(kPrimitiveTriangleList), handle}),
              "Illegal texture supplied.");
}

TEST_F(Shapes, VectorAndSkeletonSwitchesKeepTheirFlags) {
    EXPECT_EQ(CallBuiltinReal("draw_get_swf_aa_level", {}), 1.0);
    const struct {
        double level, kept;
    } levels[] = {{0.25, 0.25}, {-3, 0}, {7, 1}};
    for (const auto& l : levels) {
        CallBuiltin("draw_set_swf_aa_level", {RValue_Number(l.level)});
        EXPECT_EQ(CallBuiltinReal("draw_get_swf_aa_level", {}), l.kept) << l.level;
    }
    CallBuiltin("draw_enable_swf_aa", {RValue_Number(1)});
    EXPECT_TRUE(Draw_GetSwfAntiAlias());
    EXPECT_EQ(CallBuiltinReal("draw_get_enable_skeleton_blendmodes", {}), 0.0);
    EXPECT_EQ(CallBuiltinReal("draw_enable_skeleton_blendmodes", {RValue_Number(1)}), -1.0);
    EXPECT_EQ(CallBuiltinReal("draw_get_enable_skeleton_blendmodes", {}), 1.0);
}

} // namespace
