/*
 * Keeps one depth value, constant-initialised so it is ready before dynamic initialisers run.
 */
#include "objects/instances/draw_depth.h"

namespace {

struct DrawDepthState {
    float z = 0.0f;
};

constinit DrawDepthState g_drawDepth{};

} // namespace

float DrawDepth_Get() { return g_drawDepth.z; }
void DrawDepth_Set(float z) { g_drawDepth.z = z; }
void DrawDepth_Reset() { g_drawDepth = DrawDepthState{}; }
