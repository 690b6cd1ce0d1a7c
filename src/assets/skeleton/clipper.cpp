#include "assets/skeleton/clipper.h"

#include <algorithm>
#include <cmath>

namespace {

double Cross(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

bool InTriangle(double px, double py, double ax, double ay, double bx, double by, double cx, double cy) {
    return Cross(ax, ay, bx, by, px, py) >= 0 && Cross(bx, by, cx, cy, px, py) >= 0 && Cross(cx, cy, ax, ay, px, py) >= 0;
}

// Ear clipping of a counter-clockwise simple polygon into triangles.
void Triangulate(const SkVector<float>& polygon, SkVector<int32_t>& indices, SkVector<float>& parts) {
    const int32_t count = static_cast<int32_t>(polygon.size() / 2);
    indices.clear();
    for (int32_t i = 0; i < count; ++i) indices.push_back(i);
    auto x = [&](int32_t i) { return static_cast<double>(polygon[static_cast<size_t>(2 * i)]); };
    auto y = [&](int32_t i) { return static_cast<double>(polygon[static_cast<size_t>(2 * i + 1)]); };
    auto emit = [&](int32_t a, int32_t b, int32_t c) {
        for (int32_t v : {a, b, c}) {
            parts.push_back(polygon[static_cast<size_t>(2 * v)]);
            parts.push_back(polygon[static_cast<size_t>(2 * v + 1)]);
        }
    };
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
    if (indices.size() == 3 && Cross(x(indices[0]), y(indices[0]), x(indices[1]), y(indices[1]), x(indices[2]), y(indices[2])) > 0) {
        emit(indices[0], indices[1], indices[2]);
    }
}

// The part of polygon in (x, y pairs) inside the counter-clockwise triangle clip, into out.
void ClipPolygon(const SkVector<float>& in, const float* clip, SkVector<float>& out, SkVector<float>& spare) {
    out.assign(in.begin(), in.end());
    for (int edge = 0; edge < 3 && !out.empty(); ++edge) {
        const double ex = clip[2 * edge], ey = clip[2 * edge + 1];
        const double fx = clip[(2 * edge + 2) % 6], fy = clip[(2 * edge + 3) % 6];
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

int32_t SkClipper_ClipStart(SkClipper* clipper, const SkSlot* slot, const SkClippingAttachment* clip) {
    if (clipper->clip != nullptr || clip == nullptr) return 0;
    clipper->clip = clip;
    const int32_t floats = clip->worldVerticesLength;
    clipper->polygon.resize(static_cast<size_t>(floats));
    if (floats > 0) SkVertexAttachment_ComputeWorldVertices(clip, slot, 0, floats, clipper->polygon.data(), 0, 2);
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
    if (points >= 3) Triangulate(clipper->polygon, clipper->scratchIndices, clipper->parts);
    clipper->partCount = static_cast<int32_t>(clipper->parts.size() / 6);
    return clipper->partCount;
}

void SkClipper_ClipEndSlot(SkClipper* clipper, const SkSlot* slot) {
    if (clipper->clip != nullptr && clipper->clip->endSlot == slot->data) SkClipper_ClipEnd(clipper);
}

void SkClipper_ClipEnd(SkClipper* clipper) {
    clipper->clip = nullptr;
    clipper->partCount = 0;
}

void SkClipper_ClipTriangles(SkClipper* clipper, const float* vertices, const uint16_t* triangles, int32_t indexCount,
                             const float* uvs) {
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
        if (area == 0) continue;
        triangle.assign({static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1),
                         static_cast<float>(x2), static_cast<float>(y2)});
        if (area < 0) { // clip counter-clockwise; the output keeps the drawn triangle's winding
            std::swap(triangle[2], triangle[4]);
            std::swap(triangle[3], triangle[5]);
        }
        for (int32_t p = 0; p < clipper->partCount; ++p) {
            ClipPolygon(triangle, &clipper->parts[static_cast<size_t>(p) * 6], piece, spare);
            const size_t points = piece.size() / 2;
            if (points < 3) continue;
            const size_t first = clipper->clippedVertices.size() / 2;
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
