#include "sequences/drawing/stencil_masks.h"

#include "draw/render_state_snapshot.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/gpu_state.h"
#include "sequences/sequences_state.h"

namespace {

// Render-state values in the numbering of the state record.
constexpr uint32_t kCompareEqual = 3;
constexpr uint32_t kCompareGreater = 5;
constexpr uint32_t kStencilKeep = 1;
constexpr uint32_t kStencilIncrement = 7;
constexpr uint32_t kStencilDecrement = 8;

const RenderStateSnapshot& Top() {
    return g_Sequences.stencilMasks.back();
}

uint32_t Depth() {
    return static_cast<uint32_t>(g_Sequences.stencilMasks.size());
}

// The alpha test that keeps transparent pixels out of the mask, unless the game's own is on.
void MaskAlphaTest() {
    if (Top().values[SNAPSHOT_ALPHA_TEST_ENABLE] != 0) return;
    GPUState_SetRenderState(RS_ALPHATESTENABLE, 1);
    GPUState_SetRenderState(RS_ALPHATESTREF, 0);
    GPUState_SetRenderState(RS_ALPHATESTFUNC, kCompareGreater);
}

void StencilOnly(uint32_t reference, uint32_t operation) {
    GPUState_SetRenderState(RS_STENCILENABLE, 1);
    GPUState_SetRenderState(RS_STENCILREF, reference);
    GPUState_SetRenderState(RS_STENCILFUNC, kCompareEqual);
    GPUState_SetRenderState(RS_STENCILPASS, operation);
    GPUState_SetRenderState(RS_COLORWRITEENABLE, 0);
    GPUState_SetRenderState(RS_ZWRITEENABLE, 0);
    MaskAlphaTest();
}

// What was drawn goes out under the states it was drawn with; the new states reach the device
// before the next vertices.
void Commit() {
    GR_FlushBatch();
}

} // namespace

void StencilMask_Push() {
    RenderStateSnapshot before;
    RenderStateSnapshot_Capture(&before);
    g_Sequences.stencilMasks.push_back(before);
}

void StencilMask_BeginMaskPass() {
    if (Depth() == 0) return;
    StencilOnly(Depth() - 1, kStencilIncrement);
    Commit();
}

void StencilMask_BeginSubjectPass() {
    if (Depth() == 0) return;
    // The subject draws as the game drew before the mask, inside the mask.
    RenderStateSnapshot_Restore(&Top());
    GPUState_SetRenderState(RS_STENCILENABLE, 1);
    GPUState_SetRenderState(RS_STENCILREF, Depth());
    GPUState_SetRenderState(RS_STENCILFUNC, kCompareEqual);
    GPUState_SetRenderState(RS_STENCILPASS, kStencilKeep);
    Commit();
}

void StencilMask_BeginErasePass() {
    if (Depth() == 0) return;
    StencilOnly(Depth(), kStencilDecrement);
    Commit();
}

void StencilMask_Pop() {
    if (Depth() == 0) return;
    const RenderStateSnapshot before = Top();
    g_Sequences.stencilMasks.pop_back();
    RenderStateSnapshot_Restore(&before);
    Commit();
}

int32_t StencilMask_Depth() {
    return static_cast<int32_t>(Depth());
}
