#pragma once

#include "script/builtins/builtin_functions.h"

// The window built-ins over the main window (main_window.h): its caption, full-screen request,
// cursor, colour, place, size and size limits, and the pointer in its client area. The setters and
// getters that other desktops' windows have (a border, icons, staying on top, sizing) do nothing
// here, and the getters answer 0. The graphics registrar (src/draw/) registers them in their places.
BuiltinRoutine F_WindowSetCaption;
BuiltinRoutine F_WindowGetCaption;
BuiltinRoutine F_WindowSetFullscreen;
BuiltinRoutine F_WindowGetFullscreen;
BuiltinRoutine F_WindowSetCursor;
BuiltinRoutine F_WindowGetCursor;
BuiltinRoutine F_WindowSetColour;
BuiltinRoutine F_WindowGetColour;
BuiltinRoutine F_WindowSetPosition;
BuiltinRoutine F_WindowSetSize;
BuiltinRoutine F_WindowSetRectangle;
BuiltinRoutine F_WindowCenter;
BuiltinRoutine F_WindowSetMinWidth;
BuiltinRoutine F_WindowSetMaxWidth;
BuiltinRoutine F_WindowSetMinHeight;
BuiltinRoutine F_WindowSetMaxHeight;
BuiltinRoutine F_WindowGetX;
BuiltinRoutine F_WindowGetY;
BuiltinRoutine F_WindowGetWidth;
BuiltinRoutine F_WindowGetHeight;
BuiltinRoutine F_WindowGetVisible;
BuiltinRoutine F_WindowMouseGetX;
BuiltinRoutine F_WindowMouseGetY;
// Only while the window has the focus.
BuiltinRoutine F_WindowMouseSet;
// Device 0 through one view slot, and through the topmost view under it.
BuiltinRoutine F_WindowViewMouseGetX;
BuiltinRoutine F_WindowViewMouseGetY;
BuiltinRoutine F_WindowViewsMouseGetX;
BuiltinRoutine F_WindowViewsMouseGetY;
// The displays' rectangles and the part of a rectangle on each (window_displays.h).
BuiltinRoutine F_WindowGetVisibleRects;
// The display's size as the window recorded it at its making, its orientation (always 0: a
// desktop display does not turn), the system pointer on the screen, and the system UI's visibility
// (nothing to hide on a desktop: the result is 0).
BuiltinRoutine F_DisplayGetWidth;
BuiltinRoutine F_DisplayGetHeight;
BuiltinRoutine F_DisplayGetOrientation;
BuiltinRoutine F_DisplayMouseGetX;
BuiltinRoutine F_DisplayMouseGetY;
BuiltinRoutine F_DisplayMouseSet;
BuiltinRoutine F_DisplaySetUiVisibility;
// window_set_visible, window_set_showborder, window_set_showicons, window_set_stayontop,
// window_set_sizeable, window_default, window_view_mouse_set and window_views_mouse_set.
BuiltinRoutine F_WindowInertSetter;
// window_get_showborder, window_get_showicons, window_get_stayontop and window_get_sizeable.
BuiltinRoutine F_WindowInertGetter;
// 1 while the keyboard focus is the main window's (the general engine family registers it).
BuiltinRoutine F_WindowHasFocus;

// The clipboard's text and the native handles of the window and the graphics device (the misc
// registrar registers them).
BuiltinRoutine F_ClipboardGetText;
BuiltinRoutine F_ClipboardHasText;
BuiltinRoutine F_ClipboardSetText;
BuiltinRoutine F_WindowHandle;
BuiltinRoutine F_WindowDevice;
