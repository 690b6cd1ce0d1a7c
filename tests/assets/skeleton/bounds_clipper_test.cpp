// Debian's Boost.Geometry still includes a header Boost itself marks deprecated; the note it
// prints says nothing about this code.
#ifndef BOOST_ALLOW_DEPRECATED_HEADERS
#define BOOST_ALLOW_DEPRECATED_HEADERS
#endif
// The algorithms the references use, not the whole library: its umbrella header takes a third
// longer to compile, in the largest test batch.
#include <boost/geometry/algorithms/append.hpp>
#include <boost/geometry/algorithms/area.hpp>
#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/algorithms/covered_by.hpp>
#include <boost/geometry/algorithms/intersection.hpp>
#include <boost/geometry/algorithms/intersects.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/geometries/segment.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "assets/skeleton/bounds.h"
#include "assets/skeleton/region_vertices.h"
#include "assets/skeleton/clipper.h"
#include "assets/skeleton/skeleton_fixture.h"

namespace {

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<BgPoint>;
using BgLine = bg::model::linestring<BgPoint>;
using BgSegment = bg::model::segment<BgPoint>;

// Builds a closed Boost polygon from a flat x, y list. The first point is appended again because
// Boost's default ring is closed, so the list needs at least one whole point; an odd trailing
// float is ignored.
BgPolygon ToPolygon(const float* xy, size_t floats) {
    BgPolygon polygon;
    for (size_t i = 0; i + 1 < floats; i += 2) bg::append(polygon.outer(), BgPoint(xy[i], xy[i + 1]));
    bg::append(polygon.outer(), BgPoint(xy[0], xy[1]));
    // Boost's default ring runs clockwise and has negative area in the other direction. This
    // reverses counter-clockwise input such as the L, so the areas the tests sum are positive.
    bg::correct(polygon);
    return polygon;
}

// Closes the outline into a line rather than a polygon, so that intersects reports contact with
// the edges alone. Against a polygon, a segment lying wholly inside would count as a hit too.
BgLine ToRing(const float* xy, size_t floats) {
    BgLine ring;
    for (size_t i = 0; i + 1 < floats; i += 2) bg::append(ring, BgPoint(xy[i], xy[i + 1]));
    bg::append(ring, BgPoint(xy[0], xy[1]));
    return ring;
}

// Two concave boxes on a bone moved off the origin: an L and a C, in that draw order.
const char kBoundsSkeleton[] = R"({
  "bones": [{"name": "root"}, {"name": "body", "parent": "root", "x": 100, "y": 50}],
  "slots": [{"name": "l", "bone": "body", "attachment": "l"}, {"name": "c", "bone": "root", "attachment": "c"},
            {"name": "off", "bone": "root"}],
  "skins": [{"name": "default", "attachments": {
    "l": {"l": {"type": "boundingbox", "vertexCount": 6, "vertices": [0, 0, 40, 0, 40, 10, 10, 10, 10, 40, 0, 40]}},
    "c": {"c": {"type": "boundingbox", "vertexCount": 8,
                "vertices": [200, 0, 240, 0, 240, 10, 210, 10, 210, 30, 240, 30, 240, 40, 200, 40]}}}}]})";

class SkeletonBoundsTest : public SkeletonTest {};

