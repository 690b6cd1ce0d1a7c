#pragma once

// Window mode and size changes, carried out by the frame tick as the window's display-change
// countdown runs (main_window.h): while it runs the window follows the size asked for a step at a
// time; when it reaches 1 the change is applied in one go, and the present of that frame is
// skipped (what it drew has the old size).

// Applies the waiting change: the window's mode and size, the window's buffer, a new back-buffer
// texture, the render size and a clear, then the GPU state handed down again: the whole current
// state in the newer package format, the start-up state in the older one. Always true.
bool GR_ApplyWindowChange();
// The mode and size part of it. Full screen covers the desktop at its own mode; the return to the
// window after a start in full screen restores the header's size.
bool GR_D3D_ApplyWindowMode();
// One step while the countdown runs: a window with a size waiting takes it, keeping its top-left
// corner.
void GR_StepWindowResize();
void GR_D3D_ResizeWindowToPending();
