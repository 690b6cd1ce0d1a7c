/*
 * Holds the one record of callbacks through which the graphics floor calls upwards; entries start
 * null, so a caller tests them before the call.
 */
#include "graphics/graphics_floor_hooks.h"

namespace {

constinit GraphicsFloorHooks g_graphicsFloorHooks{};

} // namespace

const GraphicsFloorHooks& GraphicsFloorHooks_Get() { return g_graphicsFloorHooks; }

void GraphicsFloorHooks_SetStackBottomReached(SurfaceStackBottomReached reached) {
    g_graphicsFloorHooks.stackBottomReached = reached;
}

void GraphicsFloorHooks_SetSceneClosing(SceneClosing closing) { g_graphicsFloorHooks.sceneClosing = closing; }

void GraphicsFloorHooks_Reset() { g_graphicsFloorHooks = GraphicsFloorHooks{}; }
