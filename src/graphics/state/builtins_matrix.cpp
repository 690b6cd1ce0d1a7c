/*
 * Gives scripts matrices as plain arrays of 16 reals and converts them to and from Matrix44 around
 * calls to the renderer, the matrix builders and the matrix stack. An incoming array passes
 * through ArrayOf, then IsMatrix, then MatrixFrom, and matrix results leave through
 * SetMatrixResult. Refused input is reported and the routine returns before it changes any
 * renderer matrix or stack entry. Two tables list the routines, split so that the stack ones can
 * be registered for newer packages only.
 */
#include "graphics/state/builtins_matrix.h"

#include "foundation/matrix.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/matrix_stack.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"
#include "script/values/value_converters.h"

namespace {

// Pi divided by 180: a field of view of 90 becomes about 1.5708 radians.
constexpr float kBuilderDegreesToRadians = 0.017453292f;

// Elements keep their storage order, so an array from one built-in can be passed straight back to
// another; indices 12 to 14 hold the translation.
void SetMatrixResult(RValue* result, const Matrix44& m) {
    const float* v = m.m;
    CreateArrayOfReals(result, 16, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13],
                       v[14], v[15]);
}

// The array an argument holds, or null.
RefDynamicArrayOfRValue* ArrayOf(const RValue* value) {
    // The kind is tested first because arr is meaningful only when the value holds an array.
    return RValue_Kind(value) == KIND_ARRAY && value->arr != nullptr ? value->arr : nullptr;
}

// The length must be exactly 16, so 15 and 17 are both refused; null is accepted as input and
// gives false.
bool IsMatrix(const RefDynamicArrayOfRValue* array) { return array != nullptr && array->m_length == 16; }

// Reads 16 items without looking at the length, so IsMatrix must have passed first. Reals are
// narrowed to float, which can lose digits.
Matrix44 MatrixFrom(const RefDynamicArrayOfRValue* array) {
    Matrix44 m;
    for (int32_t i = 0; i < 16; ++i) m.m[i] = static_cast<float>(RValue_ToReal(&array->m_items[i]));
    return m;
}

// Types 0 to 2; negatives are refused with the rest.
bool MatrixType(const RValue* args, int32_t* type) {
    *type = ArgGetInt32(args, 0);
    // As unsigned, -1 becomes 4294967295, so this one comparison refuses negatives as well as
    // types above the world matrix.
    if (static_cast<uint32_t>(*type) <= static_cast<uint32_t>(kMatrixWorld)) return true;
    ReportRuntimeError("Illegal matrix type");
    return false;
}

BUILTIN(F_MatrixGet, 1) {
    int32_t type = 0;
    if (!MatrixType(args, &type)) return;
    Matrix44 m;
    GR_GetMatrix(type, &m);
    SetMatrixResult(result, m);
}

BUILTIN(F_MatrixSet, 2) {
    int32_t type = 0;
    if (!MatrixType(args, &type)) return;
    const RefDynamicArrayOfRValue* array = ArrayOf(&args[1]);
    // A value that is no array and an array of the wrong length get different messages, hence the
    // two separate tests.
    if (array == nullptr) return ReportRuntimeError("Illegal argument type, expecting matrix");
    if (!IsMatrix(array)) return ReportRuntimeError("Illegal matrix");
    const Matrix44 m = MatrixFrom(array);
    // Only the world matrix takes the invalidating setter; the other two types use the plain one.
    if (type == kMatrixWorld)
        GR_SetMatrixAndInvalidate(type, &m);
    else
        GR_SetMatrix(type, &m);
}

BUILTIN(F_MatrixBuildIdentity, 0) { SetMatrixResult(result, kMatrixIdentity); }

