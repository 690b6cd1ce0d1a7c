#pragma once

struct SDL_Window;

// The window system's own drawable of an SDL window (the X window it presents into), as an opaque
// handle; null where the video driver has none (offscreen).
void* NativeDrawable_Of(SDL_Window* window);
