#pragma once

#include <cstdint>

// The graphics device over the device layer (src/platform/gpu): created by start-up once the main
// window exists, finished at shut-down, and framing each drawn frame.

// False when the device cannot be created; start-up ends there.
bool GR_D3D_Init(int32_t width, int32_t height, uint32_t infoFlags);
void GR_D3D_Finish();
// Opens the frame's scene; false when there is no device.
bool GR_BeginFrame();
// Closes the scene, then presents it, or with `present` false only paces the frame.
bool GR_EndFrame(bool present);
// The back buffer's size in pixels; 0 by 0 while there is no device.
void GR_GetBackBufferSize(int32_t* width, int32_t* height);
