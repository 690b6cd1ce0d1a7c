#pragma once

#include <cstdint>

// Game controllers and joysticks over SDL's game-controller and joystick interfaces. Devices are
// named by SDL's instance ids, which stay with a device from its attachment to its removal. A
// game controller is a device SDL has a mapping for; it reads in a fixed layout. Every other
// joystick reads raw.

struct GamepadDeviceInfo {
    int32_t id = -1;
    bool controller = false;
    char guid[33] = {};   // SDL's GUID text of the product
    char name[256] = {};
};

// The controller layout: d-pad up, down, left, right, start, back, left and right stick, left and
// right shoulder, left and right trigger (0..255/256), A, B, X, Y; the sticks' x, y, x, y with y
// positive upwards, each value / 32768.
constexpr int32_t kControllerLayoutButtons = 16;
constexpr int32_t kControllerLayoutAxes = 4;

// SDL's game-controller part started (false when it cannot be) and stopped, every device closed.
bool GamepadDevices_Start();
void GamepadDevices_Stop();
// SDL brought up to date with the devices (attachments, removals and values), for runs in which
// no window pumps SDL's events.
void GamepadDevices_Update();
// The attached devices, at most `max`; answers their count.
int32_t GamepadDevices_List(GamepadDeviceInfo* out, int32_t max);
bool GamepadDevices_Open(int32_t id, bool controller);
void GamepadDevices_Close(int32_t id);
// Every device opened is closed.
void GamepadDevices_CloseAll();
// A controller's values in the layout above; false when it is not open.
bool GamepadDevices_ReadController(int32_t id, float buttons[kControllerLayoutButtons],
                                   float axes[kControllerLayoutAxes]);
// A joystick's counts, and its values: buttons 0 or 1, axes / 32768, hats in bits (up 1, right 2,
// down 4, left 8).
bool GamepadDevices_RawCounts(int32_t id, int32_t* buttons, int32_t* axes, int32_t* hats);
bool GamepadDevices_ReadRaw(int32_t id, float* buttons, int32_t buttonCount, float* axes, int32_t axisCount,
                            int32_t* hats, int32_t hatCount);
// The low- and high-frequency motors, 0..1 each, for the next frame and a little after.
void GamepadDevices_Rumble(int32_t id, float low, float high);
