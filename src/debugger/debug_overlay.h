#pragma once

#include <cstdint>

#include "foundation/matrix.h"

// Screen-space drawing over the finished frame (the virtual keys now, the debugger's overlay
// later): between begin and end, positions are back-buffer pixels from its top-left corner and the
// depth test is off; end puts back the viewport, the matrices and the render states the frame had.
// What begin replaced, which the caller hands back to end: the pair stays within one frame.
struct DebugOverlaySaved {
    int32_t viewport[4] = {};
    Matrix44 matrices[3] = {kMatrixIdentity, kMatrixIdentity, kMatrixIdentity};
};

DebugOverlaySaved DebugOverlay_Begin();
void DebugOverlay_End(const DebugOverlaySaved& saved);
