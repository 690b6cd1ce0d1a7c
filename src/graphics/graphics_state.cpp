/*
 * Keeps the single graphics state record, built at its defaults before main runs and rebuilt by a
 * reset.
 */
#include "graphics/graphics_state.h"

namespace {

GraphicsState MakeStartState() {
    GraphicsState state{};
    state.gpuTarget = nullptr;
    // Entries 0, 5, 10 and 15 are the diagonal.
    for (Matrix44& matrix : state.matrices)
        for (int i = 0; i < 16; ++i) matrix.m[i] = i % 5 == 0 ? 1.0f : 0.0f;
    state.ambient[3] = 1.0f;
    GPUState_WriteDefaults(&state.gpu);
    return state;
}

GraphicsState g_graphics = MakeStartState();

} // namespace

GraphicsState& GraphicsState_Get() { return g_graphics; }

void GraphicsState_Reset() {
    // Saved across the rebuild, which would otherwise null it.
    const GpuStateTarget* target = g_graphics.gpuTarget;
    g_graphics = MakeStartState();
    g_graphics.gpuTarget = target;
}
