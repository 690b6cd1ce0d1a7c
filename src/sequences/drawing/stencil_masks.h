#pragma once

#include <cstdint>

// Clipping through the stencil of the current target, shared by clip-mask tracks and framed text.
// Masks nest as a stack: a mask at depth d marks, with d, the pixels of its mask drawing that lie
// inside the mask around it (all pixels at depth 1); its subject draws only where the stencil
// holds d; its erase pass brings those pixels back to d - 1. A pixel takes a mask's mark once, so
// overlapping mask shapes erase cleanly. While marking and erasing, nothing reaches the colours or
// the depth, and (unless the game has its own alpha test on) only pixels whose alpha is above 0
// count as the mask's.
//
// Each pass and the pop send what was drawn before them to the device first. They change only
// the nine states of a render-state snapshot; a pop puts back those in force when its mask was
// pushed.

void StencilMask_Push();
void StencilMask_BeginMaskPass();
void StencilMask_BeginSubjectPass();
void StencilMask_BeginErasePass();
// Nothing when no mask is pushed.
void StencilMask_Pop();
int32_t StencilMask_Depth();