// Takes Boost as the reference: the bounds' polygons are copied into Boost shapes, and for each
// point and segment both sides must name the same attachment, or none. World transforms are
// computed before SkBounds_Update because the polygons are expected in world coordinates.
TEST_F(SkeletonBoundsTest, PolygonsBoxAndQueriesAgreeWithBoostGeometry) {
    Load(kBoundsSkeleton);
    SkSkeleton_UpdateWorldTransform(skeleton);
    SkBounds* bounds = SkBounds_Create();
    SkBounds_Update(bounds, skeleton, true);
    ASSERT_EQ(bounds->count, 2);
    EXPECT_EQ(bounds->boundingBoxes[0]->name, "l");
    // The L's corner (0, 0) sits on "body", 100, 50 from the root. So the L spans x 100 to 140 and
    // y 50 to 90, the C x 200 to 240 and y 0 to 40, and the box around both 100 to 240 by 0 to 90.
    EXPECT_FLOAT_EQ(bounds->polygons[0][0], 100);
    EXPECT_FLOAT_EQ(bounds->polygons[0][1], 50);
    EXPECT_FLOAT_EQ(bounds->minX, 100);
    EXPECT_FLOAT_EQ(bounds->minY, 0);
    EXPECT_FLOAT_EQ(bounds->maxX, 240);
    EXPECT_FLOAT_EQ(bounds->maxY, 90);
    EXPECT_TRUE(SkBounds_BoxContainsPoint(bounds, 150, 45));
    EXPECT_FALSE(SkBounds_BoxContainsPoint(bounds, 99, 45));

    std::vector<BgPolygon> polygons;
    std::vector<BgLine> rings;
    for (int32_t i = 0; i < bounds->count; ++i) {
        polygons.push_back(ToPolygon(bounds->polygons[i].data(), bounds->polygons[i].size()));
        rings.push_back(ToRing(bounds->polygons[i].data(), bounds->polygons[i].size()));
    }
    // Picked around edges and notches: (130, 70) is in the open quarter of the L, (220, 20) in the
    // mouth of the C, (100, 50) and (200, 40) are corners, and (99.5, 70) and (205, 40.5) miss an
    // edge by half a unit.
    const float kPoints[][2] = {
        {105, 55},  {125, 55},  {130, 70},  {105, 85},  {100, 50},  {140, 55},  {120, 60},  {110, 75},  {110, 90},
        {99.5f, 70}, {141, 55}, {205, 20},  {220, 20},  {215, 5},   {225, 35},  {210, 20},  {240, 5},   {239.9f, 35},
        {230, 20},  {0, 0},     {170, 20},  {200, 40},  {205, 40.5f},
    };
    for (const auto& point : kPoints) {
        SCOPED_TRACE(std::to_string(point[0]) + "," + std::to_string(point[1]));
        const SkBoundingBoxAttachment* expected = nullptr;
        for (size_t i = 0; i < polygons.size() && expected == nullptr; ++i) {
            // covered_by counts the boundary as inside, so points on an edge or corner must be
            // found as well. Stopping at the first match ties the expected answer to the order of
            // the polygons.
            if (bg::covered_by(BgPoint(point[0], point[1]), polygons[i])) expected = bounds->boundingBoxes[i];
        }
        EXPECT_EQ(SkBounds_ContainsPoint(bounds, point[0], point[1]), expected);
    }
    // (105, 55) to (108, 58) lies inside the L without touching an edge, so nothing is expected.
    // (240, 40) to (250, 50) touches the C at one corner and counts. (0, 0) to (300, 100) crosses
    // the box but misses both shapes: y is about 47 at x = 140, below the L, and 67 at x = 200,
    // above the C.
    const float kSegments[][4] = {
        {90, 55, 150, 55},   {105, 55, 108, 58}, {120, 70, 130, 80}, {95, 45, 99, 49},   {120, 60, 120, 100},
        {100, 95, 100, 40},  {150, 20, 250, 20}, {212, 15, 220, 25}, {205, 5, 205, 35},  {0, 0, 300, 100},
        {240, 40, 250, 50},  {140, 60, 200, 60}, {211, 12, 230, 28}, {160, 0, 160, 100}, {205, 45, 235, 45},
    };
    for (const auto& segment : kSegments) {
        SCOPED_TRACE(std::to_string(segment[0]) + "," + std::to_string(segment[1]) + " " + std::to_string(segment[2]) + "," +
                     std::to_string(segment[3]));
        const BgSegment line(BgPoint(segment[0], segment[1]), BgPoint(segment[2], segment[3]));
        const SkBoundingBoxAttachment* expected = nullptr;
        for (size_t i = 0; i < rings.size() && expected == nullptr; ++i) {
            if (bg::intersects(line, rings[i])) expected = bounds->boundingBoxes[i];
        }
        EXPECT_EQ(SkBounds_IntersectsSegment(bounds, segment[0], segment[1], segment[2], segment[3]), expected);
    }

    // Without bounding boxes shown there are no polygons and an empty box.
    SkSkeleton_SetAttachment(skeleton, "l", nullptr);
    SkSkeleton_SetAttachment(skeleton, "c", "");
    // The same bounds object is used again, so this update has to drop what the first one stored:
    // count goes from 2 to 0 and maxX from 240 to 0.
    SkBounds_Update(bounds, skeleton, true);
    EXPECT_EQ(bounds->count, 0);
    EXPECT_EQ(SkBounds_ContainsPoint(bounds, 105, 55), nullptr);
    EXPECT_FLOAT_EQ(bounds->maxX, 0);
    SkBounds_Dispose(bounds);
}

