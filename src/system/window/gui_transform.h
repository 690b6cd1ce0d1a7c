#pragma once

#include <cstdint>

#include "foundation/matrix.h"

// GUI space: where the GUI events draw and where the mouse's GUI position is read. By default it
// covers the application surface's picture in the window at the application surface's size; a GUI
// size stretches that picture's rectangle to it, and maximising fills the window at a scale of the
// game's own, around the window's centre or an offset from it.

// The offset that stands for none: GUI 0 then sits at the window's left (top) edge.
constexpr float kGuiNoOffset = 2147483648.0f;

struct GuiTransformSettings {
    int32_t width = -1;  // 0 or less: automatic
    int32_t height = -1;
    bool maximise = false;
    float offsetX = -1.0f;
    float offsetY = -1.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

struct GuiTransform {
    GuiTransformSettings settings;
    Matrix44 windowToGui = kMatrixIdentity; // window pixels to GUI coordinates, row vectors
};

GuiTransform& Gui_Transform();
// A pass of the program begins.
void GuiTransform_Reset();
// A package is about to load: automatic size, maximise off, no offsets, scales 1.
void GuiTransform_ResetSettings();

// display_set_gui_size: the size (0 or less automatic), maximise off, no offsets, scales 1.
void Gui_SetSize(int32_t width, int32_t height);
// display_set_gui_maximise with `count` values (x scale, y scale, x offset, y offset): maximise
// on, automatic size, no offsets and scales 1, then each value the call has; two values of -1
// set nothing more.
void Gui_SetMaximise(int32_t count, const float values[4]);
// display_get_gui_width and _height: the size set when it is 0 or more, else the application
// surface's.
int32_t Gui_GetWidth();
int32_t Gui_GetHeight();

// The GUI pass's view matrix and, from the settings, the application surface and the back buffer,
// the window-to-GUI matrix (rebuilt here), the scales and offsets, and the world rectangle the GUI
// pass culls against (left, top, right, bottom). A scale of 0 is taken as 1 so that the matrix
// keeps an inverse.
struct GuiBuild {
    Matrix44 view;
    float scaleX, scaleY, offsetX, offsetY;
    float cull[4];
};
GuiBuild GUI_BuildTransform();

// A window position (client pixels) in GUI space, in single precision.
void Window_ToGuiPoint(float x, float y, float* gx, float* gy);
