#pragma once

// Where the graphics floor reaches the floors above it: the owner installs its entry once at
// start-up (`InstallFloorHooks`); one reset takes every entry out.

// The surface stack returned to its bottom level (the last surface target was reset): the room
// draw builds its GUI view again when that happens during the GUI events. Not installed: the
// stack's own saved view stands.
using SurfaceStackBottomReached = void (*)();

struct GraphicsFloorHooks {
    SurfaceStackBottomReached stackBottomReached = nullptr;
};

const GraphicsFloorHooks& GraphicsFloorHooks_Get();
// Null takes the entry out.
void GraphicsFloorHooks_SetStackBottomReached(SurfaceStackBottomReached reached);
void GraphicsFloorHooks_Reset();