BUILTIN(F_MatrixBuild, 0) {
    // The exact count is required before the loop, which reads args[0] to args[8] unconditionally.
    if (argc != 9) return ReportRuntimeError("Illegal argument count or type");
    float v[9];
    for (int32_t i = 0; i < 9; ++i) v[i] = ArgGetFloat(args, i);
    Matrix44 m;
    Matrix_Build(&m, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    SetMatrixResult(result, m);
}

// Takes three consecutive arguments starting at first; the look-at builder uses 0, 3 and 6, which
// covers arguments 0 to 8.
Vector3 PointAt(const RValue* args, int32_t first) {
    return {ArgGetFloat(args, first), ArgGetFloat(args, first + 1), ArgGetFloat(args, first + 2)};
}

BUILTIN(F_MatrixBuildLookat, 8) {
    // Nine values: the padding holds eight, so the last is read only when given.
    if (argc < 9) return ReportRuntimeError("Illegal argument count or type");
    const Vector3 from = PointAt(args, 0), to = PointAt(args, 3), up = PointAt(args, 6);
    Matrix44 m;
    Matrix_LookAt(&m, &from, &to, &up);
    SetMatrixResult(result, m);
}

BUILTIN(F_MatrixBuildProjectionOrtho, 4) {
    Matrix44 m;
    Matrix_Ortho(&m, ArgGetFloat(args, 0), ArgGetFloat(args, 1), ArgGetFloat(args, 2), ArgGetFloat(args, 3));
    SetMatrixResult(result, m);
}

BUILTIN(F_MatrixBuildProjectionPerspective, 4) {
    const float width = ArgGetFloat(args, 0), height = ArgGetFloat(args, 1);
    // Tested before anything is built, so no result is written on refusal. Only zero is refused: a
    // width of -640 goes through.
    if (width == 0.0f || height == 0.0f)
        return ReportRuntimeError("matrix_build_projection_perspective() - can't have width or height of zero");
    Matrix44 m;
    Matrix_Perspective(&m, width, height, ArgGetFloat(args, 2), ArgGetFloat(args, 3));
    SetMatrixResult(result, m);
}

BUILTIN(F_MatrixBuildProjectionPerspectiveFov, 4) {
    const float fov = ArgGetFloat(args, 0), aspect = ArgGetFloat(args, 1);
    if (fov == 0.0f || aspect == 0.0f)
        return ReportRuntimeError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
    Matrix44 m;
    // Scripts give the angle in degrees and the builder is handed radians, so 60 goes in as about
    // 1.0472.
    Matrix_PerspectiveFov(&m, fov * kBuilderDegreesToRadians, aspect, ArgGetFloat(args, 2), ArgGetFloat(args, 3));
    SetMatrixResult(result, m);
}

BUILTIN(F_MatrixMultiply, 0) {
    if (argc != 2) return ReportRuntimeError("Illegal argument count expected 2 got %d", argc);
    const RefDynamicArrayOfRValue* a = ArrayOf(&args[0]);
    const RefDynamicArrayOfRValue* b = ArrayOf(&args[1]);
    // Both operands are checked for being arrays before either length is looked at, so a non-array
    // is reported as a type error even if the other array is too short.
    if (a == nullptr || b == nullptr) return ReportRuntimeError("Illegal argument type expected array");
    if (!IsMatrix(a) || !IsMatrix(b)) return ReportRuntimeError("Illegal matrix expected array with 16 elements");
    // Both operands are copied out first, so passing the same array twice works and neither source
    // array is altered.
    const Matrix44 left = MatrixFrom(a), right = MatrixFrom(b);
    Matrix44 product;
    Matrix_Multiply(&product, &left, &right);
    SetMatrixResult(result, product);
}

// A shorter array is refused as matrix_multiply refuses one, rather than read past its end.
BUILTIN(F_MatrixTransformVertex, 4) {
    const RefDynamicArrayOfRValue* array = ArrayOf(&args[0]);
    if (array == nullptr) return ReportRuntimeError("Illegal argument type");
    if (!IsMatrix(array)) return ReportRuntimeError("Illegal matrix expected array with 16 elements");
    const Matrix44 m = MatrixFrom(array);
    const float x = ArgGetFloat(args, 1), y = ArgGetFloat(args, 2), z = ArgGetFloat(args, 3);
    const float* v = m.m;
    // The point is a row vector with an implied fourth component of 1, which is why v[12] to v[14]
    // are added unscaled. With an identity matrix whose v[12] is 10, the point (1, 2, 3) becomes
    // (11, 2, 3). The fourth column is not used and there is no divide by w.
    CreateArrayOfReals(result, 3, static_cast<double>(x * v[0] + y * v[4] + z * v[8] + v[12]),
                       static_cast<double>(x * v[1] + y * v[5] + z * v[9] + v[13]),
                       static_cast<double>(x * v[2] + y * v[6] + z * v[10] + v[14]));
}

// The argument is checked before the stack grows, so a refused push leaves it as it was.
BUILTIN(F_MatrixStackPush, 0) {
    // Fullness is tested before the argument, so a full stack reports itself even when the
    // argument is also wrong.
    if (MatrixStack_IsFull()) return ReportRuntimeError("matrix_stack_push() - stack is full");
    if (argc == 0) {
        MatrixStack_Push(nullptr);
        return;
    }
    const RefDynamicArrayOfRValue* array = ArrayOf(&args[0]);
    if (array == nullptr) return ReportRuntimeError("matrix_stack_push() - argument must be matrix");
    if (!IsMatrix(array)) return ReportRuntimeError("matrix_stack_push() - matrix not valid");
    const Matrix44 m = MatrixFrom(array);
    MatrixStack_Push(&m);
}

BUILTIN(F_MatrixStackPop, 0) { MatrixStack_Pop(); }

BUILTIN(F_MatrixStackSet, 0) {
    // args[0] is looked at only when exactly one argument came; any other count ends in the same
    // message as a non-array.
    const RefDynamicArrayOfRValue* array = argc == 1 ? ArrayOf(&args[0]) : nullptr;
    if (array == nullptr) return ReportRuntimeError("matrix_stack_set() - expects matrix");
    if (!IsMatrix(array)) return ReportRuntimeError("matrix_stack_set() - Illegal matrix");
    MatrixStack_Set(MatrixFrom(array));
}

BUILTIN(F_MatrixStackClear, 0) { MatrixStack_Clear(); }
BUILTIN(F_MatrixStackTop, 0) { SetMatrixResult(result, MatrixStack_Top()); }
BUILTIN(F_MatrixStackIsEmpty, 0) { RValue_SetReal(result, MatrixStack_IsEmpty() ? 1 : 0); }

// These rows leave the fourth column to its default, unlike the stack rows below, which name the
// newer format.
constexpr BuiltinRow kMatrixBuiltins[] = {
    {"matrix_get", F_MatrixGet, 1},
    {"matrix_set", F_MatrixSet, 2},
    {"matrix_build_identity", F_MatrixBuildIdentity, 0},
    {"matrix_build", F_MatrixBuild, 9},
    {"matrix_build_lookat", F_MatrixBuildLookat, 9},
    {"matrix_build_projection_ortho", F_MatrixBuildProjectionOrtho, 4},
    {"matrix_build_projection_perspective", F_MatrixBuildProjectionPerspective, 4},
    {"matrix_build_projection_perspective_fov", F_MatrixBuildProjectionPerspectiveFov, 4},
    {"matrix_multiply", F_MatrixMultiply, 2},
    {"matrix_transform_vertex", F_MatrixTransformVertex, 4},
};

constexpr BuiltinRow kMatrixStackBuiltins[] = {
    {"matrix_stack_push", F_MatrixStackPush, 0, BuiltinWhen::NewerFormat},
    {"matrix_stack_pop", F_MatrixStackPop, 0, BuiltinWhen::NewerFormat},
    {"matrix_stack_set", F_MatrixStackSet, 1, BuiltinWhen::NewerFormat},
    {"matrix_stack_clear", F_MatrixStackClear, 0, BuiltinWhen::NewerFormat},
    {"matrix_stack_top", F_MatrixStackTop, 0, BuiltinWhen::NewerFormat},
    {"matrix_stack_is_empty", F_MatrixStackIsEmpty, 0, BuiltinWhen::NewerFormat},
};

} // namespace

std::span<const BuiltinRow> MatrixBuiltins() { return kMatrixBuiltins; }
std::span<const BuiltinRow> MatrixStackBuiltins() { return kMatrixStackBuiltins; }
