/*
 * Thin script entry points over the main window, the displays, the pointer, the clipboard and the
 * native handles. Each reads its arguments by position, calls the matching window or input
 * function and writes any answer into the result, with booleans as 1 or 0. The state lives behind
 * those functions, so the timing of a change is theirs: a move reaches the window at once, while a
 * new size or full-screen state waits for the display change countdown.
 */
#include "system/window/builtins_window.h"

#include <vector>

#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "system/input/key_state.h"
#include "system/window/main_window.h"
#include "system/window/native_handles.h"
#include "system/window/view_conversions.h"
#include "system/window/window_displays.h"

BUILTIN(F_WindowSetCaption, 1) { Window_SetCaption(ArgGetString(args, 0)); }
// A window without a caption answers an empty string, not null.
BUILTIN(F_WindowGetCaption, 0) { RValue_SetString(result, Window_GetCaption()); }
// This records the wish and starts the countdown, so the getter answers the new state before the
// window has changed.
BUILTIN(F_WindowSetFullscreen, 1) { Window_SetFullscreen(ArgGetBool(args, 0)); }
BUILTIN(F_WindowGetFullscreen, 0) { RValue_SetReal(result, Window_GetFullscreen() ? 1 : 0); }
BUILTIN(F_WindowSetCursor, 1) { Window_SetCursor(ArgGetInt32(args, 0)); }
// Answers the last value set, even one that names no cursor shape.
BUILTIN(F_WindowGetCursor, 0) { RValue_SetReal(result, Window_GetCursor()); }
// The cast keeps the bits: -1 arrives as 0xFFFFFFFF and reads back as 0xFFFFFF, since the getter
// drops the top byte.
BUILTIN(F_WindowSetColour, 1) { Window_SetColour(static_cast<uint32_t>(ArgGetInt32(args, 0))); }
BUILTIN(F_WindowGetColour, 0) { RValue_SetReal(result, Window_GetColour()); }
BUILTIN(F_WindowSetPosition, 2) { Window_SetPosition(ArgGetInt32(args, 0), ArgGetInt32(args, 1)); }
// The size is a request, so F_WindowGetWidth called straight afterwards can still answer the old
// width.
BUILTIN(F_WindowSetSize, 2) { Window_SetSize(ArgGetInt32(args, 0), ArgGetInt32(args, 1)); }
BUILTIN(F_WindowSetRectangle, 4) {
    Window_SetRectangle(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2), ArgGetInt32(args, 3));
}
BUILTIN(F_WindowCenter, 0) { Window_Center(); }
BUILTIN(F_WindowSetMinWidth, 1) { Window_SetMinWidth(ArgGetInt32(args, 0)); }
BUILTIN(F_WindowSetMaxWidth, 1) { Window_SetMaxWidth(ArgGetInt32(args, 0)); }
BUILTIN(F_WindowSetMinHeight, 1) { Window_SetMinHeight(ArgGetInt32(args, 0)); }
BUILTIN(F_WindowSetMaxHeight, 1) { Window_SetMaxHeight(ArgGetInt32(args, 0)); }
BUILTIN(F_WindowGetX, 0) { RValue_SetReal(result, Window_GetScreenX()); }
BUILTIN(F_WindowGetY, 0) { RValue_SetReal(result, Window_GetScreenY()); }
BUILTIN(F_WindowGetWidth, 0) { RValue_SetReal(result, Window_GetClientWidth()); }
BUILTIN(F_WindowGetHeight, 0) { RValue_SetReal(result, Window_GetClientHeight()); }
BUILTIN(F_WindowGetVisible, 0) { RValue_SetReal(result, Window_IsVisible() ? 1 : 0); }
BUILTIN(F_WindowMouseGetX, 0) { RValue_SetReal(result, Window_GetMouseX()); }
BUILTIN(F_WindowMouseGetY, 0) { RValue_SetReal(result, Window_GetMouseY()); }
BUILTIN(F_WindowMouseSet, 2) { Window_SetMousePosition(ArgGetInt32(args, 0), ArgGetInt32(args, 1)); }
BUILTIN(F_WindowViewMouseGetX, 1) { RValue_SetReal(result, Window_GetViewMouseX(ArgGetInt32(args, 0))); }
BUILTIN(F_WindowViewMouseGetY, 1) { RValue_SetReal(result, Window_GetViewMouseY(ArgGetInt32(args, 0))); }
BUILTIN(F_WindowViewsMouseGetX, 0) { RValue_SetReal(result, IO_GetMouseRoomX(0)); }
BUILTIN(F_WindowViewsMouseGetY, 0) { RValue_SetReal(result, IO_GetMouseRoomY(0)); }
BUILTIN(F_WindowGetVisibleRects, 4) {
    const std::vector<double> rects =
        Window_VisibleRects(ArgGetReal(args, 0), ArgGetReal(args, 1), ArgGetReal(args, 2), ArgGetReal(args, 3));
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    // The result takes the array before it is resized, so the early return on a failed resize
    // still leaves the script an array.
    RValue_SetArray(result, array);
    if (!RefDynamicArray_Resize(array, static_cast<int32_t>(rects.size()))) return;
    for (size_t i = 0; i < rects.size(); ++i) RValue_SetReal(&array->m_items[i], rects[i]);
}
BUILTIN(F_DisplayGetWidth, 0) { RValue_SetReal(result, Window_State().screenWidth); }
BUILTIN(F_DisplayGetHeight, 0) { RValue_SetReal(result, Window_State().screenHeight); }
BUILTIN(F_DisplayGetOrientation, 0) { RValue_SetReal(result, 0); }
BUILTIN(F_DisplayMouseGetX, 0) {
    // One call fills both coordinates and y is dropped. A script that reads x and then y takes two
    // readings, between which the pointer may move.
    int32_t x = 0, y = 0;
    Window_GetDisplayMouse(&x, &y);
    RValue_SetReal(result, x);
}
BUILTIN(F_DisplayMouseGetY, 0) {
    int32_t x = 0, y = 0;
    Window_GetDisplayMouse(&x, &y);
    RValue_SetReal(result, y);
}
BUILTIN(F_DisplayMouseSet, 2) { Window_SetDisplayMouse(ArgGetInt32(args, 0), ArgGetInt32(args, 1)); }
BUILTIN(F_DisplaySetUiVisibility, 1) { RValue_SetReal(result, 0); }
// Leaves the result untouched, unlike the getter below, which writes 0.
BUILTIN(F_WindowInertSetter, 0) {}
BUILTIN(F_WindowInertGetter, 0) { RValue_SetReal(result, 0); }
BUILTIN(F_WindowHasFocus, 0) { RValue_SetReal(result, Window_HasFocus() ? 1 : 0); }
// The temporary string lives until the end of this statement, so its characters are valid just for
// the length of the call.
BUILTIN(F_ClipboardGetText, 0) { RValue_SetString(result, Window_GetClipboardText().c_str()); }
BUILTIN(F_ClipboardHasText, 0) { RValue_SetReal(result, Window_HasClipboardText() ? 1 : 0); }
BUILTIN(F_ClipboardSetText, 1) { Window_SetClipboardText(ArgGetString(args, 0)); }
BUILTIN(F_WindowHandle, 0) { RValue_SetPtr(result, NativeHandles_Window()); }
BUILTIN(F_WindowDevice, 0) { RValue_SetPtr(result, NativeHandles_Device()); }
