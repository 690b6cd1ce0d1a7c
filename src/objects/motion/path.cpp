/*
 * Stores a path's control points and turns them into a polyline with running distances, from which
 * a position at any fraction of the length is read. Editing methods change only the control points
 * or settings and mark the result stale; readers go through Settle, which rebuilds it when needed.
 * Compute copies the points for a straight path or has ComputeSmooth subdivide curves, then adds
 * up the distances. GetPosition finds the segment by those distances and interpolates within it. A
 * new editing method must set m_stale, or readers keep getting the old shape.
 */
#include "objects/motion/path.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "objects/motion/motion.h"

namespace {

// Needs static storage, because GetPoint hands out a reference to it.
constexpr PathPoint kDefaultPoint{0.0f, 0.0f, 1.0f};

PathPoint Mid(const PathPoint& u, const PathPoint& v) {
    return PathPoint{(u.x + v.x) * 0.5f, (u.y + v.y) * 0.5f, (u.speed + v.speed) * 0.5f};
}

float SquaredDistance(const PathPoint& u, const PathPoint& v) {
    const float dx = u.x - v.x, dy = u.y - v.y;
    return dx * dx + dy * dy;
}

} // namespace

int32_t CPath::AddPoint(float x, float y, float speed) {
    InsertPoint(GetCount(), x, y, speed);
    return GetCount() - 1;
}

void CPath::InsertPoint(int32_t n, float x, float y, float speed) {
    // n equal to the count is allowed and appends, which is how AddPoint works.
    if (n < 0 || n > GetCount()) return;
    m_points.insert(m_points.begin() + n, PathPoint{x, y, speed});
    m_stale = true;
}

void CPath::ChangePoint(int32_t n, float x, float y, float speed) {
    if (n < 0 || n >= GetCount()) return;
    m_points[static_cast<size_t>(n)] = PathPoint{x, y, speed};
    m_stale = true;
}

void CPath::DeletePoint(int32_t n) {
    if (n < 0 || n >= GetCount()) return;
    m_points.erase(m_points.begin() + n);
    m_stale = true;
}

void CPath::ClearPoints() {
    std::vector<PathPoint>().swap(m_points);
    std::vector<PathComputedPoint>().swap(m_computed);
    m_length = 0.0f;
    // No rebuild is due: an empty computed list and length 0 are already right for a path without
    // points.
    m_stale = false;
}

void CPath::Append(const CPath* other) {
    if (other == nullptr || other->m_points.empty()) return;
    // A copy first: the other path may be this one.
    const std::vector<PathPoint> added = other->m_points;
    m_points.insert(m_points.end(), added.begin(), added.end());
    m_stale = true;
}

// The computed points are not copied but rebuilt on the next read. The other path must not be
// null.
void CPath::Assign(const CPath* other) {
    if (other == this) return;
    m_kind = other->m_kind;
    m_closed = other->m_closed;
    m_precision = other->m_precision;
    m_points = other->m_points;
    m_stale = true;
}

// Stores the values unchecked, unlike the single setters. Compute treats any kind but PATH_SMOOTH
// as straight, and ComputeSmooth clamps the precision itself.
void CPath::Set(int32_t kind, int32_t closed, int32_t precision, std::vector<PathPoint> points) {
    m_kind = kind;
    m_closed = closed;
    m_precision = precision;
    m_points = std::move(points);
    m_stale = true;
}

const PathPoint& CPath::GetPoint(int32_t n) const {
    return n >= 0 && n < GetCount() ? m_points[static_cast<size_t>(n)] : kDefaultPoint;
}

void CPath::SetKind(int32_t kind) {
    // As unsigned, a negative kind becomes a huge number, so one comparison rejects both sides of
    // the range.
    m_kind = static_cast<uint32_t>(kind) < 2u ? kind : PATH_STRAIGHT;
    m_stale = true;
}

void CPath::SetClosed(int32_t closed) {
    m_closed = closed;
    m_stale = true;
}

void CPath::SetPrecision(int32_t precision) {
    m_precision = std::clamp(precision, 0, 8);
    m_stale = true;
}