// A concave clipping polygon (a U), on a slot before the slot it ends at.
const char kClipSkeleton[] = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "mask", "bone": "root", "attachment": "u"}, {"name": "drawn", "bone": "root"}],
  "skins": [{"name": "default", "attachments": {
    "mask": {"u": {"type": "clipping", "end": "drawn", "vertexCount": 8,
                   "vertices": [0, 0, 30, 0, 30, 30, 20, 30, 20, 10, 10, 10, 10, 30, 0, 30]}}}}]})";

// Clips one triangle at a time and checks total area against Boost's intersection, winding against
// the input, and texture coordinates against a known function of position. The summed area catches
// both faults of a bad split: a gap lowers it and an overlap raises it.
TEST_F(SkeletonBoundsTest, ClippedTrianglesCoverTheirIntersectionWithAConcavePolygon) {
    Load(kClipSkeleton);
    SkSkeleton_UpdateWorldTransform(skeleton);
    SkSlot* mask = skeleton->slots[0];
    const auto* clip = static_cast<const SkClippingAttachment*>(mask->attachment);
    SkClipper* clipper = SkClipper_Create();
    EXPECT_FALSE(SkClipper_IsClipping(clipper));
    EXPECT_EQ(SkClipper_ClipStart(clipper, mask, clip), 3); // the base and the two uprights
    EXPECT_TRUE(SkClipper_IsClipping(clipper));
    // Repeats the vertices of the JSON. They serve as world coordinates only because the root bone
    // has no offset, rotation or scale.
    const float clipVertices[] = {0, 0, 30, 0, 30, 30, 20, 30, 20, 10, 10, 10, 10, 30, 0, 30};
    const BgPolygon clipPolygon = ToPolygon(clipVertices, 16);

    // Texture coordinates a linear function of position: u = 0.01 x + 0.002 y + 0.1, v = -0.004 x + 0.02 y + 0.3.
    auto u = [](double x, double y) { return 0.01 * x + 0.002 * y + 0.1; };
    auto v = [](double x, double y) { return -0.004 * x + 0.02 * y + 0.3; };
    const float kTriangles[][6] = {
        {-5, -5, 35, -5, 15, 40},   // over the whole U
        {12, 15, 18, 15, 15, 28},   // inside the notch: nothing left
        {2, 2, 8, 2, 5, 8},         // wholly inside
        {15, 35, 5, 5, 25, 5},      // clockwise, across the notch
        {-10, 20, 40, 20, 15, 21},  // a thin sliver across both arms
        {50, 50, 60, 50, 55, 60},   // outside
    };
    for (const auto& triangle : kTriangles) {
        SCOPED_TRACE(std::to_string(triangle[0]) + "," + std::to_string(triangle[1]));
        float uvs[6];
        for (int k = 0; k < 3; ++k) {
            uvs[2 * k] = static_cast<float>(u(triangle[2 * k], triangle[2 * k + 1]));
            uvs[2 * k + 1] = static_cast<float>(v(triangle[2 * k], triangle[2 * k + 1]));
        }
        const uint16_t indices[] = {0, 1, 2};
        // The 3 counts indices, not triangles. The loop below reads the whole output, so each call
        // has to replace the result of the one before, or leftovers would be added to this
        // triangle's area.
        SkClipper_ClipTriangles(clipper, triangle, indices, 3, uvs);
        ASSERT_EQ(clipper->clippedTriangles.size() % 3, 0u);
        double area = 0;
        const bool clockwise = (triangle[2] - triangle[0]) * (triangle[5] - triangle[1]) - (triangle[3] - triangle[1]) * (triangle[4] - triangle[0]) < 0;
        for (size_t t = 0; t < clipper->clippedTriangles.size(); t += 3) {
            const float* p = clipper->clippedVertices.data();
            const int a = clipper->clippedTriangles[t], b = clipper->clippedTriangles[t + 1], c = clipper->clippedTriangles[t + 2];
            const double signedArea = ((p[2 * b] - p[2 * a]) * (p[2 * c + 1] - p[2 * a + 1]) -
                                       (p[2 * b + 1] - p[2 * a + 1]) * (p[2 * c] - p[2 * a])) / 2;
            EXPECT_LE(clockwise ? signedArea : -signedArea, 1e-9); // the drawn triangle's winding is kept
            area += std::fabs(signedArea);
        }
        std::vector<BgPolygon> intersection;
        // The U is concave, so one triangle can leave several pieces: the sliver at y 20 to 21
        // meets both uprights and leaves a piece in each.
        bg::intersection(ToPolygon(triangle, 6), clipPolygon, intersection);
        double expected = 0;
        for (const BgPolygon& piece : intersection) expected += bg::area(piece);
        // The tolerance grows with the area but stays at least 0.001, so it also works when
        // nothing should be left. The triangle wholly inside has area 18 and may be off by 0.019.
        EXPECT_NEAR(area, expected, 1e-3 * (1 + expected));
        for (size_t k = 0; k < clipper->clippedVertices.size(); k += 2) {
            const double x = clipper->clippedVertices[k], y = clipper->clippedVertices[k + 1];
            // Interpolating a linear function over a triangle reproduces it, so the formula gives
            // the right value at a new corner without knowing which edge was cut. Vertices and UVs
            // are parallel arrays, hence the shared k.
            EXPECT_NEAR(clipper->clippedUVs[k], u(x, y), 1e-5);
            EXPECT_NEAR(clipper->clippedUVs[k + 1], v(x, y), 1e-5);
        }
    }
    SkClipper_ClipEndSlot(clipper, mask); // not the end slot
    EXPECT_TRUE(SkClipper_IsClipping(clipper));
    SkClipper_ClipEndSlot(clipper, skeleton->slots[1]);
    EXPECT_FALSE(SkClipper_IsClipping(clipper));
    SkClipper_Dispose(clipper);
}

