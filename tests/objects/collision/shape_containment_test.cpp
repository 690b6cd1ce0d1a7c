/*
 * Checks point and rectangle containment against rectangles, triangles and circles, mostly through
 * tables of cases run in a loop, with the case's name or its numbers printed on failure. The point
 * tests answer true or false, while the rectangle tests answer 0 for apart, 1 for wholly inside
 * and 2 for any other contact. Most cases sit on a boundary, because the shapes differ in whether
 * an edge belongs to them. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "objects/collision/shape_containment.h"

namespace {

// The last case gives the larger corner first: 5 is not at least 10, so even the middle point is
// refused. Callers must order the corners themselves.
TEST(ShapeContainment, PointInRectangleIsClosedAndTakesTheCornersAsGiven) {
    struct Case {
        float px, py, x1, y1, x2, y2;
        bool expected;
    };
    for (const Case& c : {Case{5, 5, 0, 0, 10, 10, true}, Case{0, 10, 0, 0, 10, 10, true},
                          Case{10, 0, 0, 0, 10, 10, true}, Case{10.001f, 5, 0, 0, 10, 10, false},
                          Case{5, -0.001f, 0, 0, 10, 10, false}, Case{5, 5, 10, 10, 0, 0, false}}) {
        EXPECT_EQ(PointInRectangle(c.px, c.py, c.x1, c.y1, c.x2, c.y2), c.expected)
            << c.px << ", " << c.py << " in " << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2;
    }
}

TEST(ShapeContainment, PointInTriangleHoldsTheEdgesThroughTheFirstCornerButNotTheFarEdge) {
    struct Case {
        const char* name;
        float px, py;
        bool expected;
    };
    // The corners (0, 0), (10, 0), (0, 10): the far edge runs from (10, 0) to (0, 10).
    const Case fromOrigin[] = {
        {"inside", 2, 2, true},
        {"on the edge to the second corner", 5, 0, true},
        {"on the edge to the third corner", 0, 5, true},
        {"the first corner", 0, 0, true},
        {"on the far edge", 5, 5, false},
        {"the second corner, on the far edge", 10, 0, false},
        {"past the far edge", 6, 6, false},
        {"beside the first corner", -1, 1, false},
    };
    for (const Case& c : fromOrigin) EXPECT_EQ(PointInTriangle(c.px, c.py, 0, 0, 10, 0, 0, 10), c.expected) << c.name;

    // The same triangle from another corner: which edge is far changes with the order.
    const Case fromSecond[] = {
        {"(5, 0) is on an edge through the first corner", 5, 0, true},
        {"so is (5, 5)", 5, 5, true},
        {"(0, 5) is on the far edge now", 0, 5, false},
    };
    // With (10, 0) first, the far edge runs from (0, 10) to (0, 0). So (5, 5) now counts and (0,
    // 5) no longer does, the reverse of the table above.
    for (const Case& c : fromSecond) EXPECT_EQ(PointInTriangle(c.px, c.py, 10, 0, 0, 10, 0, 0), c.expected) << c.name;

    // The point is itself a corner here, yet the collinear corners must still give false.
    EXPECT_FALSE(PointInTriangle(5, 5, 0, 0, 5, 5, 10, 10)) << "a triangle without area holds nothing";
    EXPECT_FALSE(PointInTriangle(0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(ShapeContainment, PointInCircleIncludesTheRim) {
    struct Case {
        float px, py, cx, cy, radius;
        bool expected;
    };
    // The rim counts: 3 * 3 + 4 * 4 equals 5 * 5. A zero radius still holds its own centre, but a
    // negative one holds nothing, not even the centre.
    for (const Case& c : {Case{3, 4, 0, 0, 5, true}, Case{3, 4.001f, 0, 0, 5, false}, Case{7, 7, 7, 7, 0, true},
                          Case{0, 0, 0, 0, -1, false}, Case{-3, -4, 0, 0, 5, true}}) {
        EXPECT_EQ(PointInCircle(c.px, c.py, c.cx, c.cy, c.radius), c.expected)
            << c.px << ", " << c.py << " radius " << c.radius;
    }
}

TEST(ShapeContainment, RectangleInRectangle) {
    struct Case {
        const char* name;
        // s is the rectangle being placed and d the one it may lie in; swapping them turns a 1
        // into a 2.
        float s[4], d[4];
        int32_t expected;
    };
    // In the plus sign neither rectangle has a corner inside the other, so a test of corners alone
    // would miss the overlap. A shared edge already counts as contact.
    const Case cases[] = {
        {"inside", {2, 2, 8, 8}, {0, 0, 10, 10}, 1},
        {"the same rectangle", {0, 0, 10, 10}, {0, 0, 10, 10}, 1},
        {"inside, both given corner last", {8, 8, 2, 2}, {10, 10, 0, 0}, 1},
        {"around the destination", {0, 0, 10, 10}, {2, 2, 8, 8}, 2},
        {"overlapping a corner", {5, 5, 15, 15}, {0, 0, 10, 10}, 2},
        {"crossing like a plus sign", {0, 40, 100, 60}, {40, 0, 60, 100}, 2},
        {"sharing an edge", {0, 0, 10, 10}, {10, 0, 20, 10}, 2},
        {"apart", {0, 0, 10, 10}, {11, 0, 20, 10}, 0},
        {"beside a plus sign's arm", {0, 40, 30, 60}, {40, 0, 60, 100}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectangleInRectangle(c.s[0], c.s[1], c.s[2], c.s[3], c.d[0], c.d[1], c.d[2], c.d[3]), c.expected)
            << c.name;
}

TEST(ShapeContainment, RectangleInTriangleByCornersThenSeparatingAxes) {
    struct Case {
        const char* name;
        float r[4];
        // A touch is not contact here: (50, 50) lies on the far edge, since 50 + 50 = 100, and
        // gives 0.
        int32_t expected;
    };
    // The triangle (0, 0), (100, 0), (0, 100).
    const Case cases[] = {
        {"inside", {10, 10, 20, 20}, 1},
        {"some corners inside", {40, 40, 60, 60}, 2},
        {"around the whole triangle", {-10, -10, 200, 200}, 2},
        {"a band across it, no corner inside", {-10, 20, 110, 30}, 2},
        {"past the far edge", {80, 80, 90, 90}, 0},
        {"touching the far edge only", {50, 50, 60, 60}, 0},
        {"beside it", {-30, 10, -5, 20}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectangleInTriangle(c.r[0], c.r[1], c.r[2], c.r[3], 0, 0, 100, 0, 0, 100), c.expected) << c.name;
}

TEST(ShapeContainment, RectangleInCircleBySquaredDistances) {
    struct Case {
        const char* name;
        float r[4];
        // The sign is lost on squaring, so -10 acts as 10, unlike in PointInCircle.
        float radius;
        int32_t expected;
    };
    // The circle around the origin.
    const Case cases[] = {
        {"inside", {-1, -1, 1, 1}, 10, 1},
        {"a corner on the rim still inside", {0, 0, 6, 8}, 10, 1},
        {"around the circle", {-20, -20, 20, 20}, 10, 2},
        {"a corner out", {6, 0, 8, 8}, 10, 2},
        {"apart", {20, 20, 30, 30}, 10, 0},
        {"a negative radius reaches as far", {-1, -1, 1, 1}, -10, 1},
        {"corners given in reverse", {1, 1, -1, -1}, 10, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectangleInCircle(c.r[0], c.r[1], c.r[2], c.r[3], 0, 0, c.radius), c.expected) << c.name;
}

} // namespace
