#pragma once

#include <cstdint>
#include <vector>

// The displays of the desktop and the pointer on it, as the window layer reports them.

// For each display in the layer's order, eight numbers: the part of the rectangle (x1, y1) to
// (x2, y2) that lies on the display (four zeros when none does), then the display's own left,
// top, right and bottom. Empty without displays.
std::vector<double> Window_VisibleRects(double x1, double y1, double x2, double y2);

// The system pointer's position on the screen, and the pointer moved to a screen point.
void Window_GetDisplayMouse(int32_t* x, int32_t* y);
void Window_SetDisplayMouse(int32_t x, int32_t y);