// The clipping polygon's convex parts: each convex (counter-clockwise), together covering the
// polygon exactly (areas by Boost.Geometry), a convex polygon one part and a concave one fewer
// parts than its triangles.
TEST_F(SkeletonBoundsTest, AClippingPolygonSplitsIntoFewConvexPartsThatCoverIt) {
    const struct {
        const char* what;
        std::vector<float> vertices;
        // The star has 5 reflex corners, hence 11, and the comb 4, hence 9.
        int most; // parts at most: the fewest possible for the simple shapes, else 2 r + 1 for r reflex corners
    } kCases[] = {
        {"square", {0, 0, 10, 0, 10, 10, 0, 10}, 1},
        {"hexagon, clockwise", {0, 0, -5, 8, 0, 16, 10, 16, 15, 8, 10, 0}, 1},
        {"U", {0, 0, 30, 0, 30, 30, 20, 30, 20, 10, 10, 10, 10, 30, 0, 30}, 3},
        {"L", {0, 0, 20, 0, 20, 5, 5, 5, 5, 20, 0, 20}, 2},
        {"star", {0, 10, 3, 3, 10, 2, 4, -2, 6, -9, 0, -4, -6, -9, -4, -2, -10, 2, -3, 3}, 11},
        {"comb", {0, 0, 40, 0, 40, 20, 35, 5, 30, 20, 25, 5, 20, 20, 15, 5, 10, 20, 5, 5, 0, 20}, 9},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.what);
        // The fixture holds one skeleton and each case loads its own, so the previous one is freed
        // by hand. Clearing the pointers keeps them from dangling until Load sets them again;
        // googletest itself calls TearDown once more after the last case.
        TearDown();
        data = nullptr;
        skeleton = nullptr;
        std::string vertices;
        for (float v : test.vertices) vertices += (vertices.empty() ? "" : ", ") + std::to_string(v);
        Load(R"({"bones": [{"name": "root"}], "slots": [{"name": "mask", "bone": "root", "attachment": "c"}],
                 "skins": [{"name": "default", "attachments": {"mask": {"c": {"type": "clipping", "vertexCount": )" +
             std::to_string(test.vertices.size() / 2) + R"(, "vertices": [)" + vertices + "]}}}}]}");
        SkSkeleton_UpdateWorldTransform(skeleton);
        SkSlot* mask = skeleton->slots[0];
        SkClipper* clipper = SkClipper_Create();
        const int32_t parts = SkClipper_ClipStart(clipper, mask, static_cast<const SkClippingAttachment*>(mask->attachment));
        const int triangles = static_cast<int>(test.vertices.size() / 2) - 2;
        EXPECT_GE(parts, 1);
        EXPECT_LE(parts, test.most);
        // For the star and the comb this is the tighter limit: the star's 10 corners make 8
        // triangles, so at most 7 parts. The max matters for a lone triangle, where the
        // subtraction gives 0.
        EXPECT_LE(parts, std::max(1, triangles - 1)) << "fewer parts than triangles";
        double area = 0;
        for (int32_t p = 0; p < parts; ++p) {
            // partEnds holds running ends counted in vertices, so a part starts where the one
            // before it stops. With ends 4 and 8, part 1 has vertices 4 to 7 and its floats start
            // at index 8.
            const int32_t start = p == 0 ? 0 : clipper->partEnds[static_cast<size_t>(p - 1)];
            const int32_t end = clipper->partEnds[static_cast<size_t>(p)];
            const float* points = &clipper->parts[static_cast<size_t>(start) * 2];
            const int32_t n = end - start;
            ASSERT_GE(n, 3);
            for (int32_t i = 0; i < n; ++i) {
                const float* a = &points[2 * i];
                const float* b = &points[2 * ((i + 1) % n)];
                const float* c = &points[2 * ((i + 2) % n)];
                // The cross product over three successive corners is positive for a left turn and
                // zero for a straight run. It must hold for the clockwise hexagon too, so the
                // parts are counter-clockwise whatever the input's direction. The small negative
                // limit absorbs rounding.
                EXPECT_GE((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), -1e-4) << "part " << p << " turns back at " << i;
            }
            area += bg::area(ToPolygon(points, static_cast<size_t>(n) * 2));
        }
        // Convex parts could still overlap or leave holes, so their areas must add up as well: for
        // the L, 20 * 5 + 5 * 15 = 175.
        EXPECT_NEAR(area, bg::area(ToPolygon(test.vertices.data(), test.vertices.size())), 1e-3);
        SkClipper_Dispose(clipper);
    }
}

// Loads three regions that each stand for a 16 x 8 image, packed plainly, turned and trimmed.
// World corners are checked for all three, and page coordinates for the first two.
TEST_F(SkeletonBoundsTest, ACornersAndUVsOfRegionsFollowTheirBoneAndPacking) {
    const char atlasText[] =
        "page.png\nsize: 64, 32\n"
        "flat\n  xy: 0, 0\n  size: 16, 8\n"
        "turned\n  rotate: true\n  xy: 16, 0\n  size: 16, 8\n"
        "trimmed\n  xy: 32, 0\n  size: 12, 6\n  orig: 16, 8\n  offset: 2, 1\n";
    Load(R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 5, "y": 5, "rotation": 30}],
             "slots": [{"name": "s", "bone": "arm"}],
             "skins": [{"name": "default", "attachments": {"s": {
               "flat": {"x": 1, "y": 2, "rotation": 90, "width": 16, "height": 8},
               "turned": {"width": 16, "height": 8},
               "trimmed": {"width": 16, "height": 8}}}}]})",
         atlasText);
    SkSkeleton_UpdateWorldTransform(skeleton);
    const SkBone* arm = Bone("arm");
    auto expectCorners = [&](const char* name, const float (&local)[8]) {
        SCOPED_TRACE(name);
        auto* region = static_cast<SkRegionAttachment*>(SkSkeleton_GetAttachment(skeleton, 0, name));
        ASSERT_NE(region, nullptr);
        float world[8];
        SkRegionAttachment_ComputeWorldVertices(region, arm, world, 0, 2);
        const float c = std::cos(30 * kTestDeg), s = std::sin(30 * kTestDeg);
        for (int i = 0; i < 8; i += 2) {
            EXPECT_NEAR(world[i], 5 + c * local[i] - s * local[i + 1], 1e-4f);
            EXPECT_NEAR(world[i + 1], 5 + s * local[i] + c * local[i + 1], 1e-4f);
        }
    };
    // Bottom left, upper left, upper right, bottom right; "flat" turned 90 degrees about (1, 2).
    expectCorners("flat", {1 + 4, 2 - 8, 1 - 4, 2 - 8, 1 - 4, 2 + 8, 1 + 4, 2 + 8});
    // Turning changes only how the image is packed, so the corners stay at half its size, 8 by 4,
    // around the bone.
    expectCorners("turned", {-8, -4, -8, 4, 8, 4, 8, -4});
    // The quad covers just the 12 x 6 packed pixels: its left is -8 + 2 = -6 and its bottom -4 + 1
    // = -3, which puts the right at 6 and the top at 3.
    expectCorners("trimmed", {-6, -3, -6, 3, 6, 3, 6, -3});

    const auto* flat = static_cast<SkRegionAttachment*>(SkSkeleton_GetAttachment(skeleton, 0, "flat"));
    const float flatUVs[8] = {0, 0.25f, 0, 0, 0.25f, 0, 0.25f, 0.25f};
    // v runs down the page, so the bottom corners have the larger v, 8 / 32 = 0.25, and the right
    // ones u = 16 / 64 = 0.25. The corner order is that of the world vertices.
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(flat->uvs[i], flatUVs[i]) << i;
    // Packed turned: 8 across and 16 down, its bottom left at the packed image's top left.
    const auto* turned = static_cast<SkRegionAttachment*>(SkSkeleton_GetAttachment(skeleton, 0, "turned"));
    const float turnedUVs[8] = {0.25f, 0, 0.375f, 0, 0.375f, 0.5f, 0.25f, 0.5f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(turned->uvs[i], turnedUVs[i]) << i;
}

