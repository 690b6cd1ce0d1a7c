#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "assets/skeleton/bounds.h"
#include "assets/skeleton/sk_runtime.h"
#include "assets/skeleton/skeleton.h"
#include "draw/sprites/skeleton_draw_fixture.h"
#include "objects/collision/skeleton_collision.h"
#include "support/masked_sprite.h"

namespace {

// Bounds holding the given polygons (x, y pairs) and their box, as a posed skeleton's update
// leaves them.
class PolygonBounds {
public:
    explicit PolygonBounds(std::vector<std::vector<float>> polygons) : m_boxes(polygons.size()) {
        m_bounds.count = static_cast<int32_t>(polygons.size());
        m_bounds.minX = m_bounds.minY = 1e30f;
        m_bounds.maxX = m_bounds.maxY = -1e30f;
        for (size_t n = 0; n < polygons.size(); ++n) {
            m_bounds.boundingBoxes.push_back(&m_boxes[n]);
            m_bounds.polygons.emplace_back(polygons[n].begin(), polygons[n].end());
            for (size_t i = 0; i + 1 < polygons[n].size(); i += 2) {
                m_bounds.minX = std::min(m_bounds.minX, polygons[n][i]);
                m_bounds.maxX = std::max(m_bounds.maxX, polygons[n][i]);
                m_bounds.minY = std::min(m_bounds.minY, polygons[n][i + 1]);
                m_bounds.maxY = std::max(m_bounds.maxY, polygons[n][i + 1]);
            }
        }
    }
    const SkBounds& operator*() const { return m_bounds; }

private:
    std::vector<SkBoundingBoxAttachment> m_boxes;
    SkBounds m_bounds;
};

std::vector<float> Square(float left, float top, float right, float bottom) {
    return {left, top, right, top, right, bottom, left, bottom};
}

TEST(SkeletonCollision, TheIntegerBoxRoundsEachSideThenTruncatesTowardZero) {
    const struct {
        float low, high;
        int32_t left, right;
    } cases[] = {{-2.7f, 10.2f, -2, 10}, {-0.6f, 0.4f, 0, 0}, {-1.6f, 3.5f, -1, 4}, {0.49f, 7.51f, 0, 8}};
    for (const auto& c : cases) {
        const PolygonBounds bounds({Square(c.low, c.low, c.high, c.high)});
        int32_t left, top, right, bottom;
        ASSERT_TRUE(SkeletonBounds_IntegerBox(*bounds, &left, &top, &right, &bottom));
        EXPECT_EQ(left, c.left) << c.low;
        EXPECT_EQ(top, c.left) << c.low;
        EXPECT_EQ(right, c.right) << c.high;
        EXPECT_EQ(bottom, c.right) << c.high;
    }
    const PolygonBounds none({});
    int32_t l, t, r, b;
    EXPECT_FALSE(SkeletonBounds_IntegerBox(*none, &l, &t, &r, &b));
}

// Points, lines and rectangles against a 10 x 10 square and a small triangle off the diagonal.
TEST(SkeletonCollision, PointsLinesAndRectanglesMeetOnlyAnEdge) {
    const PolygonBounds square({Square(0, 0, 10, 10)});
    const PolygonBounds triangle({{0, 8, 2, 8, 0, 10}});
    const struct {
        const char* what;
        const PolygonBounds& bounds;
        float x1, y1, x2, y2;
        bool rectangle;
    } cases[] = {
        {"inside without touching an edge", square, 2, 2, 8, 8, false},
        {"the diagonal crosses the edges", square, -5, -5, 15, 15, true},
        {"one side crosses", square, 5, 5, 15, 8, true},
        {"wholly beside", square, 11, 0, 20, 10, false},
        {"wholly around, touching nothing", triangle, -5, -5, 15, 15, false},
        {"around, its diagonal through it", triangle, -5, 15, 5, 5, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SkeletonBounds_MeetRectangle(*c.bounds, c.x1, c.y1, c.x2, c.y2), c.rectangle) << c.what;
    }
    EXPECT_TRUE(SkeletonBounds_MeetPoint(*square, 5, 5));
    EXPECT_TRUE(SkeletonBounds_MeetPoint(*square, 10, 4)) << "a point on an edge is inside";
    EXPECT_FALSE(SkeletonBounds_MeetPoint(*square, 10.5f, 4));
    EXPECT_TRUE(SkeletonBounds_MeetLine(*square, -1, 5, 1, 5));
    EXPECT_FALSE(SkeletonBounds_MeetLine(*square, 1, 1, 9, 9)) << "a segment wholly inside meets no edge";

    // Another skeleton meets these bounds where one of its edges crosses them.
    const PolygonBounds overlapping({Square(8, 8, 20, 20)}), inner({Square(3, 3, 4, 4)});
    EXPECT_TRUE(SkeletonBounds_MeetBounds(*square, *overlapping));
    EXPECT_FALSE(SkeletonBounds_MeetBounds(*square, *inner));
    const PolygonBounds none({});
    EXPECT_FALSE(SkeletonBounds_MeetBounds(*square, *none));
}

// The ellipse scan over the 10 x 10 square's box about a skeleton at (5, 5): the skeleton's own
// box is W x H wide from its place less the offset, its far edges excluded; a scaled or turned
// skeleton is taken back into it.
TEST(SkeletonCollision, EllipsesCountPointsInsideTheSkeletonsOwnBox) {
    const PolygonBounds square({Square(0, 0, 10, 10)});
    const struct {
        const char* what;
        SkeletonPlace place;
        float x1, y1, x2, y2;
        bool meets;
    } cases[] = {
        // Only (10, 10) of the overlap lies in the ellipse, on the box's far edge.
        {"plain, only the far corner", {5, 5, 1, 1, 0}, 8, 8, 20, 20, false},
        {"plain, (9, 9) inside", {5, 5, 1, 1, 0}, 6, 6, 20, 20, true},
        // Scaled by two, (10, 10) comes back to (7, 7) of the box.
        {"scaled, the far corner taken back", {5, 5, 2, 2, 0}, 8, 8, 20, 20, true},
        {"scaled in x only", {5, 5, 2, 1, 0}, 8, 8, 20, 20, false},
        {"wholly beside", {5, 5, 1, 1, 0}, 12, 0, 20, 10, false},
        {"a place that is no number", {std::nanf(""), 5, 1, 1, 0}, 6, 6, 20, 20, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SkeletonBounds_MeetEllipse(*square, c.place, c.x1, c.y1, c.x2, c.y2), c.meets) << c.what;
    }
}

// A 4 x 4 sprite whose mask is set in its bottom-right 2 x 2 only, at (0, 0) with its origin at its
// corner.
TEST(SkeletonCollision, SpritesMeetWhereASetMaskPixelLiesInTheBounds) {
    MaskedSprite masked({{"....", "....", "..##", "..##"}}, 1);
    MaskedSprite unmasked({{"....", "....", "....", "...."}}, 1);
    unmasked.sprite.m_packedMasks = nullptr;
    unmasked.sprite.m_packedMaskCount = 0;
    const struct {
        const char* what;
        CSprite* sprite;
        std::vector<float> polygon;
        SkeletonPlace place;
        SpriteBox rectangle;
        bool meets;
    } cases[] = {
        {"a set pixel inside", &masked.sprite, Square(0, 0, 10, 10), {0, 0, 1, 1, 0}, {0, 0, 3, 3}, true},
        {"only clear pixels inside", &masked.sprite, Square(0, 0, 1, 1), {0, 0, 1, 1, 0}, {0, 0, 3, 3}, false},
        {"scaled by two: the set pixels from 4 to 7", &masked.sprite, Square(6, 6, 10, 10), {0, 0, 2, 2, 0}, {0, 0, 7, 7}, true},
        {"scaled by two, bounds short of them", &masked.sprite, Square(0, 0, 3, 3), {0, 0, 2, 2, 0}, {0, 0, 7, 7}, false},
        // A half turn about (0, 0) puts the frame over -3 .. 0, its set pixels about (-3, -3).
        {"half turn", &masked.sprite, Square(-4, -4, -2, -2), {0, 0, 1, 1, 180}, {-4, -4, 0, 0}, true},
        {"half turn, bounds on the clear side", &masked.sprite, Square(-1, -1, 0, 0), {0, 0, 1, 1, 180}, {-4, -4, 0, 0}, false},
        {"no masks: any pixel of the frame", &unmasked.sprite, Square(0, 0, 1, 1), {0, 0, 1, 1, 0}, {0, 0, 3, 3}, true},
        {"no sprite", nullptr, Square(0, 0, 10, 10), {0, 0, 1, 1, 0}, {0, 0, 3, 3}, false},
    };
    for (const auto& c : cases) {
        const PolygonBounds bounds({c.polygon});
        EXPECT_EQ(SkeletonBounds_MeetSprite(*bounds, c.sprite, c.rectangle, 0, c.place), c.meets) << c.what;
    }
}

TEST(SkeletonCollision, SlotInsideTests) {
    // In the y-down world a region's corners (bottom left, upper left, upper right, bottom right)
    // run so that inside is right of each edge; a bounding polygon's inside is left of them.
    const float region[8] = {0, 10, 0, 0, 10, 0, 10, 10};
    EXPECT_TRUE(SkeletonSlot_InsideRegion(region, 5, 5));
    EXPECT_FALSE(SkeletonSlot_InsideRegion(region, 11, 5));
    EXPECT_FALSE(SkeletonSlot_InsideRegion(region, 0, 5)) << "an edge is not inside";
    const float polygon[6] = {0, 0, 0, 10, 10, 0};
    EXPECT_TRUE(SkeletonSlot_InsideBoundingBox(polygon, 6, 2, 2));
    EXPECT_FALSE(SkeletonSlot_InsideBoundingBox(polygon, 6, 8, 8));
    EXPECT_FALSE(SkeletonSlot_InsideBoundingBox(polygon, 0, 0, 0));
    const float mesh[8] = {0, 0, 10, 0, 0, 10, 10, 10};
    const uint16_t triangles[6] = {0, 1, 2, 1, 3, 2};
    EXPECT_TRUE(SkeletonSlot_InsideMesh(mesh, triangles, 6, 8, 8)) << "in the second triangle";
    EXPECT_FALSE(SkeletonSlot_InsideMesh(mesh, triangles, 3, 8, 8)) << "the first alone";
}

// Over the test skeleton posed y-down: the arm's region "back" and the mesh "tri" on it overlap
// about (11, -20.5); the mesh, drawn later, comes first.
TEST(SkeletonCollision, TheSlotsUnderAPointComeTopmostFirst) {
    SkeletonRuntime_SetYDown(false);
    SkeletonSprite_InstallHooks();
    std::vector<uint8_t> png;
    CSkeletonSprite sprite;
    ASSERT_TRUE(LoadTestSkeleton(sprite, 0xFFFFFFFFu, &png));
    SkSkeleton* skeleton = SkSkeleton_Create(sprite.Data());
    ASSERT_TRUE(SkSkeleton_SetAttachment(skeleton, "tri", "mesh"));
    SkeletonRuntime_SetYDown(true);
    SkSkeleton_UpdateWorldTransform(skeleton);
    EXPECT_EQ(SkeletonSlots_AtPoint(skeleton, 11, -20.5f), (std::vector<std::string>{"tri", "back"}));
    EXPECT_EQ(SkeletonSlots_AtPoint(skeleton, 7, -19), (std::vector<std::string>{"back"}));
    EXPECT_EQ(SkeletonSlots_AtPoint(skeleton, 1, 1), (std::vector<std::string>{"front"}));
    EXPECT_TRUE(SkeletonSlots_AtPoint(skeleton, 50, 50).empty());
    SkSkeleton_Dispose(skeleton);
    sprite.Free();
    SkeletonRuntime_SetYDown(false);
}

} // namespace
