#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "packbuilder/source.h"
#include "packbuilder/tokenizer.h"
#include "packbuilder/vector_sprite_section.h"
#include "packbuilder/vector_sprite_writer.h"

namespace {

struct RefusedCase {
    const char* lines;
    const char* error;
};

// The vector lines a builder refuses, each with the reason it gives.
TEST(VectorSpriteSource, RefusesLinesOutOfPlace) {
    const RefusedCase cases[] = {
        {" vector 9\n", "a vector block's version is 4 to 8"},
        {" vector 3\n", "a vector block's version is 4 to 8"},
        {" group\n", "group comes after a shape"},
        {" shape 1 0 0 1 1\n fill solid 1\n", "fill comes after a group"},
        {" shape 1 0 0 1 1\n group\n fill_vertices 0 0\n", "fill_vertices comes after a subshape"},
        {" shape 1 0 0 1 1\n group\n polygon 0 -1 0 0 1 1\n", "a polygon has at least three points"},
        {" shape 1 0 0 1 1\n group\n subshape 0 -1\n fill_triangles 0 1\n", "in groups of 3"},
        {" shape 1 0 0 1 1\n group\n subshape 0 -1\n fill_vertices 0 0 1\n", "x y pairs"},
        {" shape 1 0 0 1 1\n group\n fill wavy\n", "unknown fill wavy"},
        {" bitmap 1 6 2 2 pages 0\n", "bitmap takes ID KIND WIDTH HEIGHT [page N]"},
        {" bitmap_data bytes 1\n", "bitmap_data comes after a bitmap"},
        {" bitmap 1 6 2 2\n bitmap_data bytes 256\n", "a byte"},
        {" item 0\n", "item comes after a frame"},
        {" frame 0 0 0 0\n item 0 depth\n", "depth takes 1 values"},
        {" damage characters 1\n", "damage comes after the record it damages"},
        {" vector_mask \"##\"\n vector_mask \"#\"\n", "the masks of a vector sprite must all be of one size"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.lines);
        const std::string source = std::string("sprite s {\n kind 1\n") + c.lines + "}\n";
        const packbuilder::BuildResult built = packbuilder::BuildFromSource(source, "pkg");
        EXPECT_NE(built.error.find(c.error), std::string::npos) << built.error;
    }
}

// The convex-polygon shorthand gives each corner the outward unit direction between its edges,
// whichever way round the points are listed.
TEST(VectorSpriteSource, APolygonsOffsetsPointOutwardEitherWayRound) {
    const std::vector<std::vector<float>> windings = {{0, 0, 10, 0, 10, 10, 0, 10}, {0, 0, 0, 10, 10, 10, 10, 0}};
    for (const std::vector<float>& points : windings) {
        packbuilder::VectorSubshapeSource s;
        packbuilder::FanConvexPolygon(points, &s);
        ASSERT_EQ(s.fillEdgeOffsets.size(), 8u);
        for (size_t i = 0; i < 4; ++i) {
            // Outward: away from the centre (5, 5).
            const float dx = points[2 * i] - 5.0f, dy = points[2 * i + 1] - 5.0f;
            EXPECT_NEAR(s.fillEdgeOffsets[2 * i], dx / std::sqrt(dx * dx + dy * dy), 1e-6);
            EXPECT_NEAR(s.fillEdgeOffsets[2 * i + 1], dy / std::sqrt(dx * dx + dy * dy), 1e-6);
        }
        EXPECT_EQ(s.fillTriangles, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(s.fillEdges, (std::vector<uint32_t>{0, 1, 1, 2, 2, 3, 3, 0}));
    }
}

// Twice the signed area of a triangle.
double Cross(const std::vector<float>& v, uint32_t a, uint32_t b, uint32_t c) {
    return (static_cast<double>(v[2 * b]) - v[2 * a]) * (static_cast<double>(v[2 * c + 1]) - v[2 * a + 1]) -
           (static_cast<double>(v[2 * c]) - v[2 * a]) * (static_cast<double>(v[2 * b + 1]) - v[2 * a + 1]);
}

// A square's stroke, 20 units wide and centred on its outline: mitred corners, a point inside and
// one outside each corner, the ring's two outlines as edges and the offsets pointing away from the
// stroke's body (out from the outer outline, in from the inner one).
TEST(VectorSpriteSource, ASquaresStrokeIsAMitredRingCentredOnItsOutline) {
    packbuilder::VectorSubshapeSource s;
    packbuilder::StrokeConvexPolygon({0, 0, 100, 0, 100, 100, 0, 100}, 20, &s);
    const float r = 1.0f / std::sqrt(2.0f);
    EXPECT_EQ(s.lineVertices, (std::vector<float>{10, 10, -10, -10, 90, 10, 110, -10, 90, 90, 110, 110, 10, 90, -10, 110}));
    const std::vector<float> offsets = {r, r, -r, -r, -r, r, r, -r, -r, -r, r, r, r, -r, -r, r};
    ASSERT_EQ(s.lineEdgeOffsets.size(), offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) EXPECT_NEAR(s.lineEdgeOffsets[i], offsets[i], 1e-6) << i;
    EXPECT_EQ(s.lineTriangles, (std::vector<uint32_t>{1, 3, 0, 0, 3, 2, 3, 5, 2, 2, 5, 4, 5, 7, 4, 4, 7, 6, 7, 1, 6, 6, 1, 0}));
    EXPECT_EQ(s.lineEdges, (std::vector<uint32_t>{1, 3, 0, 2, 3, 5, 2, 4, 5, 7, 4, 6, 7, 1, 6, 0}));
    EXPECT_TRUE(s.fillVertices.empty());
}

// Whatever its corners and winding, a polygon's stroke covers the ring between its outer and inner
// outlines once: the triangles' areas sum to the ring's, none is empty, every index names a point
// and every point has a unit offset; a corner too sharp for a mitre within four half widths is
// bevelled (two outer points, and a triangle and an edge between them).
TEST(VectorSpriteSource, APolygonsStrokeCoversItsRingOnceWithBevelsAtSharpCorners) {
    const struct {
        const char* how;
        std::vector<float> points;
        float width;
        size_t bevels;
    } cases[] = {
        {"a square", {0, 0, 400, 0, 400, 400, 0, 400}, 40, 0},
        {"a square the other way round", {0, 0, 0, 400, 400, 400, 400, 0}, 40, 0},
        {"a hexagon", {100, 0, 300, 0, 400, 173, 300, 346, 100, 346, 0, 173}, 30, 0},
        {"a sliver of a triangle", {0, 0, 1000, 0, 0, 100}, 20, 1},
        {"a needle", {0, 0, 1000, 30, 0, 60}, 10, 1},
        {"a flat triangle", {0, 0, 1000, 0, 500, 40}, 10, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        packbuilder::VectorSubshapeSource s;
        packbuilder::StrokeConvexPolygon(c.points, c.width, &s);
        const size_t corners = c.points.size() / 2, points = s.lineVertices.size() / 2;
        EXPECT_EQ(points, 2 * corners + c.bevels);
        EXPECT_EQ(s.lineTriangles.size(), 3 * (2 * corners + c.bevels));
        EXPECT_EQ(s.lineEdges.size(), 2 * (2 * corners + c.bevels));
        ASSERT_EQ(s.lineEdgeOffsets.size(), s.lineVertices.size());
        for (size_t i = 0; i < points; ++i)
            EXPECT_NEAR(std::hypot(s.lineEdgeOffsets[2 * i], s.lineEdgeOffsets[2 * i + 1]), 1.0, 1e-6) << i;
        for (uint32_t index : s.lineTriangles) ASSERT_LT(index, points);
        for (uint32_t index : s.lineEdges) ASSERT_LT(index, points);
        // The outer outline's edges are those whose points' offsets lead away from the centre.
        double cx = 0, cy = 0;
        for (size_t i = 0; i < corners; ++i) {
            cx += c.points[2 * i] / static_cast<double>(corners);
            cy += c.points[2 * i + 1] / static_cast<double>(corners);
        }
        double outer = 0, inner = 0;
        for (size_t e = 0; e + 1 < s.lineEdges.size(); e += 2) {
            const uint32_t a = s.lineEdges[e], b = s.lineEdges[e + 1];
            const double away = s.lineEdgeOffsets[2 * a] * (s.lineVertices[2 * a] - cx) +
                                s.lineEdgeOffsets[2 * a + 1] * (s.lineVertices[2 * a + 1] - cy);
            const double twice = static_cast<double>(s.lineVertices[2 * a]) * s.lineVertices[2 * b + 1] -
                                 static_cast<double>(s.lineVertices[2 * b]) * s.lineVertices[2 * a + 1];
            (away > 0 ? outer : inner) += twice / 2;
        }
        double covered = 0;
        for (size_t t = 0; t < s.lineTriangles.size(); t += 3) {
            const double twice = Cross(s.lineVertices, s.lineTriangles[t], s.lineTriangles[t + 1], s.lineTriangles[t + 2]);
            EXPECT_GT(std::abs(twice), 1e-3) << "triangle " << t / 3;
            covered += std::abs(twice) / 2;
        }
        EXPECT_NEAR(covered, std::abs(outer) - std::abs(inner), 1e-3 * covered);
        // No outer point lies further than four half widths from its corner.
        for (size_t i = 0; i < points; ++i) {
            double nearest = 1e30;
            for (size_t k = 0; k < corners; ++k)
                nearest = std::min<double>(nearest, std::hypot(s.lineVertices[2 * i] - c.points[2 * k],
                                                       s.lineVertices[2 * i + 1] - c.points[2 * k + 1]));
            EXPECT_LE(nearest, 4.0 * c.width / 2 + 1e-3) << i;
        }
    }
}

// Reads vector lines as a sprite section does, into `v`; false with the error.
::testing::AssertionResult ReadVectorLines(const std::string& text, packbuilder::VectorSpriteSource* v) {
    std::vector<packbuilder::Token> tokens;
    std::string error;
    if (!packbuilder::Tokenize(text, 1, &tokens, &error)) return ::testing::AssertionFailure() << error;
    packbuilder::Package package;
    packbuilder::SourceContext context(package, "pkg");
    packbuilder::VectorSectionState state;
    for (const std::vector<packbuilder::Token>& line : packbuilder::SplitLines(tokens))
        if (!packbuilder::ParseVectorLine(context, line, v, &state)) return ::testing::AssertionFailure() << context.Error();
    return ::testing::AssertionSuccess();
}

// The source's polygon line: a line style outlines it at that line colour's width (one pixel, 20
// units, unless the line gives one; the default too for a style past the list, which draws
// nothing), and -1 leaves it without a stroke; a width must be above 0.
TEST(VectorSpriteSource, APolygonWithALineStyleCarriesItsStroke) {
    const std::vector<float> square = {0, 0, 200, 0, 200, 200, 0, 200};
    const struct {
        const char* lines;
        float width; // 0: no stroke
    } cases[] = {
        {"line_colour 0xFF000000\npolygon 0 0 0 0 200 0 200 200 0 200\n", 20},
        {"line_colour 0xFF000000 width 60 0xFF0000FF\npolygon 0 0 0 0 200 0 200 200 0 200\n", 60},
        {"line_colour 0xFF000000 width 60 0xFF0000FF\npolygon 0 1 0 0 200 0 200 200 0 200\n", 20},
        {"line_colour 0xFF000000 width 60\npolygon -1 3 0 0 200 0 200 200 0 200\n", 20},
        {"line_colour 0xFF000000 width 60\npolygon 0 -1 0 0 200 0 200 200 0 200\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        packbuilder::VectorSpriteSource v;
        ASSERT_TRUE(ReadVectorLines(std::string("shape 1 0 0 200 200\ngroup\nfill solid 1\n") + c.lines, &v));
        const packbuilder::VectorSubshapeSource& read = v.characters.at(0).groups.at(0).subshapes.at(0);
        packbuilder::VectorSubshapeSource expected;
        packbuilder::FanConvexPolygon(square, &expected);
        if (c.width > 0) packbuilder::StrokeConvexPolygon(square, c.width, &expected);
        EXPECT_EQ(read.fillVertices, expected.fillVertices);
        EXPECT_EQ(read.fillTriangles, expected.fillTriangles);
        EXPECT_EQ(read.lineVertices, expected.lineVertices);
        EXPECT_EQ(read.lineTriangles, expected.lineTriangles);
        EXPECT_EQ(read.lineEdges, expected.lineEdges);
        EXPECT_EQ(read.lineEdgeOffsets, expected.lineEdgeOffsets);
        EXPECT_EQ(read.lineVertices.empty(), c.width == 0);
    }
    packbuilder::VectorSpriteSource v;
    EXPECT_FALSE(ReadVectorLines("shape 1 0 0 1 1\ngroup\nline_colour 0xFF000000 width 0\n", &v));
    EXPECT_FALSE(ReadVectorLines("shape 1 0 0 1 1\ngroup\nline_colour 0xFF000000 width\n", &v));
    const packbuilder::BuildResult refused = packbuilder::BuildFromSource(
        "sprite s {\n kind 1\n shape 1 0 0 1 1\n group\n line_colour 0xFF000000 width -2\n}\n", "pkg");
    EXPECT_NE(refused.error.find("pkg:5: a line's width is a number above 0"), std::string::npos) << refused.error;
}

} // namespace
