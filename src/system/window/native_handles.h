#pragma once

// The platform's handles that scripts are given (window_handle, window_device, os_get_info): each
// is registered for script use as a handle (script_pointers.h), so that a script may hold it and
// pass it to native code but never reach engine memory through it, and withdrawn when what it
// names goes: the window's destruction, the graphics device's end, and each pass's reset.

// Registers the handle (nothing for null) and answers it.
void* NativeHandle_HandOut(void* handle);
// Every handle handed out is withdrawn.
void NativeHandles_Withdraw();

// The main window's handle, and the graphics context's (which stands for the device), handed out;
// null when there is none.
void* NativeHandles_Window();
void* NativeHandles_Device();
