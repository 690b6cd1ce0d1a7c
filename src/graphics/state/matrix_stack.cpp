/*
 * Keeps the script's matrix stack in the graphics state record, with the depth as the index of the
 * top level. Pushing combines a matrix with the current top, and popping just lowers the index.
 */
#include "graphics/state/matrix_stack.h"

#include "graphics/state/graphics_state.h"

namespace {

MatrixStack& Stack() { return GraphicsState_Get().matrixStack; }

} // namespace

bool MatrixStack_Push(const Matrix44* matrix) {
    MatrixStack& stack = Stack();
    // Depth 50 is the last index of the 51 levels, so the write to depth + 1 stays inside the
    // array.
    if (MatrixStack_IsFull()) return false;
    const Matrix44& below = stack.levels[stack.depth];
    Matrix44& top = stack.levels[stack.depth + 1];
    if (matrix == nullptr)
        top = below;
    else
        Matrix_MultiplyCopy(&top, matrix, &below);
    ++stack.depth;
    return true;
}

void MatrixStack_Pop() {
    MatrixStack& stack = Stack();
    // Popping at depth 0 takes the depth to -1, and clearing brings it back to 0; a matrix set at
    // the base is lost to the identity.
    if (--stack.depth < 0) MatrixStack_Clear();
}

void MatrixStack_Set(const Matrix44& matrix) { Stack().levels[Stack().depth] = matrix; }

const Matrix44& MatrixStack_Top() { return Stack().levels[Stack().depth]; }

bool MatrixStack_IsEmpty() { return Stack().depth == 0; }

bool MatrixStack_IsFull() { return Stack().depth >= kMatrixStackTop; }

void MatrixStack_Clear() {
    Stack().depth = 0;
    Stack().levels[0] = kMatrixIdentity;
}
