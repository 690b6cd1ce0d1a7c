#pragma once

// Separating-axis tests of an instance's rotated rectangle against another box, an ellipse, a
// segment and a point. Touching counts as apart.

struct BoxPoint {
    float x, y;
};

// Four corners; the axes of a box are the normals of the edges corner 0 to 1 and corner 1 to 2.
struct OrientedBox {
    BoxPoint corner[4];
};

// A query rectangle as a box: corners (x1, y1), (x2, y1), (x1, y2), (x2, y2).
OrientedBox OrientedBox_FromRectangle(float x1, float y1, float x2, float y2);

bool SeparatingAxis_BoxBox(const OrientedBox& a, const OrientedBox& b);
bool SeparatingAxis_BoxEllipse(const OrientedBox& box, float cx, float cy, float rx, float ry);
bool SeparatingAxis_BoxSegment(const OrientedBox& box, float x1, float y1, float x2, float y2);
bool SeparatingAxis_BoxPoint(const OrientedBox& box, float x, float y);
