#pragma once

#include <cstdint>

// The nine render states that clip masks and framed text change while they draw through the
// stencil, in this order: stencil reference, stencil enable, stencil function, stencil pass
// operation, colour write enable, depth write enable, alpha test enable, alpha test reference,
// alpha test function.
constexpr int32_t kSnapshotStateCount = 9;
// A slot holding this value is not set: restoring leaves that state alone.
constexpr uint32_t kSnapshotUnset = 0xCAFEBABEu;

enum SnapshotSlot : int32_t {
    SNAPSHOT_STENCIL_REF,
    SNAPSHOT_STENCIL_ENABLE,
    SNAPSHOT_STENCIL_FUNC,
    SNAPSHOT_STENCIL_PASS,
    SNAPSHOT_COLOUR_WRITE,
    SNAPSHOT_DEPTH_WRITE,
    SNAPSHOT_ALPHA_TEST_ENABLE,
    SNAPSHOT_ALPHA_TEST_REF,
    SNAPSHOT_ALPHA_TEST_FUNC,
};

// The render-state id of each slot.
extern const int32_t kSnapshotStateIds[kSnapshotStateCount];

struct RenderStateSnapshot {
    uint32_t values[kSnapshotStateCount] = {kSnapshotUnset, kSnapshotUnset, kSnapshotUnset,
                                            kSnapshotUnset, kSnapshotUnset, kSnapshotUnset,
                                            kSnapshotUnset, kSnapshotUnset, kSnapshotUnset};
};

// Reads the nine states as they are wanted now.
void RenderStateSnapshot_Capture(RenderStateSnapshot* snapshot);
// Sets, in slot order, every state whose slot is set.
void RenderStateSnapshot_Restore(const RenderStateSnapshot* snapshot);
