#pragma once

#include "platform/window/window_layer.h"

// The window layer over SDL 2: one OpenGL-capable window, created hidden, and SDL's events turned
// into the layer's own records (the SDL events of other windows, such as message boxes, are left
// alone). SDL's video part, with its GL library, starts with the first question about the display
// or the window and stays until the process ends (a restarted game's window finds it ready); SDL's
// signal handlers are never installed, so that the program's own answer to a signal stays as it is.
extern const WindowLayer SdlWindowLayer;

struct SDL_Window;
// The SDL window the back end made, for the GL device that draws into it; null without one.
SDL_Window* SdlWindow_Handle();
