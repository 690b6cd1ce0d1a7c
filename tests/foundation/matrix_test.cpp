/*
 * Compares the row-vector matrix routines with GLM's left-handed, zero-to-one-depth functions,
 * element by element. Both sides lay out the same sixteen floats, so no test transposes before
 * comparing; only the order of a product and the sign of some angles differ. Random inputs come
 * from fixed seeds, and hand-worked values beside them pin down single elements. Other checks
 * cover output that overwrites its own input, and input with no valid answer, where the identity
 * is expected.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <random>

#define GLM_FORCE_DEPTH_ZERO_TO_ONE
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "foundation/matrix.h"

namespace {

// GLM keeps column-vector matrices in column-major order; the transpose of such a matrix, which
// is what row vectors need, has the same sixteen floats in the same order as ours.
void ExpectSameAsGlm(const Matrix44& ours, const glm::mat4& glm, float tolerance = 1e-5f) {
    const float* g = glm::value_ptr(glm);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(ours.m[i], g[i], tolerance) << "element " << i;
}

// The engine is taken by reference so that successive calls go on through its sequence; a copy
// would give the same matrix each time.
Matrix44 Random(std::mt19937& engine) {
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    Matrix44 m;
    for (float& v : m.m) v = d(engine);
    return m;
}

glm::mat4 AsGlm(const Matrix44& m) { return glm::make_mat4(m.m); }

TEST(Matrix, MultiplyAppliesTheLeftMatrixFirst) {
    std::mt19937 engine(1);
    for (int i = 0; i < 20; ++i) {
        Matrix44 a = Random(engine), b = Random(engine), product;
        Matrix_Multiply(&product, &a, &b);
        // Row vectors: p * A * B is, in GLM's column-vector terms, B' * A' * p'.
        ExpectSameAsGlm(product, AsGlm(b) * AsGlm(a), 1e-4f);
        // The output is also the left operand, so a product written element by element into it
        // would spoil later sums. Exact equality holds the in-place result to the same floats as
        // the separate one.
        Matrix44 inPlace = a;
        EXPECT_EQ(Matrix_MultiplyCopy(&inPlace, &inPlace, &b), &inPlace);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(inPlace.m[k], product.m[k]);
    }
}

TEST(Matrix, AxisRotationsAreGlmRotationsTransposed) {
    const glm::vec3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    void (*rotations[])(Matrix44*, float) = {Matrix_RotationX, Matrix_RotationY, Matrix_RotationZ};
    for (float degrees : {0.0f, 30.0f, 90.0f, -135.0f, 400.0f}) {
        for (int a = 0; a < 3; ++a) {
            SCOPED_TRACE(testing::Message() << "axis " << a << " degrees " << degrees);
            Matrix44 m;
            rotations[a](&m, degrees);
            // The fixed-axis rotations turn the other way from GLM's rotate about the same axis.
            ExpectSameAsGlm(m, glm::rotate(glm::mat4(1.0f), glm::radians(-degrees), axes[a]));
        }
    }
    // At 90 degrees the cosine of the rounded angle is only close to 0, hence the tolerance, while
    // the sine rounds to exactly 1. Row vector (1, 0, 0) goes to the first row, (0, -1, 0).
    Matrix44 z;
    Matrix_RotationZ(&z, 90.0f);
    EXPECT_NEAR(z.m[0], 0.0f, 1e-6f);
    EXPECT_EQ(z.m[1], -1.0f);
    EXPECT_EQ(z.m[4], 1.0f);
    EXPECT_NEAR(z.m[5], 0.0f, 1e-6f);
}

TEST(Matrix, RotationAxisNormalisesTheCallersAxis) {
    std::mt19937 engine(2);
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    for (int i = 0; i < 20; ++i) {
        Vector3 axis{d(engine), d(engine), d(engine)};
        glm::vec3 g(axis.x, axis.y, axis.z);
        float degrees = d(engine) * 100.0f;
        Matrix44 m;
        Matrix_RotationAxis(&m, &axis, degrees);
        ExpectSameAsGlm(m, glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::normalize(g)));
        // The call writes the unit axis back through the caller's pointer, so a caller's vector
        // changes: (0, 0, 2) below comes back as (0, 0, 1).
        EXPECT_NEAR(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z, 1.0f, 1e-5f);
    }
    Vector3 axis{0, 0, 2};
    Matrix44 m, x;
    Matrix_RotationAxis(&m, &axis, 10.0f);
    EXPECT_EQ(axis.x, 0.0f);
    EXPECT_EQ(axis.y, 0.0f);
    EXPECT_EQ(axis.z, 1.0f);
    // About the same axis the two routines turn in opposite directions, and a rotation's transpose
    // is its inverse, so one must equal the other transposed.
    Vector3 unitX{1, 0, 0};
    Matrix_RotationAxis(&m, &unitX, 33.0f);
    Matrix_RotationX(&x, 33.0f);
    Matrix44 transposed;
    Matrix_Transpose(&transposed, &x);
    for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(m.m[k], transposed.m[k]);
}

TEST(Matrix, LookAtIsGlmLookAtLH) {
    const Vector3 cases[][3] = {{{0, 0, -10}, {0, 0, 0}, {0, 1, 0}},
                                {{3, 4, 5}, {-1, 2, 0.5f}, {0, 1, 0}},
                                {{10, -2, 7}, {0, 0, 0}, {0.2f, 3, 0.1f}}};
    for (const auto& c : cases) {
        Matrix44 m;
        Matrix_LookAt(&m, &c[0], &c[1], &c[2]);
        ExpectSameAsGlm(m, glm::lookAtLH(glm::vec3(c[0].x, c[0].y, c[0].z), glm::vec3(c[1].x, c[1].y, c[1].z),
                                         glm::normalize(glm::vec3(c[2].x, c[2].y, c[2].z))));
    }
    // An eye at z = -10 looking along +z already has the world's axes, so only the translation
    // remains: moving the eye to the origin adds 10 to z, held in element 14.
    Matrix44 m;
    Matrix_LookAt(&m, &cases[0][0], &cases[0][1], &cases[0][2]);
    EXPECT_EQ(m.m[0], 1.0f);
    EXPECT_EQ(m.m[5], 1.0f);
    EXPECT_EQ(m.m[10], 1.0f);
    EXPECT_EQ(m.m[14], 10.0f);
}

TEST(Matrix, ProjectionsAreGlmLeftHandedZeroToOne) {
    Matrix44 m;
    Matrix_Ortho(&m, 640, 480, 0, 1);
    ExpectSameAsGlm(m, glm::orthoLH_ZO(-320.0f, 320.0f, -240.0f, 240.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(m.m[0], 0.003125f);
    EXPECT_FLOAT_EQ(m.m[5], 1.0f / 240.0f);
    EXPECT_EQ(m.m[10], 1.0f);
    EXPECT_EQ(m.m[14], 0.0f);
    // A negative height swaps bottom and top (300 and -300), which flips y, and a near plane
    // behind the origin is accepted too.
    Matrix_Ortho(&m, 800, -600, -50, 200);
    ExpectSameAsGlm(m, glm::orthoLH_ZO(-400.0f, 400.0f, 300.0f, -300.0f, -50.0f, 200.0f));

    Matrix_PerspectiveFov(&m, 3.14159265f / 2, 1, 1, 100);
    ExpectSameAsGlm(m, glm::perspectiveLH_ZO(3.14159265f / 2, 1.0f, 1.0f, 100.0f));
    EXPECT_NEAR(m.m[0], 1.0f, 1e-6f);
    EXPECT_NEAR(m.m[5], 1.0f, 1e-6f);
    // With near 1 and far 100, depth is (z * 100/99 - 100/99) / z, as element 11 copies z into w:
    // z = 1 gives 0 and z = 100 gives 1.
    EXPECT_FLOAT_EQ(m.m[10], 100.0f / 99.0f);
    EXPECT_FLOAT_EQ(m.m[14], -100.0f / 99.0f);
    EXPECT_EQ(m.m[11], 1.0f);
    EXPECT_EQ(m.m[15], 0.0f);
    Matrix_PerspectiveFov(&m, 1.1f, 16.0f / 9.0f, 0.5f, 3000.0f);
    ExpectSameAsGlm(m, glm::perspectiveLH_ZO(1.1f, 16.0f / 9.0f, 0.5f, 3000.0f));

    // Here 4 and 3 are the view's width and height on the near plane at distance 2, not an angle
    // and an aspect.
    Matrix_Perspective(&m, 4, 3, 2, 50);
    ExpectSameAsGlm(m, glm::frustumLH_ZO(-2.0f, 2.0f, -1.5f, 1.5f, 2.0f, 50.0f));
}

TEST(Matrix, DegenerateProjectionsGiveTheIdentity) {
    // Each row makes one divisor zero: a width, height, angle or aspect of 0, or equal near and
    // far planes.
    struct Case {
        void (*build)(Matrix44*, float, float, float, float);
        float a, b, nearZ, farZ;
    } cases[] = {{Matrix_Ortho, 0, 480, 0, 1},         {Matrix_Ortho, 640, 0, 0, 1},
                 {Matrix_Ortho, 640, 480, 5, 5},       {Matrix_PerspectiveFov, 0, 1, 1, 100},
                 {Matrix_PerspectiveFov, 1, 0, 1, 100}, {Matrix_PerspectiveFov, 1, 1, 3, 3},
                 {Matrix_Perspective, 0, 3, 1, 100},    {Matrix_Perspective, 4, 0, 1, 100},
                 {Matrix_Perspective, 4, 3, 1, 1}};
    for (const Case& c : cases) {
        Matrix44 m;
        // Filled with 7 first, so a builder that returned without writing would fail the exact
        // comparison.
        for (float& v : m.m) v = 7.0f;
        c.build(&m, c.a, c.b, c.nearZ, c.farZ);
        ExpectSameAsGlm(m, glm::mat4(1.0f), 0);
    }
}

TEST(Matrix, Transpose) {
    std::mt19937 engine(3);
    Matrix44 a = Random(engine), t;
    Matrix_Transpose(&t, &a);
    // Transposing only moves floats, so no tolerance is needed.
    ExpectSameAsGlm(t, glm::transpose(AsGlm(a)), 0);
}

} // namespace

namespace {

TEST(Matrix, InvertAgreesWithGlmAndGivesTheIdentityForASingularMatrix) {
    std::mt19937 engine(7);
    for (int i = 0; i < 20; ++i) {
        Matrix44 m = Random(engine), inverse;
        EXPECT_TRUE(Matrix_Invert(&inverse, &m));
        // Inverting magnifies rounding when the determinant is small, so the tolerance is looser
        // than elsewhere.
        ExpectSameAsGlm(inverse, glm::inverse(AsGlm(m)), 1e-2f);
        Matrix44 product;
        Matrix_Multiply(&product, &m, &inverse);
        ExpectSameAsGlm(product, glm::mat4(1.0f), 1e-3f);
        Matrix44 inPlace = m;
        Matrix_Invert(&inPlace, &inPlace);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(inPlace.m[k], inverse.m[k]);
    }
    // Three rows are all zero, so the determinant is 0; the call must answer false yet still write
    // the identity to its output.
    Matrix44 singular{};
    singular.m[0] = 1.0f;
    Matrix44 result;
    EXPECT_FALSE(Matrix_Invert(&result, &singular));
    ExpectSameAsGlm(result, glm::mat4(1.0f), 0.0f);
}

} // namespace
