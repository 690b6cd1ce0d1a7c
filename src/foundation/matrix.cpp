/*
 * Builds, multiplies, transposes and inverts 4x4 matrices in storage the caller supplies. Each
 * builder writes all sixteen elements, so the old contents of its target do not matter. The
 * projections share one depth mapping, near to 0 and far to 1, and differ in how they scale x and
 * y and in whether they divide by depth. Rotations take degrees, but Matrix_PerspectiveFov takes
 * radians.
 */
#include "foundation/matrix.h"

#include <cmath>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

void SetIdentity(Matrix44* m) {
    // The diagonal lies at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) m->m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void SetZero(Matrix44* m) {
    for (float& v : m->m) v = 0.0f;
}

// A zero vector divides by zero; callers never pass one.
void Normalise(Vector3* v) {
    float length = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    v->x /= length;
    v->y /= length;
    v->z /= length;
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// `row` points at four consecutive floats; column c of b is every fourth element starting at c.
float RowColumn(const float* row, const Matrix44* b, int c) {
    return row[0] * b->m[c] + row[1] * b->m[4 + c] + row[2] * b->m[8 + c] + row[3] * b->m[12 + c];
}

// The identity with the cosine at two diagonal places and the sine, once negated, at two others.
void AxisRotation(Matrix44* m, float degrees, int cosA, int minusSin, int plusSin, int cosB) {
    float angle = degrees * kDegreesToRadians;
    float s = std::sin(angle), c = std::cos(angle);
    SetIdentity(m);
    m->m[cosA] = c;
    m->m[minusSin] = -s;
    m->m[plusSin] = s;
    m->m[cosB] = c;
}

} // namespace

void Matrix_Multiply(Matrix44* result, const Matrix44* a, const Matrix44* b) {
    // Elements of the result are written while a and b are still being read, so sharing storage
    // with either would feed new values into later sums.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) result->m[4 * r + c] = RowColumn(&a->m[4 * r], b, c);
}

Matrix44* Matrix_MultiplyCopy(Matrix44* result, const Matrix44* a, const Matrix44* b) {
    for (int r = 0; r < 4; ++r) {
        // Row r of the result depends on row r of a and on the whole of b. Saving that one row is
        // therefore enough when result is a, but if result were b, the rows after the first would
        // read overwritten values.
        float row[4] = {a->m[4 * r], a->m[4 * r + 1], a->m[4 * r + 2], a->m[4 * r + 3]};
        for (int c = 0; c < 4; ++c) result->m[4 * r + c] = RowColumn(row, b, c);
    }
    return result;
}

// The four places are the y-z block: cosines at 5 and 10, the negated sine at 6 and the sine at 9.
void Matrix_RotationX(Matrix44* m, float degrees) { AxisRotation(m, degrees, 5, 6, 9, 10); }
// The negated sine goes below the diagonal here (8) and not above it as for x and z, because the
// cyclic order of the axes runs from z to x. Swapping 8 and 2 would reverse the turn.
void Matrix_RotationY(Matrix44* m, float degrees) { AxisRotation(m, degrees, 0, 8, 2, 10); }
void Matrix_RotationZ(Matrix44* m, float degrees) { AxisRotation(m, degrees, 0, 1, 4, 5); }

