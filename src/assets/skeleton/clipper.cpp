/*
 * Cuts drawn triangles down to the area of a clipping polygon. SkClipper_ClipStart poses the
 * polygon, makes it counter-clockwise and has Triangulate cut ears, which PartBuilder joins into
 * convex parts. SkClipper_ClipTriangles then runs each triangle against each part through
 * ClipPolygon and writes the pieces as fans with interpolated UVs. The parts stay in force until
 * SkClipper_ClipEnd or a matching SkClipper_ClipEndSlot. The output and scratch vectors live in
 * the clipper, so a result lasts only until the next ClipTriangles call.
 */
#include "assets/skeleton/clipper.h"

#include <algorithm>
#include <cmath>

namespace {

// Twice the signed area of triangle a, b, c: positive when it runs counter-clockwise, zero when
// the points are in line. The ear test, the joining of parts, the clipping and the UV weights all
// rest on this sign.
double Cross(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Expects a counter-clockwise triangle. Its border counts as inside, so a vertex that merely
// touches a candidate ear's edge stops that ear from being cut.
bool InTriangle(double px, double py, double ax, double ay, double bx, double by, double cx, double cy) {
    return Cross(ax, ay, bx, by, px, py) >= 0 && Cross(bx, by, cx, cy, px, py) >= 0 && Cross(cx, cy, ax, ay, px, py) >= 0;
}

// Convex parts from the ear-clipping triangles: every diagonal between two parts is dropped when
// the two joined stay convex (its two ends are the only corners that change), visiting the
// diagonals in the order the ears were cut. A part is a ring of corners linked both ways; joining
// drops the two corners leaving along the diagonal, and a diagonal found needed stays needed,
// since parts only grow. A convex
// polygon comes out as one part, and no part count is more than four times the fewest possible.
struct PartBuilder {
    const SkVector<float>& polygon;
    SkVector<int32_t>& corners; // per corner: vertex, next corner, previous corner
    SkVector<std::pair<uint64_t, int32_t>>& edges; // (from << 32 | to) and the corner it leaves

    double X(int32_t i) const { return polygon[static_cast<size_t>(2 * i)]; }
    double Y(int32_t i) const { return polygon[static_cast<size_t>(2 * i + 1)]; }
    double Turn(int32_t a, int32_t b, int32_t c) const { return Cross(X(a), Y(a), X(b), Y(b), X(c), Y(c)); }
    int32_t& Vertex(int32_t corner) { return corners[static_cast<size_t>(3 * corner)]; }
    int32_t& Next(int32_t corner) { return corners[static_cast<size_t>(3 * corner + 1)]; }
    int32_t& Prev(int32_t corner) { return corners[static_cast<size_t>(3 * corner + 2)]; }
    static uint64_t Key(int32_t from, int32_t to) {
        // The inner casts to 32 bits unsigned keep a sign from spreading into the upper half.
        // Sorting by this key puts edges in order of from, then to.
        return static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32 | static_cast<uint32_t>(to);
    }

    void Add(int32_t a, int32_t b, int32_t c) {
        const int32_t first = static_cast<int32_t>(corners.size() / 3);
        const int32_t vertices[3] = {a, b, c};
        for (int32_t k = 0; k < 3; ++k) {
            // Corner numbers are positions in the whole list, so a second triangle gets corners 3,
            // 4, 5 with next 4, 5, 3 and previous 5, 3, 4.
            corners.insert(corners.end(), {vertices[k], first + (k + 1) % 3, first + (k + 2) % 3});
            edges.push_back({Key(vertices[k], vertices[(k + 1) % 3]), first + k});
        }
    }

    void Merge(SkVector<float>& parts, SkVector<int32_t>& partEnds) {
        // Sorted so that the reverse of an edge can be found by binary search; the corner -1 in
        // the search key comes before any real corner of the same edge. The entries stay valid
        // through the joins because a surviving corner keeps both its own vertex and the vertex it
        // leads to.
        std::sort(edges.begin(), edges.end());
        const int32_t count = static_cast<int32_t>(corners.size() / 3);
        SkVector<char> dropped(static_cast<size_t>(count), 0);
        for (int32_t uv = 0; uv < count; ++uv) {
            // uv runs u to v in one part; vu runs v to u in the other.
            if (dropped[static_cast<size_t>(uv)]) continue;
            const int32_t u = Vertex(uv), v = Vertex(Next(uv));
            if (u > v) continue; // each diagonal once
            const auto found = std::lower_bound(edges.begin(), edges.end(), std::pair<uint64_t, int32_t>{Key(v, u), -1});
            if (found == edges.end() || found->first != Key(v, u)) continue; // an edge of the polygon
            const int32_t vu = found->second;
            if (dropped[static_cast<size_t>(vu)]) continue;
            // A square cut into triangles 3, 0, 1 and 1, 2, 3 shares the diagonal 1 to 3. Corner 2
            // runs along it and corner 5 runs back; both are dropped, and the links then give the
            // ring 3, 0, 1, 2.
            const int32_t atV = Next(uv), atU = Next(vu);
            const int32_t afterU = Next(atU), beforeV = Prev(vu);
            // These are the joined part's corners at u and at v. A negative turn at either would
            // make it concave, and ClipPolygon needs convex parts, so the diagonal stays. A
            // straight corner is allowed.
            if (Turn(Vertex(Prev(uv)), u, Vertex(afterU)) < 0 || Turn(Vertex(beforeV), v, Vertex(Next(atV))) < 0) continue;
            // The corners leaving along the diagonal go; the others keep their edges' entries.
            const int32_t beforeU = Prev(uv);
            Next(beforeU) = atU;
            Prev(atU) = beforeU;
            Next(beforeV) = atV;
            Prev(atV) = beforeV;
            dropped[static_cast<size_t>(uv)] = 1;
            dropped[static_cast<size_t>(vu)] = 1;
        }
        // Each surviving ring is written once, from its lowest corner, and partEnds records the
        // running point count after it.
        SkVector<char> seen(static_cast<size_t>(count), 0);
        for (int32_t start = 0; start < count; ++start) {
            if (dropped[static_cast<size_t>(start)] || seen[static_cast<size_t>(start)]) continue;
            int32_t corner = start;
            do {
                seen[static_cast<size_t>(corner)] = 1;
                parts.push_back(polygon[static_cast<size_t>(2 * Vertex(corner))]);
                parts.push_back(polygon[static_cast<size_t>(2 * Vertex(corner) + 1)]);
                corner = Next(corner);
            } while (corner != start);
            partEnds.push_back(static_cast<int32_t>(parts.size() / 2));
        }
    }
};

// Ear clipping of a counter-clockwise simple polygon into triangles, grown into convex parts.
void Triangulate(const SkVector<float>& polygon, SkVector<int32_t>& indices, SkVector<float>& parts,
                 SkVector<int32_t>& partEnds, SkVector<int32_t>& corners, SkVector<std::pair<uint64_t, int32_t>>& edges) {
    corners.clear();
    edges.clear();
    PartBuilder builder{polygon, corners, edges};
    const int32_t count = static_cast<int32_t>(polygon.size() / 2);
    indices.clear();
    for (int32_t i = 0; i < count; ++i) indices.push_back(i);
    auto x = [&](int32_t i) { return static_cast<double>(polygon[static_cast<size_t>(2 * i)]); };
    auto y = [&](int32_t i) { return static_cast<double>(polygon[static_cast<size_t>(2 * i + 1)]); };
    auto emit = [&](int32_t a, int32_t b, int32_t c) { builder.Add(a, b, c); };
    // Each pass takes out exactly one index, whether or not an ear was found, so the loop ends.
    while (indices.size() > 3) {
        const size_t n = indices.size();
        bool cut = false;
        for (size_t i = 0; i < n && !cut; ++i) {
            const int32_t a = indices[(i + n - 1) % n], b = indices[i], c = indices[(i + 1) % n];
            const double turn = Cross(x(a), y(a), x(b), y(b), x(c), y(c));
            if (turn <= 0) continue; // reflex or straight
            bool empty = true;
            for (size_t k = 0; k < n && empty; ++k) {
                const int32_t p = indices[k];
                if (p == a || p == b || p == c) continue;
                // Another vertex in the candidate means the cut could cover ground outside the
                // polygon or cross its outline.
                if (InTriangle(x(p), y(p), x(a), y(a), x(b), y(b), x(c), y(c))) empty = false;
            }
            if (!empty) continue;
            emit(a, b, c);
            indices.erase(indices.begin() + static_cast<std::ptrdiff_t>(i));
            cut = true;
        }
        if (!cut) {
            // A straight or self-touching run: drop a vertex without area and go on.
            size_t flat = 0;
            for (size_t i = 0; i < n; ++i) {
                const int32_t a = indices[(i + n - 1) % n], b = indices[i], c = indices[(i + 1) % n];
                if (Cross(x(a), y(a), x(b), y(b), x(c), y(c)) <= 0) {
                    flat = i;
                    break;
                }
            }
            indices.erase(indices.begin() + static_cast<std::ptrdiff_t>(flat));
        }
    }
    // The last three may be in line after flat vertices were dropped; such a triangle is not
    // emitted.
    if (indices.size() == 3 && Cross(x(indices[0]), y(indices[0]), x(indices[1]), y(indices[1]), x(indices[2]), y(indices[2])) > 0) {
        emit(indices[0], indices[1], indices[2]);
    }
    builder.Merge(parts, partEnds);
}

// The part of polygon in (x, y pairs) inside the counter-clockwise convex polygon clip of
// clipPoints points, into out.
void ClipPolygon(const SkVector<float>& in, const float* clip, int32_t clipPoints, SkVector<float>& out,
                 SkVector<float>& spare) {
    // Cuts by one clip edge at a time, keeping what lies on its left, with out as the input of
    // each round and spare as its result. All three vectors must be distinct. Cutting a convex
    // shape this way leaves it convex.
    out.assign(in.begin(), in.end());
    for (int32_t edge = 0; edge < clipPoints && !out.empty(); ++edge) {
        const int32_t next = (edge + 1) % clipPoints;
        const double ex = clip[2 * edge], ey = clip[2 * edge + 1];
        const double fx = clip[2 * next], fy = clip[2 * next + 1];
        spare.clear();
        const size_t points = out.size() / 2;
        for (size_t i = 0; i < points; ++i) {
            const double px = out[2 * i], py = out[2 * i + 1];
            const double qx = out[(2 * i + 2) % out.size()], qy = out[(2 * i + 3) % out.size()];
            const double sp = Cross(ex, ey, fx, fy, px, py), sq = Cross(ex, ey, fx, fy, qx, qy);
            if (sp >= 0) {
                spare.push_back(static_cast<float>(px));
                spare.push_back(static_cast<float>(py));
            }
            if ((sp >= 0) != (sq >= 0) && sp != sq) {
                // The two signed areas are proportional to the distances from the edge, so their
                // ratio places the crossing: 2 and -6 give t = 0.25, a quarter of the way from p
                // to q.
                const double t = sp / (sp - sq);
                spare.push_back(static_cast<float>(px + (qx - px) * t));
                spare.push_back(static_cast<float>(py + (qy - py) * t));
            }
        }
        out.swap(spare);
    }
    if (out.size() < 6) out.clear();
}

} // namespace

SkClipper* SkClipper_Create() { return SkNew<SkClipper>(); }

void SkClipper_Dispose(SkClipper* clipper) { SkDelete(clipper); }

bool SkClipper_IsClipping(const SkClipper* clipper) { return clipper->clip != nullptr; }

// The 0 returned for a null clip or while already clipping looks the same as that of a polygon
// without area. In the last case clip is set all the same, so clipping is on and nothing drawn
// gets through.
int32_t SkClipper_ClipStart(SkClipper* clipper, const SkSlot* slot, const SkClippingAttachment* clip) {
    if (clipper->clip != nullptr || clip == nullptr) return 0;
    clipper->clip = clip;
    const int32_t floats = clip->worldVerticesLength;
    clipper->polygon.resize(static_cast<size_t>(floats));
    if (floats > 0) SkVertexAttachment_ComputeWorldVertices(clip, slot, 0, floats, clipper->polygon.data(), 0, 2);
    // Twice the signed area by the shoelace sum; a counter-clockwise unit square gives 2. A
    // negative sum means clockwise, and the points are then reversed, since both the ear test and
    // ClipPolygon take the left of an edge as inside.
    double area = 0;
    const int32_t points = floats / 2;
    for (int32_t i = 0, j = points - 1; i < points; j = i++) {
        area += static_cast<double>(clipper->polygon[2 * j]) * clipper->polygon[2 * i + 1] -
                static_cast<double>(clipper->polygon[2 * i]) * clipper->polygon[2 * j + 1];
    }
    if (area < 0) {
        for (int32_t i = 0; i < points / 2; ++i) {
            std::swap(clipper->polygon[2 * i], clipper->polygon[2 * (points - 1 - i)]);
            std::swap(clipper->polygon[2 * i + 1], clipper->polygon[2 * (points - 1 - i) + 1]);
        }
    }
    clipper->parts.clear();
    clipper->partEnds.clear();
    if (points >= 3) Triangulate(clipper->polygon, clipper->scratchIndices, clipper->parts, clipper->partEnds,
                                  clipper->scratchCorners, clipper->scratchEdges);
    clipper->partCount = static_cast<int32_t>(clipper->partEnds.size());
    return clipper->partCount;
}

void SkClipper_ClipEndSlot(SkClipper* clipper, const SkSlot* slot) {
    if (clipper->clip != nullptr && clipper->clip->endSlot == slot->data) SkClipper_ClipEnd(clipper);
}

// With partCount at 0, SkClipper_ClipTriangles gives empty output rather than the triangles
// unclipped, so a caller has to ask SkClipper_IsClipping first.
void SkClipper_ClipEnd(SkClipper* clipper) {
    clipper->clip = nullptr;
    clipper->partCount = 0;
}

void SkClipper_ClipTriangles(SkClipper* clipper, const float* vertices, const uint16_t* triangles, int32_t indexCount,
                             const float* uvs) {
    // The input must not point into these vectors, which are emptied before it is read.
    clipper->clippedVertices.clear();
    clipper->clippedUVs.clear();
    clipper->clippedTriangles.clear();
    SkVector<float>& triangle = clipper->scratchA;
    SkVector<float>& piece = clipper->scratchB;
    SkVector<float>& spare = clipper->scratchC;
    for (int32_t t = 0; t + 2 < indexCount; t += 3) {
        const int32_t i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
        const double x0 = vertices[2 * i0], y0 = vertices[2 * i0 + 1];
        const double x1 = vertices[2 * i1], y1 = vertices[2 * i1 + 1];
        const double x2 = vertices[2 * i2], y2 = vertices[2 * i2 + 1];
        const double area = Cross(x0, y0, x1, y1, x2, y2);
        // Nothing to draw, and the UV weights below divide by this area.
        if (area == 0) continue;
        triangle.assign({static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1),
                         static_cast<float>(x2), static_cast<float>(y2)});
        if (area < 0) { // clip counter-clockwise; the output keeps the drawn triangle's winding
            std::swap(triangle[2], triangle[4]);
            std::swap(triangle[3], triangle[5]);
        }
        for (int32_t p = 0; p < clipper->partCount; ++p) {
            const int32_t start = p == 0 ? 0 : clipper->partEnds[static_cast<size_t>(p - 1)];
            const int32_t end = clipper->partEnds[static_cast<size_t>(p)];
            // Part ends count points, hence the doubling to reach floats. The triangle itself is
            // left untouched for the parts that follow.
            ClipPolygon(triangle, &clipper->parts[static_cast<size_t>(start) * 2], end - start, piece, spare);
            const size_t points = piece.size() / 2;
            if (points < 3) continue;
            const size_t first = clipper->clippedVertices.size() / 2;
            // Stops before a piece is begun, so the output holds whole pieces only and its highest
            // index is 65534.
            if (first + points > 65535) return; // an index list of 16 bits holds no more
            for (size_t k = 0; k < points; ++k) {
                const double px = piece[2 * k], py = piece[2 * k + 1];
                // Barycentric weights in the drawn triangle.
                const double w0 = Cross(x1, y1, x2, y2, px, py) / area;
                const double w1 = Cross(x2, y2, x0, y0, px, py) / area;
                const double w2 = 1 - w0 - w1;
                clipper->clippedVertices.push_back(static_cast<float>(px));
                clipper->clippedVertices.push_back(static_cast<float>(py));
                clipper->clippedUVs.push_back(static_cast<float>(w0 * uvs[2 * i0] + w1 * uvs[2 * i1] + w2 * uvs[2 * i2]));
                clipper->clippedUVs.push_back(static_cast<float>(w0 * uvs[2 * i0 + 1] + w1 * uvs[2 * i1 + 1] + w2 * uvs[2 * i2 + 1]));
            }
            // A fan from the first point is enough because the piece is convex. Five points
            // starting at 10 give 10, 11, 12, then 10, 12, 13, then 10, 13, 14, with the last two
            // of each swapped for a clockwise triangle.
            for (size_t k = 1; k + 1 < points; ++k) {
                const uint16_t a = static_cast<uint16_t>(first), b = static_cast<uint16_t>(first + k), c = static_cast<uint16_t>(first + k + 1);
                if (area < 0) {
                    clipper->clippedTriangles.insert(clipper->clippedTriangles.end(), {a, c, b});
                } else {
                    clipper->clippedTriangles.insert(clipper->clippedTriangles.end(), {a, b, c});
                }
            }
        }
    }
}
