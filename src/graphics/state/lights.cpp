/*
 * Writes the light table and ambient colour that the built-in programs read from the graphics
 * state record. Both kinds of definition share one routine, and accepted changes raise the lights
 * bit in the state manager; the upload itself waits until states are applied for a built-in
 * shader.
 */
#include "graphics/state/lights.h"

#include "graphics/state/graphics_state.h"
#include "graphics/state/state_manager.h"

namespace {

// The top byte of the colour is not read, and alpha becomes 1 whatever it holds: 0x0000FF00 gives
// (0, 1, 0, 1).
void SetColour(float out[4], uint32_t colour) {
    out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

// Leaves the enabled flag as it was, so a light can be redefined while it is on.
void Define(int32_t index, uint32_t type, float x, float y, float z, float range, uint32_t colour) {
    if (index < 0 || index >= kLightCount) return;
    GraphicsLight& light = GraphicsState_Get().lights[index];
    light.type = type;
    light.position[0] = x;
    light.position[1] = y;
    light.position[2] = z;
    // A directional definition keeps the range of an earlier point light in the slot; the 0 passed
    // for it is not stored.
    if (type == kLightPoint) light.range = range;
    SetColour(light.colour, colour);
    StateManager_RaiseDirty(kStateDirtyLights);
}

} // namespace

void GR_LightDefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour) {
    Define(index, kLightDirectional, dx, dy, dz, 0.0f, colour);
}

void GR_LightDefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
    Define(index, kLightPoint, x, y, z, range, colour);
}

// An index outside the table is refused here rather than left to the callers.
void GR_LightEnable(int32_t index, bool on) {
    if (index < 0 || index >= kLightCount) return;
    GraphicsState_Get().lights[index].enabled = on;
    StateManager_RaiseDirty(kStateDirtyLights);
}

void GR_SetAmbientColour(uint32_t colour) {
    SetColour(GraphicsState_Get().ambient, colour);
    StateManager_RaiseDirty(kStateDirtyLights);
}
