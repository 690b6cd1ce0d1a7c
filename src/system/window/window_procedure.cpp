#include "system/window/window_procedure.h"

#include "foundation/text/console.h"
#include "system/input/gamepad_devices.h"
#include "system/input/key_state.h"
#include "system/pause_event.h"
#include "system/window/main_window.h"

namespace {

// The side-specific code that follows Control and Alt (the right-hand keys are the extended ones),
// or 0 for the other keys. Shift's sides come from the input update's poll instead.
int32_t SideOf(const WindowEvent& event) {
    if (event.key == VK_CONTROL) return event.extended ? VK_RCONTROL : VK_LCONTROL;
    if (event.key == VK_MENU) return event.extended ? VK_RMENU : VK_LMENU;
    return 0;
}

void OnKey(const WindowEvent& event) {
    const int32_t side = SideOf(event);
    if (event.kind == WindowEventKind::KeyDown) {
        IO_OnKeyDown(event.key, event.repeat);
        if (side != 0) IO_OnKeyDown(side, event.repeat);
    } else {
        IO_OnKeyUp(event.key);
        if (side != 0) IO_OnKeyUp(side);
    }
}

// SDL reports each change of size, with no begin and end of a drag of the frame, so every size
// takes the new client size and starts the wait again: the change is applied ten ticks after the
// drag's last size. The very first one only clears `ignoreNextSize`. The window reaching the very
// size that a waiting change asks for is that change being followed (the device sizes the window
// while the change waits), not a new request: restarting the wait there would keep it from ever
// being applied.
void OnSize(int32_t width, int32_t height) {
    WindowState& window = Window_State();
    window.clientWidth = width;
    window.clientHeight = height;
    if (window.fullscreen || window.swapChainResizing) return;
    if (window.ignoreNextSize) {
        window.ignoreNextSize = false;
        return;
    }
    DisplayChange& change = window.displayChange;
    const bool empty = width == 0 || height == 0;
    if (!empty && change.countdown > 0 && change.pendingWidth == width && change.pendingHeight == height) return;
    // The size the device applied last, reported after the change: nothing is left to change.
    if (change.countdown == 0 && width == window.backBufferWidth && height == window.backBufferHeight) return;
    change.sizeChanged = true;
    change.pendingWidth = empty ? -1 : width;
    change.pendingHeight = empty ? -1 : height;
    Window_RequestDisplayChange();
}

// Whatever the activation, a full-screen request that the device has not carried out yet is tried
// again; a full-screen window also gives way (minimised) while another program is active.
void OnFocus(bool gained) {
    WindowState& window = Window_State();
    IO_ClearKeyboard();
    IO_ClearMouseDevice(0);
    window.hasFocus = gained;
    if (window.fullscreen && !window.swapChainFullscreen) {
        OutputConsole->Output("Trying to reset display as we're not in fullscreen\n");
        Window_RequestDisplayChange();
    }
    if (!gained) RequestPauseEvent();
    if (window.fullscreen && window.exists) WindowLayer_Get()->setMinimised(!gained);
}

void OnButton(const WindowEvent& event) {
    WindowState& window = Window_State();
    if (event.kind == WindowEventKind::ButtonDown) {
        if (++window.captureCount == 1) WindowLayer_Get()->captureMouse(true);
        IO_OnMouseDown(event.button, event.x, event.y);
        return;
    }
    if (--window.captureCount <= 0) {
        window.captureCount = 0;
        WindowLayer_Get()->captureMouse(false);
    }
    IO_OnMouseUp(event.button, event.x, event.y);
}

// The device a finger drives: the one it took when it came down, or, for a new finger, the first
// free one of devices 1 to 9 (none when all are taken: that finger is not followed).
int32_t DeviceOfFinger(int64_t finger, bool take) {
    int64_t* fingers = Window_State().touchFinger;
    for (int32_t device = 1; device < kMouseDevices; ++device)
        if (fingers[device] == finger) return device;
    if (!take) return -1;
    for (int32_t device = 1; device < kMouseDevices; ++device) {
        if (fingers[device] != kNoFinger) continue;
        fingers[device] = finger;
        return device;
    }
    return -1;
}

void OnFinger(const WindowEvent& event) {
    const bool down = event.kind == WindowEventKind::FingerDown;
    const int32_t device = DeviceOfFinger(event.finger, down);
    if (device < 0) return;
    if (down) {
        IO_OnTouchDown(device, event.x, event.y);
    } else if (event.kind == WindowEventKind::FingerMove) {
        IO_OnTouchMove(device, event.x, event.y);
    } else {
        IO_OnTouchUp(device, event.x, event.y);
        Window_State().touchFinger[device] = kNoFinger;
    }
}

} // namespace

void MainWndProc(const WindowEvent& event) {
    switch (event.kind) {
    case WindowEventKind::Close:
        ErrorConsole->Output("###game_end###254\n");
        PostQuitToMainWindow();
        break;
    case WindowEventKind::Quit: PostQuitToMainWindow(); break;
    case WindowEventKind::Size: OnSize(event.x, event.y); break;
    case WindowEventKind::FocusGained: OnFocus(true); break;
    case WindowEventKind::FocusLost: OnFocus(false); break;
    case WindowEventKind::KeyDown:
    case WindowEventKind::KeyUp: OnKey(event); break;
    case WindowEventKind::Character: IO_OnChar(event.unit); break;
    case WindowEventKind::FullscreenKey:
        if (Window_State().altEnterOption) Window_SetFullscreen(!Window_GetFullscreen());
        break;
    case WindowEventKind::MouseMove: IO_OnMouseMove(event.x, event.y); break;
    case WindowEventKind::ButtonDown:
    case WindowEventKind::ButtonUp: OnButton(event); break;
    case WindowEventKind::Wheel:
        if (event.delta > 0) IO_OnWheelUp();
        if (event.delta < 0) IO_OnWheelDown();
        break;
    case WindowEventKind::FingerDown:
    case WindowEventKind::FingerMove:
    case WindowEventKind::FingerUp: OnFinger(event); break;
    case WindowEventKind::DevicesChanged: GamePad_OnDeviceChange(); break;
    }
}
