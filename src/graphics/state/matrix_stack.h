#pragma once

#include <cstdint>

#include "foundation/matrix.h"

// The scripts' own stack of matrices (graphics_state.h): 50 levels above a base that starts as
// the identity. Nothing in the engine reads it, and it never changes the renderer's matrices.

// False, changing nothing, when the stack is full. Otherwise one level up: a copy of the level
// below, or, given a matrix, that matrix times the level below (points go through it first).
bool MatrixStack_Push(const Matrix44* matrix);
// One level down; below the base, the base becomes the identity. The level left keeps its values.
void MatrixStack_Pop();
void MatrixStack_Set(const Matrix44& matrix);
const Matrix44& MatrixStack_Top();
bool MatrixStack_IsEmpty();
bool MatrixStack_IsFull();
// Depth 0 with the identity at the base.
void MatrixStack_Clear();