void Matrix_RotationAxis(Matrix44* m, Vector3* axis, float degrees) {
    // The formula below holds for a unit axis only; with another length the result would also
    // scale and skew.
    Normalise(axis);
    float angle = degrees * kDegreesToRadians;
    float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
    float x = axis->x, y = axis->y, z = axis->z;
    // The axis-angle formula, with t = 1 - cos, laid out for row vectors. For the axis (0, 0, 1)
    // and 90 degrees, m[1] is 1 and m[4] is -1, so (1, 0, 0) goes to (0, 1, 0);
    // Matrix_RotationZ(90) sends it to (0, -1, 0).
    m->m[0] = t * x * x + c;
    m->m[1] = t * x * y + s * z;
    m->m[2] = t * x * z - s * y;
    m->m[3] = 0.0f;
    m->m[4] = t * x * y - s * z;
    m->m[5] = t * y * y + c;
    m->m[6] = t * y * z + s * x;
    m->m[7] = 0.0f;
    m->m[8] = t * x * z + s * y;
    m->m[9] = t * y * z - s * x;
    m->m[10] = t * z * z + c;
    m->m[11] = 0.0f;
    m->m[12] = m->m[13] = m->m[14] = 0.0f;
    m->m[15] = 1.0f;
}

void Matrix_Build(Matrix44* m, float x, float y, float z, float xDegrees, float yDegrees, float zDegrees, float xScale,
                  float yScale, float zScale) {
    // The negated angles make the turns agree with Matrix_RotationX, Y and Z: the upper 3x3 part
    // equals RotationY * RotationX * RotationZ, followed by the scales.
    const float ax = -xDegrees * kDegreesToRadians, ay = -yDegrees * kDegreesToRadians,
                az = -zDegrees * kDegreesToRadians;
    const float sx = std::sin(ax), cx = std::cos(ax);
    const float sy = std::sin(ay), cy = std::cos(ay);
    const float sz = std::sin(az), cz = std::cos(az);
    // The product is written out to save the separate multiplications. With zDegrees 90, the other
    // angles 0 and scales 2, 3 and 1, sz is -1 and cz is 0, so m[1] is -3 and m[4] is 2: the point
    // (1, 0, 0) moves by -3 along y.
    m->m[0] = (cz * cy - sx * sz * sy) * xScale;
    m->m[1] = (sz * cy + sx * cz * sy) * yScale;
    m->m[2] = -cx * sy * zScale;
    m->m[3] = 0.0f;
    m->m[4] = -cx * sz * xScale;
    m->m[5] = cx * cz * yScale;
    m->m[6] = sx * zScale;
    m->m[7] = 0.0f;
    m->m[8] = (sx * sz * cy + cz * sy) * xScale;
    m->m[9] = (sz * sy - sx * cz * cy) * yScale;
    m->m[10] = cx * cy * zScale;
    m->m[11] = 0.0f;
    // The position is neither rotated nor scaled, since it is applied after both.
    m->m[12] = x;
    m->m[13] = y;
    m->m[14] = z;
    m->m[15] = 1.0f;
}

void Matrix_LookAt(Matrix44* m, const Vector3* eye, const Vector3* at, const Vector3* up) {
    // The view's z axis points from the eye to the target, so the two must differ. `up` must not
    // be parallel to that direction either, or the cross product below is zero and has no
    // direction to normalise.
    Vector3 z{at->x - eye->x, at->y - eye->y, at->z - eye->z};
    Normalise(&z);
    // A copy, because Normalise works in place and the caller's vector must stay as it is.
    Vector3 u = *up;
    Normalise(&u);
    // The order of the operands fixes the handedness: up (0, 1, 0) and z (0, 0, 1) give x (1, 0,
    // 0). `up` need not be perpendicular to z, as y is derived anew from z and x.
    Vector3 x = Cross(u, z);
    Normalise(&x);
    Vector3 y = Cross(z, x);
    Normalise(&y);
    // The axes are stored as columns, so multiplying a row vector by the matrix takes its dot
    // product with each axis.
    m->m[0] = x.x, m->m[4] = x.y, m->m[8] = x.z;
    m->m[1] = y.x, m->m[5] = y.y, m->m[9] = y.z;
    m->m[2] = z.x, m->m[6] = z.y, m->m[10] = z.z;
    m->m[3] = m->m[7] = m->m[11] = 0.0f;
    // Moves the eye to the origin. With the eye at (0, 0, -5) looking at the origin, m[14] is 5,
    // so the origin lands at depth 5.
    m->m[12] = -Dot(x, *eye);
    m->m[13] = -Dot(y, *eye);
    m->m[14] = -Dot(z, *eye);
    m->m[15] = 1.0f;
}

