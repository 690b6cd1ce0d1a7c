#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "packbuilder/source.h"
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

} // namespace
