/*
 * Stores the view, projection and world matrices and keeps their two products in step with them. A
 * change first flushes the vertex batch, then stores the matrix, recomputes the products that
 * depend on it, and tells the state manager and the shader code.
 */
#include "graphics/state/matrices.h"

#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/shaders.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/state_manager.h"
#include "graphics/state/view.h"

namespace {

// The second product is built from the first, so world-view must come first. A projection change
// does not affect world-view, and passing false skips that multiplication.
void ComputeProducts(bool worldView) {
    Matrix44* m = GraphicsState_Get().matrices;
    if (worldView) Matrix_Multiply(&m[kMatrixWorldView], &m[kMatrixWorld], &m[kMatrixView]);
    Matrix_Multiply(&m[kMatrixWorldViewProjection], &m[kMatrixWorldView], &m[kMatrixProjection]);
    StateManager_RaiseDirty(kStateDirtyMatrices);
    Shader_MatricesChanged();
}

} // namespace

void GR_GetMatrix(int32_t slot, Matrix44* out) {
    if (slot >= 0 && slot < kMatrixSlots) {
        *out = GraphicsState_Get().matrices[slot];
        return;
    }
    *out = kMatrixIdentity;
}

void GR_SetMatrix(int32_t slot, const Matrix44* matrix) {
    // Slots 3 and 4 are refused because they hold computed products, which the next change would
    // overwrite.
    if (!GR_D3D_HasDevice() || slot < 0 || slot > kMatrixWorld || matrix == nullptr) return;
    GR_FlushBatch();
    GraphicsState_Get().matrices[slot] = *matrix;
    ComputeProducts(slot != kMatrixProjection);
}

void GR_SetMatrixAndInvalidate(int32_t slot, const Matrix44* matrix) {
    GR_SetMatrix(slot, matrix);
    GR_InvalidateCullRect();
}

// Setting several matrices here costs one flush and one round of products, where separate
// GR_SetMatrix calls would repeat both for each matrix.
void GR_SetMatrices(const Matrix44* world, const Matrix44* view, const Matrix44* projection) {
    if (!GR_D3D_HasDevice()) return;
    GR_FlushBatch();
    Matrix44* m = GraphicsState_Get().matrices;
    if (world != nullptr) m[kMatrixWorld] = *world;
    if (view != nullptr) m[kMatrixView] = *view;
    if (projection != nullptr) m[kMatrixProjection] = *projection;
    ComputeProducts(world != nullptr || view != nullptr);
}
