#pragma once

#include <cstdint>

// The current room's eight views as scripts reach them: the view_* built-ins and the view
// variables read and change the running room, never the room resources. A view number outside 0 to 7
// (negative ones too) addresses view 0. Written values are rounded to the nearest integer, halves
// to even. Without a current room nothing is written and each getter answers its stated value.

int32_t View_Index(int32_t view);
// Rounds as the view setters do; NaN and values outside the 32-bit range give the smallest integer.
int32_t View_Round(double value);

int32_t View_GetCamera(int32_t view);    // 0 without a room
void View_SetCamera(int32_t view, double camera);
int32_t View_GetVisible(int32_t view);   // 1 or 0; -1 without a room
void View_SetVisible(int32_t view, double visible); // visible when the rounded value is above 0.5

// The port rectangle, in window pixels; -1 without a room.
enum class ViewPort { X, Y, Width, Height };
int32_t View_GetPort(int32_t view, ViewPort which);
void View_SetPort(int32_t view, ViewPort which, double value);

int32_t View_GetSurface(int32_t view); // -1 without a room
void View_SetSurface(int32_t view, double surface);
