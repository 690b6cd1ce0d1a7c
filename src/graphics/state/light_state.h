#pragma once

#include <cstdint>

// The lights as scripts define and read them (`LightState`, graphics_state.h), each change written
// to the device's light table too (lights.h). Indexes run 0 to 7; callers check them
// (LightState_IndexValid), the record's functions ignore any other.

bool LightState_IndexValid(int32_t index);
// The direction is made a unit vector (a zero one gives components that are not numbers); the
// colour's alpha byte is made 255.
void LightState_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour);
void LightState_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
// Defining a light leaves it as enabled or not as it was.
void LightState_Enable(int32_t index, bool on);
void LightState_SetAmbient(uint32_t colour);
uint32_t LightState_Ambient();
// Enabled, type, x, y, z, w (a point light's position and range, a directional light's stored
// direction) and the colour as 0xAABBGGRR, each byte the stored fraction x 255 truncated.
void LightState_Get(int32_t index, double out[7]);
// Also the lighting render state.
void LightState_SetLighting(bool on);
bool LightState_Lighting();
// Both tables back to their start: every light off and zero, the script's ambient colour white,
// the device's black, lighting off.
void LightState_Reset();