// The distance is a placeholder until Compute fills it in, once all points are there.
void CPath::Append(const PathPoint& point) const {
    m_computed.push_back(PathComputedPoint{point.x, point.y, point.speed, 0.0f});
}

void CPath::Settle() const {
    if (m_stale) Compute();
}

void CPath::Compute() const {
    m_stale = false;
    m_computed.clear();
    if (m_kind == PATH_SMOOTH) {
        ComputeSmooth();
    } else {
        for (const PathPoint& point : m_points) Append(point);
        // Repeating the first point gives the closing segment its own length: (0, 0) and (3, 4)
        // closed get the distances 0, 5 and 10.
        if (m_closed != 0 && !m_points.empty()) Append(m_points[0]);
    }
    m_length = 0.0f;
    for (size_t i = 1; i < m_computed.size(); ++i) {
        const float dx = m_computed[i].x - m_computed[i - 1].x, dy = m_computed[i].y - m_computed[i - 1].y;
        m_computed[i].distance = m_computed[i - 1].distance + std::sqrt(dx * dx + dy * dy);
    }
    if (!m_computed.empty()) m_length = m_computed.back().distance;
}

// Each curve bends around one control point and runs between the midpoints of the two lines that
// meet there, so neighbouring curves join without a corner. An open path also gets its real first
// and last points, as no curve reaches them.
void CPath::ComputeSmooth() const {
    const int32_t n = GetCount();
    if (n == 0) return;
    const bool closed = m_closed != 0;
    if (!closed) Append(m_points[0]);
    // Closed, each of the n points has a curve, with indices wrapping round. Open, the two end
    // points have none: 4 points give i = 0 and 1, and 2 points give no curve, just a straight
    // line.
    const int32_t last = closed ? n - 1 : n - 3;
    // A package may store any precision; beyond 8 a curve with far-apart points would subdivide
    // without end, so the depth stops where the setter's range does.
    const int32_t depth = std::clamp(m_precision, 0, 8);
    for (int32_t i = 0; i <= last; ++i) {
        const PathPoint& a = m_points[static_cast<size_t>(i % n)];
        const PathPoint& b = m_points[static_cast<size_t>((i + 1) % n)];
        const PathPoint& c = m_points[static_cast<size_t>((i + 2) % n)];
        Subdivide(Mid(a, b), b, Mid(b, c), depth);
    }
    if (closed) {
        // At precision 0 the curves add nothing, so there may be no first point to repeat.
        if (!m_computed.empty()) m_computed.push_back(m_computed[0]);
    } else {
        Append(m_points[static_cast<size_t>(n - 1)]);
    }
}

// The quadratic curve from `start` through the control to `end`, its end points left out.
void CPath::Subdivide(PathPoint start, PathPoint control, PathPoint end, int32_t depth) const {
    for (int32_t i = 0; i < depth; ++i) {
        // The curve's halfway point: from (0, 0) through (8, 0) to (8, 8) it is (6, 2). The first
        // half is handled by recursion and the second by the loop, which keeps the points in order
        // along the curve. A half is split further only while its control is more than 4 units (16
        // squared) from its end point. Depth d adds at most 2^d - 1 points, 15 for 4.
        const PathPoint m{(start.x + 2.0f * control.x + end.x) * 0.25f, (start.y + 2.0f * control.y + end.y) * 0.25f,
                          (start.speed + 2.0f * control.speed + end.speed) * 0.25f};
        if (SquaredDistance(control, start) > 16.0f) Subdivide(start, Mid(start, control), m, depth - i - 1);
        Append(m);
        if (SquaredDistance(control, end) <= 16.0f) return;
        start = m;
        control = Mid(control, end);
    }
}

int32_t CPath::SegmentByScan(float distance) const {
    Settle();
    const int32_t count = static_cast<int32_t>(m_computed.size());
    for (int32_t a = 0; a <= count - 3; ++a)
        if (distance < m_computed[static_cast<size_t>(a + 1)].distance) return a;
    return count - 2;
}

