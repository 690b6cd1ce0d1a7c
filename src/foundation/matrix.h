#pragma once

// 4x4 single-precision matrices, row-major (element 4 * row + column), for row vectors multiplied
// on the left: p' = p * M. The translation lives in m[12..14]; m[3], m[7], m[11] are the
// projective column. A * B applies A first, then B. Projections are left-handed with depth 0..1.
struct Matrix44 {
    float m[16];
};

constexpr Matrix44 kMatrixIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

struct Vector3 {
    float x, y, z;
};

// result = a * b; result must be a third matrix.
void Matrix_Multiply(Matrix44* result, const Matrix44* a, const Matrix44* b);
// The same product, safe when result is a (never b). Returns result.
Matrix44* Matrix_MultiplyCopy(Matrix44* result, const Matrix44* a, const Matrix44* b);

// Rotations by degrees about one axis. Each is the transpose of Matrix_RotationAxis about the same
// axis: for one angle the two turn in opposite senses.
void Matrix_RotationX(Matrix44* m, float degrees);
void Matrix_RotationY(Matrix44* m, float degrees);
void Matrix_RotationZ(Matrix44* m, float degrees);
// Normalises the caller's axis in place, then builds the rotation about it.
void Matrix_RotationAxis(Matrix44* m, Vector3* axis, float degrees);

// Translation to (x, y, z), rotations by degrees about x, y and z and scales per axis in one
// matrix: the rotation taken about y, then x, then z, each by the negated angle, then every
// column 0 to 2 scaled by its axis's scale, with the translation in the last row.
void Matrix_Build(Matrix44* m, float x, float y, float z, float xDegrees, float yDegrees, float zDegrees, float xScale,
                  float yScale, float zScale);

void Matrix_LookAt(Matrix44* m, const Vector3* eye, const Vector3* at, const Vector3* up);
// Each gives the identity when a size is 0 or near equals far.
void Matrix_Ortho(Matrix44* m, float width, float height, float nearZ, float farZ);
void Matrix_PerspectiveFov(Matrix44* m, float fovRadians, float aspect, float nearZ, float farZ);
void Matrix_Perspective(Matrix44* m, float width, float height, float nearZ, float farZ);

// The inverse; the identity for a matrix that has none, which answers false. result may be m.
bool Matrix_Invert(Matrix44* result, const Matrix44* m);

// dst must be another matrix.
void Matrix_Transpose(Matrix44* dst, const Matrix44* src);