TEST_F(SkeletonBoundsTest, MeshWorldVerticesFollowTheirBoneAndUVsTheirRegion) {
    const char atlasText[] = "page.png\nsize: 64, 64\nturned\n  rotate: true\n  xy: 32, 0\n  size: 32, 16\n";
    Load(R"({"bones": [{"name": "root", "x": 3, "y": -2, "scaleX": 2}],
             "slots": [{"name": "s", "bone": "root", "attachment": "m"}],
             "skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "turned",
               "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2], "vertices": [0, 0, 10, 0, 0, 10]}}}}]})",
         atlasText);
    SkSkeleton_UpdateWorldTransform(skeleton);
    const auto* mesh = static_cast<const SkMeshAttachment*>(skeleton->slots[0]->attachment);
    float world[6];
    SkVertexAttachment_ComputeWorldVertices(mesh, skeleton->slots[0], 0, 6, world, 0, 2);
    const float expected[6] = {3, -2, 23, -2, 3, 8};
    // The root doubles x and sits at (3, -2), so (10, 0) becomes (3 + 20, -2) and (0, 10) becomes
    // (3, 8).
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(world[i], expected[i]) << i;
    // The image's top left lands at the packed area's top right; its top right at bottom right.
    const float uvs[6] = {0.75f, 0, 0.75f, 0.5f, 0.5f, 0};
    // Turned, the 32 x 16 region fills x 32 to 48 and y 0 to 32 of the 64 x 64 page, so u lies in
    // 0.5 to 0.75 and v in 0 to 0.5. The UVs in the JSON are relative to the image and have to be
    // mapped into that area.
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(mesh->uvs[i], uvs[i]) << i;
}