int32_t CPath::SegmentBySearch(float distance) const {
    Settle();
    // The first point from 1 to count - 2 whose distance is beyond; its segment starts one before.
    const auto first = m_computed.begin() + 1, last = m_computed.end() - 1;
    // The strict comparison matches the scan: with distances 0, 5, 10 and 20, a distance of 5
    // gives segment 1, not 0. If no point lies beyond, the result is count - 2, the last segment.
    const auto beyond = std::upper_bound(first, last, distance,
                                         [](float d, const PathComputedPoint& p) { return d < p.distance; });
    return static_cast<int32_t>(beyond - first);
}

PathPoint CPath::GetPosition(float t) const {
    Settle();
    if (m_computed.empty()) return PathPoint{0.0f, 0.0f, 100.0f};
    const PathComputedPoint& front = m_computed.front();
    // Written as a negation so that a NaN length stops here as well as a length of 0.
    if (m_computed.size() == 1 || !(m_length > 0.0f)) return PathPoint{front.x, front.y, front.speed};
    t = std::clamp(t, 0.0f, 1.0f);
    // The two ends return their stored points exactly, free of rounding from the interpolation.
    if (t == 0.0f) return PathPoint{front.x, front.y, front.speed};
    const PathComputedPoint& back = m_computed.back();
    if (t == 1.0f) return PathPoint{back.x, back.y, back.speed};
    const float along = m_length * t;
    const int32_t a = SegmentBySearch(along);
    const PathComputedPoint& p = m_computed[static_cast<size_t>(a)];
    const PathComputedPoint& q = m_computed[static_cast<size_t>(a + 1)];
    const float span = q.distance - p.distance;
    if (span == 0.0f) return PathPoint{p.x, p.y, p.speed};
    // With distances 0, 5 and 15, t = 0.5 lies 7.5 along, in segment 1, at f = 2.5 / 10 = 0.25.
    const float f = (along - p.distance) / span;
    return PathPoint{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.speed + (q.speed - p.speed) * f};
}

void CPath::GetCenter(float* x, float* y) const {
    if (m_points.empty()) {
        *x = *y = 0.0f;
        return;
    }
    float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
    for (const PathPoint& point : m_points) {
        minX = std::min(minX, point.x);
        maxX = std::max(maxX, point.x);
        minY = std::min(minY, point.y);
        maxY = std::max(maxY, point.y);
    }
    *x = (minX + maxX) / 2.0f;
    *y = (minY + maxY) / 2.0f;
}

void CPath::Shift(float dx, float dy) {
    for (PathPoint& point : m_points) {
        point.x += dx;
        point.y += dy;
    }
    m_stale = true;
}

template <typename Change>
void CPath::AboutCentre(Change&& change) {
    float cx, cy;
    // Taken once before any point moves, since moving points would shift the box. Mirroring x
    // values 0, 10 and 30 about 15 gives 30, 20 and 0.
    GetCenter(&cx, &cy);
    for (PathPoint& point : m_points) {
        point.x -= cx;
        point.y -= cy;
        change(point);
        point.x += cx;
        point.y += cy;
    }
    m_stale = true;
}

void CPath::Rescale(float sx, float sy) {
    AboutCentre([&](PathPoint& p) {
        p.x *= sx;
        p.y *= sy;
    });
}

void CPath::Rotate(float degrees) {
    const float radians = degrees * kMotionPi / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians);
    AboutCentre([&](PathPoint& p) {
        // Both are copied first because p.x is overwritten before p.y is worked out. At 90
        // degrees, (1, 0) turns to (0, -1).
        const float dx = p.x, dy = p.y;
        p.x = c * dx + s * dy;
        p.y = c * dy - s * dx;
    });
}

void CPath::Mirror() {
    AboutCentre([](PathPoint& p) { p.x = -p.x; });
}

void CPath::Flip() {
    AboutCentre([](PathPoint& p) { p.y = -p.y; });
}

void CPath::Reverse() {
    const int32_t n = GetCount();
    if (n < 2) return;
    // With an odd count the last pass swaps the middle point with itself, which changes nothing.
    // Speeds move along with their points.
    for (int32_t i = 0; i <= (n - 1) / 2; ++i) std::swap(m_points[static_cast<size_t>(i)], m_points[static_cast<size_t>(n - 1 - i)]);
    m_stale = true;
}
