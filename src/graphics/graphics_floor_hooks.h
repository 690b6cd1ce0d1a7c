#pragma once

// Where the graphics floor reaches the floors above it: the owner installs its entry once at
// start-up (`InstallFloorHooks`); one reset takes every entry out.

// The surface stack returned to its bottom level (the last surface target was reset): the room
// draw builds its GUI view again when that happens during the GUI events. Not installed: the
// stack's own saved view stands.
using SurfaceStackBottomReached = void (*)();

// The frame's scene is closing, its batch not yet flushed: the debugger draws its overlay over the
// finished frame. Not installed: nothing is drawn over it.
using SceneClosing = void (*)();

struct GraphicsFloorHooks {
    SurfaceStackBottomReached stackBottomReached = nullptr;
    SceneClosing sceneClosing = nullptr;
};

const GraphicsFloorHooks& GraphicsFloorHooks_Get();
// Null takes the entry out.
void GraphicsFloorHooks_SetStackBottomReached(SurfaceStackBottomReached reached);
void GraphicsFloorHooks_SetSceneClosing(SceneClosing closing);
void GraphicsFloorHooks_Reset();
