#pragma once

#include <cstdint>

// Clear flags: colour, depth, stencil.
constexpr uint32_t kClearColour = 0x1;
constexpr uint32_t kClearDepth = 0x2;
constexpr uint32_t kClearStencil = 0x4;
constexpr uint32_t kClearAll = 0x7;

// Clears the current render targets (the window when there are none): with kClearColour to
// `colour` (0xAABBGGRR), with kClearDepth the depth. While the device's viewport covers the whole
// target, the device clears it (depth to 1 and stencil to 0, whatever `depth` says); a smaller
// viewport is cleared by a quad over it at `depth`, leaving the stencil, the matrices and the
// device's states as they were. `stencil` is not read.
void GR_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
// How many clears were made, and the colour of the last whole-target colour clear.
int32_t GR_GetClearCount();
uint32_t GR_GetClearColour();
