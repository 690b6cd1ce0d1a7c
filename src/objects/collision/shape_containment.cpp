/*
 * Classifies points and rectangles against rectangles, triangles and circles using plain float
 * arithmetic. The rectangle tests first look for a cheap answer from corners or the nearest point,
 * then settle what is left: crossing edges for two rectangles, separating axes for a triangle.
 * Bounds are closed in the point, rectangle and circle tests, while the triangle's axis test
 * treats touching as apart. Nothing is stored between calls.
 */
#include "objects/collision/shape_containment.h"

#include <algorithm>
#include <cmath>

namespace {

struct Corner {
    float x, y;
};

struct Box {
    float left, top, right, bottom;
};

Box Ordered(float x1, float y1, float x2, float y2) {
    return Box{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

bool Holds(const Box& box, float x, float y) {
    return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

// Where a vertical edge of one box crosses a horizontal edge of the other, inside both.
bool EdgesCross(const Box& vertical, const Box& horizontal) {
    // Finds boxes that cross like a plus sign, where neither has a corner in the other. It looks
    // at one pairing of edges only, so the caller has to ask again with the boxes swapped.
    for (float x : {vertical.left, vertical.right})
        for (float y : {horizontal.top, horizontal.bottom})
            if (Holds(vertical, x, y) && Holds(horizontal, x, y)) return true;
    return false;
}

// The least and greatest projection of points on an axis.
template <size_t N>
void Project(const Corner (&points)[N], float ax, float ay, float* low, float* high) {
    *low = *high = points[0].x * ax + points[0].y * ay;
    for (size_t i = 1; i < N; ++i) {
        const float p = points[i].x * ax + points[i].y * ay;
        *low = std::min(*low, p);
        *high = std::max(*high, p);
    }
}

} // namespace

bool PointInRectangle(float px, float py, float x1, float y1, float x2, float y2) {
    return px >= x1 && px <= x2 && py >= y1 && py <= y2;
}

bool PointInCircle(float px, float py, float cx, float cy, float radius) {
    const float dx = px - cx, dy = py - cy;
    return std::sqrt(dx * dx + dy * dy) <= radius;
}

int32_t RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2) {
    const Box source = Ordered(sx1, sy1, sx2, sy2);
    const Box destination = Ordered(dx1, dy1, dx2, dy2);
    const Corner corners[4] = {{source.left, source.top},
                               {source.right, source.top},
                               {source.right, source.bottom},
                               {source.left, source.bottom}};
    int32_t inside = 0;
    for (const Corner& c : corners) inside += Holds(destination, c.x, c.y) ? 1 : 0;
    // The destination is convex, so four corners inside mean that the whole source is inside.
    if (inside == 4) return 1;
    if (inside > 0) return 2;
    // No source corner is inside, but the source may still surround the destination or cover one
    // of its corners.
    for (float x : {destination.left, destination.right})
        for (float y : {destination.top, destination.bottom})
            if (Holds(source, x, y)) return 2;
    // A source of x 0..10, y 4..6 and a destination of x 4..6, y 0..10 get this far; the second
    // call finds the crossing at (4, 4) and the answer is 2.
    return EdgesCross(source, destination) || EdgesCross(destination, source) ? 2 : 0;
}

int32_t RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                            float x3, float y3) {
    const Corner corners[4] = {{sx1, sy1}, {sx2, sy1}, {sx2, sy2}, {sx1, sy2}};
    int32_t inside = 0;
    for (const Corner& c : corners) inside += PointInTriangle(c.x, c.y, x1, y1, x2, y2, x3, y3) ? 1 : 0;
    if (inside == 4) return 1;
    if (inside > 0) return 2;
    const Corner triangle[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    // The last three are the triangle's edges turned by a right angle. They are not made unit
    // length, because both shapes are scaled alike on an axis and only the order of the ends
    // matters.
    const Corner axes[5] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {y1 - y2, x2 - x1}, {y2 - y3, x3 - x2}, {y3 - y1, x1 - x3}};
    for (const Corner& axis : axes) {
        float triangleLow, triangleHigh, boxLow, boxHigh;
        Project(triangle, axis.x, axis.y, &triangleLow, &triangleHigh);
        Project(corners, axis.x, axis.y, &boxLow, &boxHigh);
        // Two equal triangle corners give the axis (0, 0), on which everything projects to 0, so
        // the answer is then 0.
        if (triangleLow >= boxHigh || boxLow >= triangleHigh) return 0;
    }
    // No gap on the five axes; a triangle lying wholly within the rectangle also ends here.
    return 2;
}

int32_t RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float radius) {
    const float nearestX = cx < sx1 ? sx1 : (cx > sx2 ? sx2 : cx);
    const float nearestY = cy < sy1 ? sy1 : (cy > sy2 ? sy2 : cy);
    const float reach = radius * radius;
    auto squared = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
    // For a rectangle 0..10 both ways and a centre (13, 5) the nearest point is (10, 5), 9 away
    // when squared. Radius 3 still touches and goes on; radius 2 gives 0.
    if (squared(nearestX, nearestY) > reach) return 0;
    // A circle is convex, so the four corners within reach put the whole rectangle within reach.
    const bool all = squared(sx1, sy1) <= reach && squared(sx2, sy1) <= reach && squared(sx2, sy2) <= reach &&
                     squared(sx1, sy2) <= reach;
    return all ? 1 : 2;
}
