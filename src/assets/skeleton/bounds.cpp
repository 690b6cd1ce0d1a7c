/*
 * Finds which of a posed skeleton's bounding-box polygons holds a point or is touched by a
 * segment. SkBounds_Update fills parallel arrays of attachments and world polygons in draw order,
 * and the queries walk just the first count entries, since later ones are left over from fuller
 * poses. Update has to run again after the pose changes, before the queries.
 * SkBounds_BoxContainsPoint is a cheap first test, but it answers for the last Update that asked
 * for the box.
 */
#include "assets/skeleton/bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Relative to the segment's size, so that a point computed on an edge counts as on it.
bool OnSegment(float px, float py, float ax, float ay, float bx, float by) {
    // The tolerance grows with the square of the segment's larger extent because the cross product
    // does. From (0, 0) to (10, 10) it is 1e-4, which lets a point stray about 1e-5 in y. The
    // range test that follows is exact.
    const double dx = static_cast<double>(bx) - ax, dy = static_cast<double>(by) - ay;
    const double cross = dx * (static_cast<double>(py) - ay) - dy * (static_cast<double>(px) - ax);
    const double scale = std::max({std::fabs(dx), std::fabs(dy), 1.0});
    if (std::fabs(cross) > 1e-6 * scale * scale) return false;
    return px >= std::min(ax, bx) && px <= std::max(ax, bx) && py >= std::min(ay, by) && py <= std::max(ay, by);
}

int Side(double ax, double ay, double bx, double by, double px, double py) {
    const double cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
}

bool SegmentsMeet(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy) {
    const int d1 = Side(cx, cy, dx, dy, ax, ay), d2 = Side(cx, cy, dx, dy, bx, by);
    const int d3 = Side(ax, ay, bx, by, cx, cy), d4 = Side(ax, ay, bx, by, dx, dy);
    // Each segment has the other's ends strictly on opposite sides, a true crossing: (0, 0)-(4, 0)
    // against (2, -1)-(2, 1) gives sides 1, -1, -1, 1. A zero side puts an end on the other's
    // line, and OnSegment then decides whether it lies within that segment.
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    return (d1 == 0 && OnSegment(ax, ay, cx, cy, dx, dy)) || (d2 == 0 && OnSegment(bx, by, cx, cy, dx, dy)) ||
           (d3 == 0 && OnSegment(cx, cy, ax, ay, bx, by)) || (d4 == 0 && OnSegment(dx, dy, ax, ay, bx, by));
}

} // namespace

SkBounds* SkBounds_Create() { return SkNew<SkBounds>(); }

void SkBounds_Dispose(SkBounds* bounds) { SkDelete(bounds); }

void SkBounds_Update(SkBounds* bounds, const SkSkeleton* skeleton, bool updateBox) {
    bounds->count = 0;
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = std::numeric_limits<float>::lowest(), maxY = maxX;
    for (const SkSlot* slot : skeleton->drawOrder) {
        SkAttachment* attachment = slot->attachment;
        if (attachment == nullptr || attachment->type != SkAttachmentType::BoundingBox || !slot->bone->active) continue;
        auto* box = static_cast<SkBoundingBoxAttachment*>(attachment);
        const size_t index = static_cast<size_t>(bounds->count++);
        if (bounds->polygons.size() <= index) {
            bounds->polygons.resize(index + 1);
            bounds->boundingBoxes.resize(index + 1);
        }
        bounds->boundingBoxes[index] = box;
        // Taken only after the resize above, which may move the polygons.
        SkVector<float>& polygon = bounds->polygons[index];
        polygon.resize(static_cast<size_t>(box->worldVerticesLength));
        if (box->worldVerticesLength > 0) {
            SkVertexAttachment_ComputeWorldVertices(box, slot, 0, box->worldVerticesLength, polygon.data(), 0, 2);
        }
        for (size_t i = 0; i + 1 < polygon.size(); i += 2) {
            minX = std::min(minX, polygon[i]);
            maxX = std::max(maxX, polygon[i]);
            minY = std::min(minY, polygon[i + 1]);
            maxY = std::max(maxY, polygon[i + 1]);
        }
    }
    if (!updateBox) return;
    // Boxes without vertices leave minX above maxX, which would otherwise be stored as an inverted
    // box.
    if (bounds->count == 0 || minX > maxX) {
        bounds->minX = bounds->minY = bounds->maxX = bounds->maxY = 0;
        return;
    }
    bounds->minX = minX;
    bounds->minY = minY;
    bounds->maxX = maxX;
    bounds->maxY = maxY;
}

bool SkBounds_BoxContainsPoint(const SkBounds* bounds, float x, float y) {
    return x >= bounds->minX && x <= bounds->maxX && y >= bounds->minY && y <= bounds->maxY;
}

bool SkBounds_PolygonContainsPoint(const float* polygon, int32_t floats, float x, float y) {
    const int32_t points = floats / 2;
    if (points < 1) return false;
    bool inside = false;
    for (int32_t i = 0, j = points - 1; i < points; j = i++) {
        const float xi = polygon[2 * i], yi = polygon[2 * i + 1], xj = polygon[2 * j], yj = polygon[2 * j + 1];
        if (OnSegment(x, y, xj, yj, xi, yi)) return true;
        // A ray towards larger x flips inside at each edge it crosses. Using > for both ends
        // counts a corner at the ray's height once and skips level edges, so the division below
        // never meets a zero height. For (1, 1) in a square from 0 to 4, the side at x = 4 flips
        // and the one at x = 0 does not.
        if ((yi > y) != (yj > y)) {
            const double crossX = xi + (static_cast<double>(y) - yi) * (static_cast<double>(xj) - xi) / (static_cast<double>(yj) - yi);
            if (x < crossX) inside = !inside;
        }
    }
    return inside;
}

bool SkBounds_PolygonIntersectsSegment(const float* polygon, int32_t floats, float x1, float y1, float x2, float y2) {
    const int32_t points = floats / 2;
    if (points < 1) return false;
    // One point makes no edge, so it is met when the segment passes through it.
    if (points == 1) return OnSegment(polygon[0], polygon[1], x1, y1, x2, y2);
    for (int32_t i = 0, j = points - 1; i < points; j = i++) {
        if (SegmentsMeet(x1, y1, x2, y2, polygon[2 * j], polygon[2 * j + 1], polygon[2 * i], polygon[2 * i + 1])) return true;
    }
    return false;
}

// Works from the polygons alone, so the box need not be current.
SkBoundingBoxAttachment* SkBounds_ContainsPoint(const SkBounds* bounds, float x, float y) {
    for (int32_t i = 0; i < bounds->count; ++i) {
        const SkVector<float>& polygon = bounds->polygons[static_cast<size_t>(i)];
        if (SkBounds_PolygonContainsPoint(polygon.data(), static_cast<int32_t>(polygon.size()), x, y)) {
            return bounds->boundingBoxes[static_cast<size_t>(i)];
        }
    }
    return nullptr;
}

SkBoundingBoxAttachment* SkBounds_IntersectsSegment(const SkBounds* bounds, float x1, float y1, float x2, float y2) {
    for (int32_t i = 0; i < bounds->count; ++i) {
        const SkVector<float>& polygon = bounds->polygons[static_cast<size_t>(i)];
        if (SkBounds_PolygonIntersectsSegment(polygon.data(), static_cast<int32_t>(polygon.size()), x1, y1, x2, y2)) {
            return bounds->boundingBoxes[static_cast<size_t>(i)];
        }
    }
    return nullptr;
}
