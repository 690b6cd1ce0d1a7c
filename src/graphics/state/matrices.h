#pragma once

#include <cstdint>

#include "foundation/matrix.h"

// The three matrices every draw uses (view, projection, world; slots of graphics_state.h) and their
// two products, world-view and world-view-projection, computed once per change. Row-major, for row
// vectors: a point is p * M.

// Copies slot 0 to 4; the identity for any other slot.
void GR_GetMatrix(int32_t slot, Matrix44* out);
// Slot 0 to 2. With a device: the batch is flushed first, so that no batch mixes transforms, the
// products are computed again and the device's matrices block is marked for upload. Without a
// device nothing is stored.
void GR_SetMatrix(int32_t slot, const Matrix44* matrix);
// GR_SetMatrix, then the culling data marked stale (also without a device).
void GR_SetMatrixAndInvalidate(int32_t slot, const Matrix44* matrix);
// Any of the three at once (null: kept), with the same flush and products.
void GR_SetMatrices(const Matrix44* world, const Matrix44* view, const Matrix44* projection);
