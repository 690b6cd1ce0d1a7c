/*
 * Keeps the native handles given to scripts in the window record's slots, in step with their
 * registration as script records: handing one out adds it to both, and withdrawing takes it from
 * both.
 */
#include "system/window/native_handles.h"

#include "platform/gpu/graphics_device_layer.h"
#include "platform/window/window_layer.h"
#include "script/gc/script_pointers.h"
#include "system/window/main_window.h"

void* NativeHandle_HandOut(void* handle) {
    if (handle == nullptr) return nullptr;
    void** slots = Window_State().handedOut;
    int32_t free = -1;
    // The scan goes on past the first free slot, so that a handle held further along is found and
    // not registered a second time.
    for (int32_t i = 0; i < kNativeHandleSlots; ++i) {
        if (slots[i] == handle) return handle;
        if (slots[i] == nullptr && free < 0) free = i;
    }
    // More distinct handles than slots means one went without being withdrawn: start again.
    if (free < 0) {
        NativeHandles_Withdraw();
        free = 0;
    }
    slots[free] = handle;
    ScriptRecords_Add(handle, ScriptRecordKind::NativeHandle);
    return handle;
}

void NativeHandles_Withdraw() {
    for (void*& handle : Window_State().handedOut) {
        if (handle != nullptr) ScriptRecords_Remove(handle);
        handle = nullptr;
    }
}

void* NativeHandles_Window() { return NativeHandle_HandOut(WindowLayer_Get()->nativeWindow()); }

void* NativeHandles_Device() {
    GpuAdapter adapter;
    GraphicsDeviceLayer_Get()->adapter(&adapter);
    return NativeHandle_HandOut(adapter.context);
}
