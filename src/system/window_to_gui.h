#pragma once

#include <cstdint>

// A window position (client pixels) in GUI space, in single precision. GUI space is the window's
// own until the room draw keeps a window-to-GUI transform.
void Window_ToGuiPoint(float x, float y, float* gx, float* gy);
