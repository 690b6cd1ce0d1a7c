#pragma once

#include <cstdint>

// Conversions between window pixels and room positions through the views' mappings
// (view_mappings.h), which the room draw refreshes before every draw. The outputs of a conversion
// that cannot be made keep what they held, so a caller chooses the answer for that case by what
// it passes in; none of these tells whether it converted (a caller that must know checks the slot).
//
// A window whose client area has no width or height left once the letterbox bars are taken off
// (a minimised window) converts nothing.

// Window pixels to a room position through the view of slot `slot`: nothing for a slot outside
// 0-31, a free one or one whose port has no width or height.
void Window_DeviceToRoomForView(int32_t slot, int32_t x, int32_t y, int32_t* outX, int32_t* outY);
// A room position to pixels of the application surface through the view of slot `slot`: the
// position rounded to the nearest pixel for a slot outside 0-31, a free one or one whose room
// rectangle has no width or height.
void Window_RoomToDevice(int32_t slot, float x, float y, int32_t* outX, int32_t* outY);
// Window pixels to a room position through the topmost view under the point (slots from 31 down,
// views drawing into surfaces skipped); through the lowest such view when none holds the point;
// scaled from the window to the room when the room shows no such view; the letterbox taken off
// the window position as it is when there is no room.
void Window_DeviceToRoom(int32_t x, int32_t y, int32_t* outX, int32_t* outY);
// The slot of the topmost view under a window point, or -1.
int32_t Window_ViewAtPoint(int32_t x, int32_t y);

// Device 0's position through view slot `slot` (the window position where the slot converts
// nothing), and in window pixels.
int32_t Window_GetViewMouseX(int32_t slot);
int32_t Window_GetViewMouseY(int32_t slot);
int32_t Window_GetMouseX();
int32_t Window_GetMouseY();
