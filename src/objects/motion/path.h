#pragma once

#include <cstdint>
#include <vector>

// A path resource: control points, each with a speed factor in percent (100 keeps the speed),
// joined by straight lines or smoothed into quadratic curves, open or closed. The points the
// instances follow are computed at once after every change, with the distance of each from the
// first; the length is the last distance. The arithmetic is single precision.

struct PathPoint {
    float x, y, speed;
};

struct PathComputedPoint {
    float x, y, speed, distance;
};

enum PathKind : int32_t { PATH_STRAIGHT = 0, PATH_SMOOTH = 1 };

class CPath {
public:
    // No points, straight, closed, precision 4, length 0.
    CPath() = default;

    // The new point's index.
    int32_t AddPoint(float x, float y, float speed);
    // n from 0 to the count; another n changes nothing. Later points move up one place.
    void InsertPoint(int32_t n, float x, float y, float speed);
    // n from 0 to count - 1, else nothing.
    void ChangePoint(int32_t n, float x, float y, float speed);
    void DeletePoint(int32_t n);
    void ClearPoints();
    // The other path's control points after this one's; kind, closed and precision stay.
    void Append(const CPath* other);
    // Kind, closed, precision and a copy of the other's control points.
    void Assign(const CPath* other);
    // Replaces everything at once (the package's paths), then computes.
    void Set(int32_t kind, int32_t closed, int32_t precision, std::vector<PathPoint> points);

    // Control point n, or the point (0, 0, speed 1) for an index out of range.
    const PathPoint& GetPoint(int32_t n) const;
    int32_t GetCount() const { return static_cast<int32_t>(m_points.size()); }
    int32_t GetKind() const { return m_kind; }
    int32_t GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    float GetLength() const {
        Settle();
        return m_length;
    }
    const std::vector<PathComputedPoint>& Computed() const {
        Settle();
        return m_computed;
    }

    // x, y and speed factor at the fraction t of the length (clamped to 0..1). Without points
    // (0, 0, 100).
    PathPoint GetPosition(float t) const;
    float GetX(float t) const { return GetPosition(t).x; }
    float GetY(float t) const { return GetPosition(t).y; }
    float GetSpeed(float t) const { return GetPosition(t).speed; }
    // The centre of the control points' bounding box; (0, 0) without points.
    void GetCenter(float* x, float* y) const;

    // The computed segment a distance along the path lies on: the first a from 0 up to count - 3
    // with distance < the distance of point a + 1, else count - 2. Needs two computed points or
    // more. The scan walks the points in order; the search halves the range (the same answer).
    int32_t SegmentByScan(float distance) const;
    int32_t SegmentBySearch(float distance) const;

    void Shift(float dx, float dy);
    // Scaled, turned (degrees) and mirrored about the centre.
    void Rescale(float sx, float sy);
    void Rotate(float degrees);
    void Mirror();
    void Flip();
    void Reverse();

    // Values other than 0 and 1 give the straight kind.
    void SetKind(int32_t kind);
    void SetClosed(int32_t closed);
    // Clamped to 0..8.
    void SetPrecision(int32_t precision);

private:
    // A change of points or settings marks the computed points stale; the first read after it
    // computes them once (a script adding points one by one pays for one computation, not one
    // per point).
    void Settle() const;
    void Compute() const;
    void ComputeSmooth() const;
    void Subdivide(PathPoint start, PathPoint control, PathPoint end, int32_t depth) const;
    void Append(const PathPoint& point) const;
    // Each control point moved by `change` about the centre, then the path computed again.
    template <typename Change>
    void AboutCentre(Change&& change);

    std::vector<PathPoint> m_points;
    mutable std::vector<PathComputedPoint> m_computed;
    int32_t m_kind = PATH_STRAIGHT;
    int32_t m_closed = 1;
    int32_t m_precision = 4;
    mutable float m_length = 0.0f;
    mutable bool m_stale = false;
};
