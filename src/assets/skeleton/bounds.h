#pragma once

#include <cstdint>

#include "assets/skeleton/skeleton.h"

// The bounding-box attachments of a posed skeleton as world polygons, with the box around
// them. A point on a polygon's edge is inside it; a segment meets a polygon when it touches one
// of its edges (a segment wholly inside meets nothing). Queries answer the first polygon, in
// draw order, that they hit.
struct SkBounds {
    SkVector<SkBoundingBoxAttachment*> boundingBoxes; // count used
    SkVector<SkVector<float>> polygons;               // x, y pairs; kept and grown, never shrunk
    int32_t count = 0;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

SkBounds* SkBounds_Create();
void SkBounds_Dispose(SkBounds* bounds);
// From the skeleton's present world transforms (computed by the caller); the box when asked
// (else left as it was).
void SkBounds_Update(SkBounds* bounds, const SkSkeleton* skeleton, bool updateBox);
bool SkBounds_BoxContainsPoint(const SkBounds* bounds, float x, float y);
bool SkBounds_PolygonContainsPoint(const float* polygon, int32_t floats, float x, float y);
bool SkBounds_PolygonIntersectsSegment(const float* polygon, int32_t floats, float x1, float y1, float x2, float y2);
SkBoundingBoxAttachment* SkBounds_ContainsPoint(const SkBounds* bounds, float x, float y);
SkBoundingBoxAttachment* SkBounds_IntersectsSegment(const SkBounds* bounds, float x1, float y1, float x2, float y2);
