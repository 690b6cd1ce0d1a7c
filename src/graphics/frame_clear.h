#pragma once

#include <cstdint>

// Clear flags: colour, depth, stencil.
constexpr uint32_t kClearColour = 0x1;
constexpr uint32_t kClearDepth = 0x2;
constexpr uint32_t kClearStencil = 0x4;
constexpr uint32_t kClearAll = 0x7;

// Clears the whole of the current render targets: with kClearColour to `colour` (0xAABBGGRR), with
// kClearDepth depth to 1 and stencil to 0. A clear limited to a smaller viewport comes with the
// viewport record.
void GR_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
// How many clears were made.
int32_t GR_GetClearCount();
