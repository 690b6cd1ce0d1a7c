/*
 * Checks the script's matrix built-ins and the matrix stack against hand-worked elements, GLM
 * products and the engine's own Matrix_Multiply. A matrix is 16 numbers with the translation in
 * elements 12 to 14, and a point is a row multiplied from the left, so in Product(a, b) a acts
 * first; the multiply and stack tests rest on that order. ScriptArray carries matrices into the
 * calls and CallBuiltinArray brings results back as doubles. The stack tests count on starting
 * with an empty stack.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#define GLM_FORCE_DEPTH_ZERO_TO_ONE
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "graphics/state/matrix_stack.h"
#include "matrix_and_gpu_fixture.h"

namespace {

using MatrixBuiltins = MatrixAndGpuBuiltins;

// A matrix with no two elements alike, its projective column included.
Matrix44 Scrambled() {
    Matrix44 m;
    // Element i is 0.25 i - 1.5, with 0.125 more where 3 divides i, so element 0 is -1.375 and
    // element 6 is 0.125. The extra is half a step, so no two values meet, and each is exact in a
    // float, which lets the stack tests compare with tolerance 0.
    for (int i = 0; i < 16; ++i) m.m[i] = 0.25f * static_cast<float>(i) - 1.5f + (i % 3 == 0 ? 0.125f : 0.0f);
    return m;
}

Matrix44 Product(const Matrix44& a, const Matrix44& b) {
    Matrix44 p;
    Matrix_Multiply(&p, &a, &b);
    return p;
}

void ExpectNear(const std::vector<double>& got, const Matrix44& expected, double tolerance, const std::string& what) {
    // The assertion leaves this helper, not the test that called it. It keeps the loop from
    // reading past the end of a short result.
    ASSERT_EQ(got.size(), 16u) << what;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], expected.m[i], tolerance) << what << " element " << i;
}

// The element table of matrix_build: for the listed elements, the value (within float rounding).
TEST_F(MatrixBuiltins, MatrixBuildGivesTheElementsOfItsTable) {
    const struct {
        std::vector<double> args;
        // Pairs of element index and value; elements not listed are not checked. In the first row,
        // a 90 degree turn about z, element 1 is -1, so the point (1, 0, 0) goes to (0, -1, 0).
        std::vector<std::pair<int, double>> elements;
    } cases[] = {
        {{0, 0, 0, 0, 0, 90, 1, 1, 1}, {{1, -1}, {4, 1}, {0, 0}, {5, 0}, {10, 1}, {15, 1}}},
        {{5, 6, 7, 0, 0, 0, 2, 3, 4},
         {{0, 2}, {5, 3}, {10, 4}, {15, 1}, {12, 5}, {13, 6}, {14, 7}, {1, 0}, {4, 0}, {3, 0}, {7, 0}, {11, 0}}},
        // A quarter turn about x with the y scale 2: y goes to -z, z to y, each column scaled.
        {{0, 0, 0, 90, 0, 0, 1, 2, 3}, {{5, 0}, {6, -3}, {9, 2}, {10, 0}, {0, 1}}},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double v : c.args) args.push_back(RValue_Number(v));
        const std::vector<double> m = CallBuiltinArray("matrix_build", args);
        ASSERT_EQ(m.size(), 16u);
        for (const auto& [index, value] : c.elements)
            EXPECT_NEAR(m[index], value, 1e-6) << "element " << index << " of case with rotation z " << c.args[5];
    }
    EXPECT_EQ(CallBuiltinError("matrix_build", Numbers({0, 0, 0, 0, 0, 0, 1, 1})), "Illegal argument count or type");
}

// The table is, in column-vector terms, the translation times the scale times the rotations about
// z, x and y by the negated angles: compared with GLM's own products.
TEST_F(MatrixBuiltins, MatrixBuildIsTheProductOfTranslationScaleAndRotations) {
    const struct {
        float x, y, z, xr, yr, zr, xs, ys, zs;
    } cases[] = {
        {0, 0, 0, 30, 0, 0, 1, 1, 1},      {0, 0, 0, 0, 45, 0, 1, 1, 1},     {1, 2, 3, 10, 20, 30, 1, 1, 1},
        {-4, 8, 0.5f, -70, 135, 200, 2, 0.5f, 3}, {0, 0, 0, 90, 90, 90, -1, 1, 2},
    };
    for (const auto& c : cases) {
        const std::vector<double> m = CallBuiltinArray(
            "matrix_build", Numbers({c.x, c.y, c.z, c.xr, c.yr, c.zr, c.xs, c.ys, c.zs}));
        // GLM multiplies each new factor on the right, so the last one written acts on a point
        // first: the turn about y, then x, then z, then the scale, then the translation.
        glm::mat4 g = glm::translate(glm::mat4(1.0f), glm::vec3(c.x, c.y, c.z));
        g = glm::scale(g, glm::vec3(c.xs, c.ys, c.zs));
        g = glm::rotate(g, glm::radians(-c.zr), glm::vec3(0, 0, 1));
        g = glm::rotate(g, glm::radians(-c.xr), glm::vec3(1, 0, 0));
        g = glm::rotate(g, glm::radians(-c.yr), glm::vec3(0, 1, 0));
        Matrix44 expected;
        // value_ptr gives the columns one after another, which puts the translation in elements 12
        // to 14 as the engine has it, so no transpose is needed.
        for (int i = 0; i < 16; ++i) expected.m[i] = glm::value_ptr(g)[i];
        ExpectNear(m, expected, 1e-5, "rotations " + std::to_string(c.xr) + " " + std::to_string(c.yr) + " " +
                                          std::to_string(c.zr));
    }
}

// No division by w: the projective column never changes the point, and the identity keeps it.
TEST_F(MatrixBuiltins, TransformVertexIgnoresTheProjectiveColumn) {
    const ScriptArray identity(kMatrixIdentity);
    EXPECT_EQ(CallBuiltinArray("matrix_transform_vertex", {identity.value(), RValue_Number(3), RValue_Number(-4),
                                                           RValue_Number(5.5)}),
              (std::vector<double>{3, -4, 5.5}));
    Matrix44 m = Scrambled();
    const ScriptArray first(m);
    // Elements 3, 7, 11 and 15 become 103, 107, 111 and 115. A division by w would make the two
    // answers differ, so they are compared for exact equality.
    for (int i : {3, 7, 11, 15}) m.m[i] = 100.0f + static_cast<float>(i);
    const ScriptArray second(m);
    const std::vector<RValue> point = Numbers({2, -1, 0.5});
    const std::vector<double> a = CallBuiltinArray("matrix_transform_vertex", {first.value(), point[0], point[1], point[2]});
    const std::vector<double> b =
        CallBuiltinArray("matrix_transform_vertex", {second.value(), point[0], point[1], point[2]});
    EXPECT_EQ(a, b);
    // x m0 + y m4 + z m8 + m12, by hand for the first component.
    ASSERT_EQ(a.size(), 3u);
    // Elements 0, 4, 8 and 12 are the same in both matrices, so either would do here: -2.75 + 0.5
    // + 0.25 + 1.625 = -0.375.
    EXPECT_FLOAT_EQ(a[0], 2 * m.m[0] - m.m[4] + 0.5f * m.m[8] + m.m[12]);
}

// Every refused argument: the message, and no result.
TEST_F(MatrixBuiltins, BadMatricesAreReported) {
    // value() hands out the holder's own array, which the holder's destructor lets go, so the
    // holders are named locals that outlive the table of cases.
    const ScriptArray fifteen(std::vector<double>(15, 1.0));
    const ScriptArray sixteen(kMatrixIdentity);
    const RValue notArray = RValue_Number(4);
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    } cases[] = {
        {"matrix_multiply", {sixteen.value(), fifteen.value()}, "Illegal matrix expected array with 16 elements"},
        {"matrix_multiply", {fifteen.value(), sixteen.value()}, "Illegal matrix expected array with 16 elements"},
        {"matrix_multiply", {sixteen.value(), notArray}, "Illegal argument type expected array"},
        {"matrix_multiply", {sixteen.value()}, "Illegal argument count expected 2 got 1"},
        {"matrix_transform_vertex", {notArray, notArray, notArray, notArray}, "Illegal argument type"},
        {"matrix_transform_vertex",
         {fifteen.value(), notArray, notArray, notArray},
         "Illegal matrix expected array with 16 elements"},
        {"matrix_get", {RValue_Number(3)}, "Illegal matrix type"},
        {"matrix_get", {RValue_Number(-1)}, "Illegal matrix type"},
        {"matrix_set", {RValue_Number(-1), sixteen.value()}, "Illegal matrix type"},
        {"matrix_set", {RValue_Number(0), notArray}, "Illegal argument type, expecting matrix"},
        {"matrix_set", {RValue_Number(2), fifteen.value()}, "Illegal matrix"},
        {"matrix_build_projection_perspective",
         Numbers({0, 10, 1, 100}),
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_build_projection_perspective_fov",
         Numbers({60, 0, 1, 100}),
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
    };
    for (const auto& c : cases) EXPECT_EQ(CallBuiltinError(c.name, c.args), c.error) << c.name;
    // A NaN is not zero.
    EXPECT_EQ(CallBuiltinError("matrix_build_projection_perspective", Numbers({NAN, 10, 1, 100})), "");
}

// Checks the product against Matrix_Multiply and then with a point, since agreement with the
// engine's own function would not show which matrix acts first.
TEST_F(MatrixBuiltins, MultiplyAppliesTheFirstMatrixFirst) {
    Matrix44 translate = kMatrixIdentity, turn;
    translate.m[12] = 10;
    Matrix_RotationZ(&turn, 90);
    const ScriptArray t(translate), r(turn);
    ExpectNear(CallBuiltinArray("matrix_multiply", {t.value(), r.value()}), Product(translate, turn), 1e-6, "t x r");
    // (1, 0, 0) moved to (11, 0, 0), then turned a quarter: (0, -11, 0) for this rotation's sense.
    const ScriptArray tr(Product(translate, turn));
    // The other order would turn (1, 0, 0) to (0, -1, 0) and then move it to (10, -1, 0), so this
    // point tells the two apart.
    const std::vector<double> p =
        CallBuiltinArray("matrix_transform_vertex", {tr.value(), RValue_Number(1), RValue_Number(0), RValue_Number(0)});
    ASSERT_EQ(p.size(), 3u);
    EXPECT_NEAR(p[0], 0, 1e-5);
    EXPECT_NEAR(p[1], -11, 1e-5);
}

TEST_F(MatrixBuiltins, TheStackHoldsFiftyLevelsAboveItsBase) {
    EXPECT_EQ(CallBuiltinReal("matrix_stack_is_empty", {}), 1);
    // An assertion, because a refused push here would leave the 50 pops below with fewer levels to
    // take.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(CallBuiltinError("matrix_stack_push", {}), "") << "push " << i;
    EXPECT_EQ(CallBuiltinReal("matrix_stack_is_empty", {}), 0);
    EXPECT_EQ(CallBuiltinError("matrix_stack_push", {}), "matrix_stack_push() - stack is full");
    // The refused push must have added no level: 50 pops are enough to come back to the base.
    for (int i = 0; i < 50; ++i) CallBuiltin("matrix_stack_pop", {});
    EXPECT_EQ(CallBuiltinReal("matrix_stack_is_empty", {}), 1);
    // A pop below the base puts the identity there.
    const ScriptArray scrambled(Scrambled());
    // The base is given other values first, since it holds the identity already and the effect of
    // the pop would not show.
    CallBuiltin("matrix_stack_set", {scrambled.value()});
    ExpectNear(CallBuiltinArray("matrix_stack_top", {}), Scrambled(), 0, "set base");
    CallBuiltin("matrix_stack_pop", {});
    EXPECT_EQ(CallBuiltinReal("matrix_stack_is_empty", {}), 1);
    ExpectNear(CallBuiltinArray("matrix_stack_top", {}), kMatrixIdentity, 0, "popped below the base");
}

// push(R) then push(T) leaves T x R on top: a point goes through T first.
TEST_F(MatrixBuiltins, APushedMatrixIsAppliedBeforeTheLevelBelow) {
    Matrix44 r, t = kMatrixIdentity;
    Matrix_RotationZ(&r, 30);
    t.m[12] = 4;
    t.m[13] = -2;
    const ScriptArray rotation(r), translation(t);
    CallBuiltin("matrix_stack_push", {rotation.value()});
    ExpectNear(CallBuiltinArray("matrix_stack_top", {}), r, 1e-6, "after R");
    CallBuiltin("matrix_stack_push", {translation.value()});
    // The new matrix goes on the left of the old top. The origin moves to (4, -2, 0) and is then
    // turned by 30 degrees to about (2.46, -3.73, 0); the other order would leave it at (4, -2,
    // 0).
    ExpectNear(CallBuiltinArray("matrix_stack_top", {}), Product(t, r), 1e-6, "after T");
    CallBuiltin("matrix_stack_pop", {});
    ExpectNear(CallBuiltinArray("matrix_stack_top", {}), r, 1e-6, "popped back to R");
    CallBuiltin("matrix_stack_clear", {});
    EXPECT_EQ(CallBuiltinReal("matrix_stack_is_empty", {}), 1);
    ExpectNear(CallBuiltinArray("matrix_stack_top", {}), kMatrixIdentity, 0, "cleared");
}

// A refused push leaves the stack as it was: no level holding stale values.
TEST_F(MatrixBuiltins, ARefusedPushLeavesTheDepth) {
    const ScriptArray fifteen(std::vector<double>(15, 2.0));
    const struct {
        RValue arg;
        const char* error;
    } cases[] = {{RValue_Number(1), "matrix_stack_push() - argument must be matrix"},
                 {fifteen.value(), "matrix_stack_push() - matrix not valid"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CallBuiltinError("matrix_stack_push", {c.arg}), c.error);
        // This would answer 0 if the depth had gone up before the argument was looked at and had
        // not been put back.
        EXPECT_EQ(CallBuiltinReal("matrix_stack_is_empty", {}), 1) << c.error;
    }
    EXPECT_EQ(CallBuiltinError("matrix_stack_set", {}), "matrix_stack_set() - expects matrix");
    EXPECT_EQ(CallBuiltinError("matrix_stack_set", {RValue_Number(1)}), "matrix_stack_set() - expects matrix");
    EXPECT_EQ(CallBuiltinError("matrix_stack_set", {fifteen.value()}), "matrix_stack_set() - Illegal matrix");
    // Covers the refused sets too: the top must still be the identity, with none of the 2.0 values
    // in it.
    ExpectNear(CallBuiltinArray("matrix_stack_top", {}), kMatrixIdentity, 0, "after the refusals");
}

// A new pass starts the stack again.
TEST_F(MatrixBuiltins, ANewPassEmptiesTheStack) {
    const ScriptArray scrambled(Scrambled());
    // Both the base and a level above it are filled, so the pass start has to bring the depth down
    // and also put the identity back at the base.
    CallBuiltin("matrix_stack_set", {scrambled.value()});
    CallBuiltin("matrix_stack_push", {scrambled.value()});
    GraphicsState_PassStart();
    EXPECT_EQ(CallBuiltinReal("matrix_stack_is_empty", {}), 1);
    ExpectNear(CallBuiltinArray("matrix_stack_top", {}), kMatrixIdentity, 0, "after the pass start");
}

} // namespace
