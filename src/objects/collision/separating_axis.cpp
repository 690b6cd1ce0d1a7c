/*
 * Decides whether an oriented box overlaps another box, an ellipse, a segment or a point by
 * looking for one axis on which the two projections leave a gap. Each test gathers unit edge
 * normals through BoxAxes, projects both shapes on them and returns false at the first gap. The
 * helpers keep no state, so the tests can be called in any order.
 */
#include "objects/collision/separating_axis.h"

#include <algorithm>
#include <cmath>

namespace {

// The unit normal of the edge from p to q; a zero-length edge gives no axis.
bool EdgeNormal(const BoxPoint& p, const BoxPoint& q, BoxPoint* axis) {
    // For p (0, 0) and q (3, 4) this gives (-4, 3) of length 5, so the axis is (-0.8, 0.6).
    const float nx = -(q.y - p.y), ny = q.x - p.x;
    const float length = std::sqrt(nx * nx + ny * ny);
    // Written as a negation so that a NaN length is refused as well as zero.
    if (!(length > 0.0f)) return false;
    *axis = BoxPoint{nx / length, ny / length};
    return true;
}

float Dot(const BoxPoint& axis, float x, float y) { return axis.x * x + axis.y * y; }

// The range starts from the first point, so count must be at least 1.
void Project(const BoxPoint* points, int count, const BoxPoint& axis, float* low, float* high) {
    *low = *high = Dot(axis, points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) {
        const float p = Dot(axis, points[i].x, points[i].y);
        *low = std::min(*low, p);
        *high = std::max(*high, p);
    }
}

// An edge that gives no normal leaves its slot to the next one, so the axes found are packed from
// index 0 and the count says how many are valid.
int BoxAxes(const OrientedBox& box, BoxPoint axes[2]) {
    int count = 0;
    if (EdgeNormal(box.corner[0], box.corner[1], &axes[count])) ++count;
    if (EdgeNormal(box.corner[1], box.corner[2], &axes[count])) ++count;
    return count;
}

bool ApartOn(const BoxPoint* a, int countA, const BoxPoint* b, int countB, const BoxPoint& axis) {
    float minA, maxA, minB, maxB;
    Project(a, countA, axis, &minA, &maxA);
    Project(b, countB, axis, &minB, &maxB);
    // Ranges 0..5 and 5..9 share only the value 5 and count as apart.
    return maxA <= minB || minA >= maxB;
}

} // namespace

OrientedBox OrientedBox_FromRectangle(float x1, float y1, float x2, float y2) {
    return OrientedBox{{{x1, y1}, {x2, y1}, {x1, y2}, {x2, y2}}};
}

bool SeparatingAxis_BoxBox(const OrientedBox& a, const OrientedBox& b) {
    BoxPoint axes[4];
    int count = BoxAxes(a, axes);
    count += BoxAxes(b, axes + count);
    for (int i = 0; i < count; ++i)
        if (ApartOn(a.corner, 4, b.corner, 4, axes[i])) return false;
    return true;
}

bool SeparatingAxis_BoxEllipse(const OrientedBox& box, float cx, float cy, float rx, float ry) {
    // Squeezed across so that the ellipse becomes a circle of radius |ry|.
    const float squeeze = rx != 0.0f ? std::fabs(ry / rx) : 0.0f;
    OrientedBox scaled = box;
    for (BoxPoint& corner : scaled.corner) corner.x *= squeeze;
    // With rx 4 and ry 2 the squeeze is 0.5: a centre at x 10 moves to 5 and the radius is 2. The
    // box must be scaled before its axes are taken, since squeezing changes the edge directions.
    const float centreX = cx * squeeze, radius = std::fabs(ry);
    BoxPoint axes[2];
    const int count = BoxAxes(scaled, axes);
    for (int i = 0; i < count; ++i) {
        float low, high;
        Project(scaled.corner, 4, axes[i], &low, &high);
        const float p = Dot(axes[i], centreX, cy);
        if (p - radius >= high || p + radius <= low) return false;
    }
    return true;
}

bool SeparatingAxis_BoxSegment(const OrientedBox& box, float x1, float y1, float x2, float y2) {
    const BoxPoint segment[2] = {{x1, y1}, {x2, y2}};
    BoxPoint axes[3];
    int count = BoxAxes(box, axes);
    // A zero-length segment adds no third axis and is judged on the box's axes alone.
    if (EdgeNormal(segment[0], segment[1], &axes[count])) ++count;
    for (int i = 0; i < count; ++i)
        if (ApartOn(box.corner, 4, segment, 2, axes[i])) return false;
    return true;
}

bool SeparatingAxis_BoxPoint(const OrientedBox& box, float x, float y) {
    BoxPoint axes[2];
    const int count = BoxAxes(box, axes);
    for (int i = 0; i < count; ++i) {
        float low, high;
        Project(box.corner, 4, axes[i], &low, &high);
        const float p = Dot(axes[i], x, y);
        if (!(p > low && p < high)) return false;
    }
    return true;
}
