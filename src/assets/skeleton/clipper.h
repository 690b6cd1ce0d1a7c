#pragma once

#include <cstdint>
#include <utility>

#include "assets/skeleton/skeleton.h"

// Clipping of drawn triangles by a clipping attachment's polygon, from its slot to its end slot.
// The polygon (concave allowed, either winding) is triangulated by ear clipping and the
// triangles joined into convex parts (a convex polygon is one part) that each drawn triangle is
// clipped against, so the pieces of a triangle cover exactly its intersection with the polygon. The UVs of each new vertex are those of the
// drawn triangle interpolated linearly (barycentric) at it.
struct SkClipper {
    const SkClippingAttachment* clip = nullptr; // null: not clipping
    SkVector<float> polygon;                    // world x, y pairs, counter-clockwise
    SkVector<float> parts;                      // convex parts' x, y pairs, counter-clockwise
    SkVector<int32_t> partEnds;                 // the point each part ends before
    int32_t partCount = 0;
    SkVector<float> clippedVertices; // x, y pairs
    SkVector<float> clippedUVs;      // u, v pairs
    SkVector<uint16_t> clippedTriangles;
    // Scratch, kept and grown.
    SkVector<float> scratchA, scratchB, scratchC;
    SkVector<int32_t> scratchIndices, scratchCorners;
    SkVector<std::pair<uint64_t, int32_t>> scratchEdges;
};

SkClipper* SkClipper_Create();
void SkClipper_Dispose(SkClipper* clipper);
// Starts clipping with the slot's clipping attachment (nothing while already clipping); the
// number of convex parts (0: the polygon has no area, and everything is clipped away).
int32_t SkClipper_ClipStart(SkClipper* clipper, const SkSlot* slot, const SkClippingAttachment* clip);
// Ends clipping when the slot is the clip's end slot.
void SkClipper_ClipEndSlot(SkClipper* clipper, const SkSlot* slot);
void SkClipper_ClipEnd(SkClipper* clipper);
bool SkClipper_IsClipping(const SkClipper* clipper);
// Clips the triangles (index list of indexCount) over vertices and uvs (x, y and u, v pairs);
// the output replaces clippedVertices, clippedUVs and clippedTriangles.
void SkClipper_ClipTriangles(SkClipper* clipper, const float* vertices, const uint16_t* triangles, int32_t indexCount,
                             const float* uvs);
