/*
 * Switches drawing to back-buffer pixel coordinates and back again. Begin gives the caller a copy
 * of the viewport and the three matrices, and End restores from that copy, so no state is kept
 * here between the two calls.
 */
#include "debugger/debug_overlay.h"

#include "foundation/matrix.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/state_manager.h"
#include "graphics/state/view.h"

namespace {

constexpr int32_t kRenderStateZTest = 1;

} // namespace

DebugOverlaySaved DebugOverlay_Begin() {
    DebugOverlaySaved saved;
    // Vertices already batched go out first, so that they are drawn with the viewport and matrices
    // they were queued under.
    GR_FlushBatch();
    GR_GetViewport(saved.viewport);
    for (int32_t slot = kMatrixView; slot <= kMatrixWorld; ++slot) GR_GetMatrix(slot, &saved.matrices[slot]);
    const int32_t w = GR_GetBackbufferWidth();
    const int32_t h = GR_GetBackbufferHeight();
    GR_SetViewport(0, 0, w, h);
    GR_SetView2D(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f);
    GR_SetMatrix(kMatrixWorld, &kMatrixIdentity);
    GR_D3D_SetRenderState(kRenderStateZTest, 0);
    return saved;
}

void DebugOverlay_End(const DebugOverlaySaved& saved) {
    // The overlay's own vertices must be drawn before its matrices are replaced.
    GR_FlushBatch();
    GR_SetMatrices(&saved.matrices[kMatrixWorld], &saved.matrices[kMatrixView],
                   &saved.matrices[kMatrixProjection]);
    GR_SetViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
    GPUState_FlushAll();
}
