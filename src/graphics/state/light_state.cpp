/*
 * Keeps the script's light table and forwards changes to the device's table, so that scripts read
 * back what they defined while the built-in programs get their own form. Both tables live in the
 * graphics state record. A definition fills the script's row first and then calls the matching
 * function of the device table, which marks the lights for upload; a reset writes both tables
 * directly and marks them once.
 */
#include "graphics/state/light_state.h"

#include <cmath>

#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/lights.h"
#include "graphics/state/state_manager.h"

namespace {

LightState& Lights() { return GraphicsState_Get().scriptLights; }

void Set4(float out[4], float a, float b, float c, float d) {
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}

void SetColour(int32_t index, uint32_t colour) {
    Set4(Lights().colour[index], static_cast<float>(colour & 0xFF) / 255.0f,
         static_cast<float>((colour >> 8) & 0xFF) / 255.0f, static_cast<float>((colour >> 16) & 0xFF) / 255.0f, 1.0f);
}

// Inverse of the division by 255 in SetColour: 1.0 gives 255, and the fraction is cut off, not
// rounded.
uint32_t ColourByte(float fraction) { return static_cast<uint32_t>(fraction * 255.0f) & 0xFFu; }

} // namespace

// The cast turns a negative index into a very large number, so one comparison refuses both ends:
// -1 becomes 4294967295.
bool LightState_IndexValid(int32_t index) { return static_cast<uint32_t>(index) < static_cast<uint32_t>(kLightCount); }

void LightState_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour) {
    if (!LightState_IndexValid(index)) return;
    const float scale = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
    const float nx = dx * scale, ny = dy * scale, nz = dz * scale;
    LightState& lights = Lights();
    lights.type[index] = kLightDirectional;
    // The script's table holds the reversed unit direction and the device's table the direction
    // itself. For (0, 0, 2) the scale is 0.5, so z is -1 here and 1 in the call below.
    Set4(lights.direction[index], -nx, -ny, -nz, 1.0f);
    // Clears what an earlier point definition left in this row; LightState_DefinePoint clears the
    // direction in the same way.
    Set4(lights.positionRange[index], 0.0f, 0.0f, 0.0f, 0.0f);
    SetColour(index, colour | 0xFF000000u);
    GR_LightDefineDirection(index, nx, ny, nz, colour | 0xFF000000u);
}

void LightState_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
    if (!LightState_IndexValid(index)) return;
    LightState& lights = Lights();
    lights.type[index] = kLightPoint;
    Set4(lights.direction[index], 0.0f, 0.0f, 0.0f, 0.0f);
    Set4(lights.positionRange[index], x, y, z, range);
    SetColour(index, colour | 0xFF000000u);
    GR_LightDefinePoint(index, x, y, z, range, colour | 0xFF000000u);
}

void LightState_Enable(int32_t index, bool on) {
    if (!LightState_IndexValid(index)) return;
    Lights().enabled[index] = on ? 1.0f : 0.0f;
    GR_LightEnable(index, on);
}

void LightState_SetAmbient(uint32_t colour) {
    Lights().ambient = colour;
    GR_SetAmbientColour(colour);
}

uint32_t LightState_Ambient() { return Lights().ambient; }

// An index outside the table leaves the output untouched, so callers must check the index first. A
// directional light gives back the reversed direction, not the one passed in.
void LightState_Get(int32_t index, double out[7]) {
    if (!LightState_IndexValid(index)) return;
    const LightState& lights = Lights();
    const float* xyzw = lights.type[index] == kLightPoint ? lights.positionRange[index] : lights.direction[index];
    out[0] = lights.enabled[index];
    out[1] = lights.type[index];
    for (int32_t k = 0; k < 4; ++k) out[2 + k] = xyzw[k];
    const float* colour = lights.colour[index];
    // The bytes are unsigned, so an alpha of 255 in the top byte still gives a positive number:
    // opaque red reads as 0xFF0000FF, or 4278190335.
    out[6] = ColourByte(colour[0]) | ColourByte(colour[1]) << 8 | ColourByte(colour[2]) << 16 |
             ColourByte(colour[3]) << 24;
}

void LightState_SetLighting(bool on) {
    Lights().lighting = on;
    GPUState_SetLighting(on);
}

bool LightState_Lighting() { return Lights().lighting; }

void LightState_Reset() {
    GraphicsState& state = GraphicsState_Get();
    state.scriptLights = LightState{};
    state.scriptLights.ambient = 0xFFFFFFFFu;
    // The device table is cleared in place, so the upload bit has to be raised by hand below.
    for (GraphicsLight& light : state.lights) light = GraphicsLight{};
    Set4(state.ambient, 0.0f, 0.0f, 0.0f, 1.0f);
    StateManager_RaiseDirty(kStateDirtyLights);
}
