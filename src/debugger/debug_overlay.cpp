#include "debugger/debug_overlay.h"

#include "foundation/matrix.h"
#include "graphics/gpu_state.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "graphics/state_manager.h"
#include "graphics/vertex_batch.h"
#include "graphics/view.h"

namespace {

constexpr int32_t kRenderStateZTest = 1;

// What begin replaced, for end to put back. Begin and end come in pairs within one frame.
struct OverlaySaved {
    int32_t viewport[4] = {};
    Matrix44 matrices[3] = {kMatrixIdentity, kMatrixIdentity, kMatrixIdentity};
};

OverlaySaved g_saved;

} // namespace

void DebugOverlay_Begin() {
    GR_FlushBatch();
    GR_GetViewport(g_saved.viewport);
    for (int32_t slot = kMatrixView; slot <= kMatrixWorld; ++slot) GR_GetMatrix(slot, &g_saved.matrices[slot]);
    const int32_t w = GR_GetBackbufferWidth();
    const int32_t h = GR_GetBackbufferHeight();
    GR_SetViewport(0, 0, w, h);
    GR_SetView2D(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f);
    GR_SetMatrix(kMatrixWorld, &kMatrixIdentity);
    GR_D3D_SetRenderState(kRenderStateZTest, 0);
}

void DebugOverlay_End() {
    GR_FlushBatch();
    GR_SetMatrices(&g_saved.matrices[kMatrixWorld], &g_saved.matrices[kMatrixView],
                   &g_saved.matrices[kMatrixProjection]);
    GR_SetViewport(g_saved.viewport[0], g_saved.viewport[1], g_saved.viewport[2], g_saved.viewport[3]);
    GPUState_FlushAll();
}
