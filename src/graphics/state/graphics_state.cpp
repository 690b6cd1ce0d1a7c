/*
 * Owns the one graphics state record and builds its starting values. A full reset replaces the
 * whole record, while the start of a pass restores the parts that have their own reset functions
 * and leaves the view and the renderer's matrices alone.
 */
#include "graphics/state/graphics_state.h"

#include "graphics/state/light_state.h"
#include "graphics/state/matrix_stack.h"
#include "objects/instances/draw_depth.h"

namespace {

GraphicsState MakeStartState() {
    GraphicsState state{};
    state.gpuTarget = nullptr;
    for (Matrix44& matrix : state.matrices) matrix = kMatrixIdentity;
    state.ambient[3] = 1.0f;
    GraphicsView& view = state.view;
    view.yFlip = 1;
    view.orthographic = true;
    view.zNear = 1.0f;
    view.zFar = 32000.0f;
    for (int32_t& side : view.viewport) side = -1;
    for (float& value : view.view2D) value = -1.0f;
    view.renderWidth = 640;
    view.renderHeight = 480;
    // The world rectangle is still all zero, so it has to be computed before its first use.
    view.cullStale = true;
    GPUState_WriteDefaults(&state.gpu);
    state.matrixStack.levels[0] = kMatrixIdentity;
    state.scriptLights.ambient = 0xFFFFFFFFu;
    return state;
}

GraphicsState g_graphics = MakeStartState();

} // namespace

GraphicsState& GraphicsState_Get() { return g_graphics; }

void GraphicsState_Reset() {
    // The assignment below overwrites the whole record, the flush target included, so the pointer
    // is carried across it.
    const GpuStateTarget* target = g_graphics.gpuTarget;
    g_graphics = MakeStartState();
    g_graphics.gpuTarget = target;
    DrawDepth_Reset();
}

void GraphicsState_PassStart() {
    GPUState_Reset();
    MatrixStack_Clear();
    LightState_Reset();
}
