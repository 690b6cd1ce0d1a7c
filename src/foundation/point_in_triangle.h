#pragma once

// By the point's shares along the edges from (x1, y1): the two edges through (x1, y1) are inside,
// the far edge is not. A triangle with no area holds no point. Single precision.
bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