void Matrix_Ortho(Matrix44* m, float width, float height, float nearZ, float farZ) {
    if (width == 0.0f || height == 0.0f || nearZ == farZ) return SetIdentity(m);
    SetZero(m);
    m->m[0] = 2.0f / width;
    m->m[5] = 2.0f / height;
    // Depth runs linearly: with near 1 and far 101 the scale is 0.01 and the offset -0.01, so z =
    // 1 gives 0 and z = 101 gives 1.
    m->m[10] = 1.0f / (farZ - nearZ);
    m->m[14] = nearZ / (nearZ - farZ);
    m->m[15] = 1.0f;
}

void Matrix_PerspectiveFov(Matrix44* m, float fovRadians, float aspect, float nearZ, float farZ) {
    if (fovRadians == 0.0f || aspect == 0.0f || nearZ == farZ) return SetIdentity(m);
    // The cotangent of half the vertical angle: an angle of pi/2 gives 1, and an aspect (width
    // over height) of 2 then gives an x scale of 0.5.
    float y = 1.0f / std::tan(fovRadians * 0.5f);
    SetZero(m);
    m->m[5] = y;
    m->m[0] = y / aspect;
    m->m[10] = farZ / (farZ - nearZ);
    // Copies z into w for the later division; m[15] stays 0 so that nothing else is added to it.
    m->m[11] = 1.0f;
    // With near 1 and far 101, m[10] is 1.01 and this is -1.01: z = 1 gives 0 / 1 = 0, and z = 101
    // gives 101 / 101 = 1.
    m->m[14] = -nearZ * farZ / (farZ - nearZ);
}

void Matrix_Perspective(Matrix44* m, float width, float height, float nearZ, float farZ) {
    if (width == 0.0f || height == 0.0f || nearZ == farZ) return SetIdentity(m);
    SetZero(m);
    // Width and height are those of the view at the near plane: near 2 and width 4 give a scale of
    // 1, so x = 2 at z = 2 lands on the edge at 1.
    m->m[0] = 2.0f * nearZ / width;
    m->m[5] = 2.0f * nearZ / height;
    m->m[10] = farZ / (farZ - nearZ);
    m->m[11] = 1.0f;
    m->m[14] = -nearZ * farZ / (farZ - nearZ);
}

void Matrix_Transpose(Matrix44* dst, const Matrix44* src) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) dst->m[4 * r + c] = src->m[4 * c + r];
}

// By cofactors in double precision, so that the product with the matrix stays close to the
// identity for the view and projection matrices cameras build.
bool Matrix_Invert(Matrix44* result, const Matrix44* m) {
    // Working from this copy, and writing the result only at the end, is what lets result be m.
    double a[16];
    for (int i = 0; i < 16; ++i) a[i] = m->m[i];
    double inv[16];
    // inv[4 * r + c] takes the signed cofactor of element (c, r), already transposed, so only the
    // division by the determinant is left. For the diagonal 2, 4, 5, 1 the entries 0, 5, 10 and 15
    // are 20, 10, 8 and 40.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the first row of a, whose cofactors lie in the first column of inv because of
    // the transposition. The example gives 2 * 20 = 40, and so the inverse diagonal 0.5, 0.25,
    // 0.2, 1.
    const double determinant = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Only an exact zero counts as having no inverse; a nearly singular matrix still gets one,
    // with large elements. The second test catches infinite and NaN elements, which the comparison
    // with zero lets through.
    if (determinant == 0.0 || !std::isfinite(determinant)) {
        SetIdentity(result);
        return false;
    }
    for (int i = 0; i < 16; ++i) result->m[i] = static_cast<float>(inv[i] / determinant);
    return true;
}
