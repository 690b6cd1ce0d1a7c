/*
 * Expresses the point's offset from the first corner as a mix of the two edges leaving it, using
 * dot products, so winding order does not matter.
 */
#include "foundation/point_in_triangle.h"

bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
    const float ex = x2 - x1, ey = y2 - y1;
    const float fx = x3 - x1, fy = y3 - y1;
    const float qx = px - x1, qy = py - y1;
    const float ee = ex * ex + ey * ey, ef = ex * fx + ey * fy, ff = fx * fx + fy * fy;
    const float ep = ex * qx + ey * qy, fp = fx * qx + fy * qy;
    const float determinant = ee * ff - ef * ef;
    if (determinant == 0.0f) return false;
    const float inv = 1.0f / determinant;
    const float s = (ee * fp - ep * ef) * inv; // the share along F
    const float t = (ep * ff - fp * ef) * inv; // the share along E
    // In (0,0), (4,0), (0,4), point (1,1) gives 0.25 and 0.25.
    return s >= 0.0f && t >= 0.0f && s + t < 1.0f;
}