TEST_F(SkeletonBoundsTest, MeshUVsSkipTheWhitespaceStrippedFromTheirRegion) {
    // Both regions are 16 x 8 images packed as 12 x 6 at offset (2, 1) from the bottom left, so
    // image pixel (ix, iy), y down, is packed pixel (ix - 2, iy - 1); a turned region puts packed
    // pixel (px, py) of its w x h image at (h - py, px) from its corner, turned clockwise.
    const char atlasText[] =
        "page.png\nsize: 64, 64\n"
        "trimmed\n  xy: 8, 4\n  size: 12, 6\n  orig: 16, 8\n  offset: 2, 1\n"
        "turnedTrimmed\n  rotate: true\n  xy: 32, 16\n  size: 12, 6\n  orig: 16, 8\n  offset: 2, 1\n"
        "whole\n  xy: 40, 40\n  size: 16, 8\n";
    const char* kRegions[] = {"trimmed", "turnedTrimmed", "whole"};
    // Must stay equal to the uvs in the JSON below, since the expected page positions are worked
    // out from these.
    const float kUVs[] = {0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 0.25f, 0.125f, 0.875f};
    std::string attachments;
    for (const char* name : kRegions) {
        attachments += std::string(attachments.empty() ? "" : ", ") + "\"" + name + R"(": {"type": "mesh", "path": ")" + name +
                       R"(", "uvs": [0, 0, 1, 0, 1, 1, 0, 1, 0.5, 0.25, 0.125, 0.875], "triangles": [0, 1, 2, 0, 2, 3],
                       "vertices": [0, 0, 1, 0, 1, 1, 0, 1, 0.5, 0.5, 0.2, 0.2]})";
    }
    Load(R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
             "skins": [{"name": "default", "attachments": {"s": {)" + attachments + "}}}]}",
         atlasText);
    for (const char* name : kRegions) {
        SCOPED_TRACE(name);
        const auto* mesh = static_cast<const SkMeshAttachment*>(SkSkeleton_GetAttachment(skeleton, 0, name));
        ASSERT_NE(mesh, nullptr);
        const SkAtlasRegion* region = mesh->region;
        const bool stripped = region->width != region->originalWidth;
        ASSERT_EQ(mesh->uvs.size(), std::size(kUVs));
        for (size_t i = 0; i < std::size(kUVs); i += 2) {
            // Corners of a stripped image fall outside its packed area: (0, 0) is packed pixel
            // (-2, -1), which for "trimmed" is (6, 3) on the page, and is expected unclamped. The
            // offset counts from the bottom, but 8 - 6 - 1 = 1 row is missing at the top too, so 1
            // also fits y down.
            const float px = kUVs[i] * 16 - (stripped ? 2 : 0), py = kUVs[i + 1] * 8 - (stripped ? 1 : 0);
            float pageX = static_cast<float>(region->x) + px, pageY = static_cast<float>(region->y) + py;
            if (region->rotate) {
                // The height here is the one before turning. For "turnedTrimmed" and UV (0.5,
                // 0.25), px is 6 and py is 1, giving page pixel (32 + 6 - 1, 16 + 6) = (37, 22).
                pageX = static_cast<float>(region->x) + static_cast<float>(region->height) - py;
                pageY = static_cast<float>(region->y) + px;
            }
            EXPECT_NEAR(mesh->uvs[i], pageX / 64, 1e-6f) << i;
            EXPECT_NEAR(mesh->uvs[i + 1], pageY / 64, 1e-6f) << i;
        }
    }
}

} // namespace
