#pragma once

#include <cstdint>

#include "foundation/point_in_triangle.h"

// Whether a point or a rectangle lies in a rectangle, a triangle or a circle, in single precision.
// The rectangle answers are 0 (apart), 1 (wholly inside) or 2 (overlapping).

// Closed bounds; the corners are taken as given, so a reversed rectangle holds no point.
bool PointInRectangle(float px, float py, float x1, float y1, float x2, float y2);
bool PointInCircle(float px, float py, float cx, float cy, float radius);

// Both rectangles' corners are put in order first.
int32_t RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2);
// The corners by `PointInTriangle`; with none inside, a separating-axis test on the rectangle's
// axes and the triangle's edge normals, touching counting as apart.
int32_t RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                            float x3, float y3);
// The corners taken as given: the nearest point is the centre held between (sx1, sy1) and
// (sx2, sy2). By squared distances, so the sign of the radius does not matter.
int32_t RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float radius);
