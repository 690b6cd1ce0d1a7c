/*
 * Moves nine render states out of the GPU state and back through one shared id table, so slot i is
 * read from and written to the same state.
 */
#include "draw/render_state_snapshot.h"

#include "graphics/state/gpu_state.h"

// Slots index this table, so its order must follow SnapshotSlot.
const int32_t kSnapshotStateIds[kSnapshotStateCount] = {
    RS_STENCILREF,   RS_STENCILENABLE,   RS_STENCILFUNC,  RS_STENCILPASS,  RS_COLORWRITEENABLE,
    RS_ZWRITEENABLE, RS_ALPHATESTENABLE, RS_ALPHATESTREF, RS_ALPHATESTFUNC};

void RenderStateSnapshot_Capture(RenderStateSnapshot* snapshot) {
    for (int32_t i = 0; i < kSnapshotStateCount; ++i)
        snapshot->values[i] = GPUState_GetRenderState(kSnapshotStateIds[i]);
}

void RenderStateSnapshot_Restore(const RenderStateSnapshot* snapshot) {
    for (int32_t i = 0; i < kSnapshotStateCount; ++i)
        if (snapshot->values[i] != kSnapshotUnset)
            GPUState_SetRenderState(kSnapshotStateIds[i], snapshot->values[i]);
}
