#pragma once

#include <cstdint>

// The eight lights of the lit built-in program and the ambient colour (graphics_state.h), which
// the device's lights block carries. Colours are 0x00BBGGRR; each change marks the block for upload.

// Index 0 to 7; any other is ignored.
void GR_LightDefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour);
void GR_LightDefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void GR_LightEnable(int32_t index, bool on);
void GR_SetAmbientColour(uint32_t colour);
