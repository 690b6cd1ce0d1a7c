/*
 * Connects SDL devices to the slots of the pad table and copies their state into the pads.
 * `g_slots` records which device each slot holds and which slots are free, and both the change
 * scan and the poll work from it. The scan first releases slots whose device is gone and then
 * gives free ones to new devices. Each poll updates the devices, runs that scan, reads every held
 * device into its pad and sends the pad's vibration back. Controllers arrive in a fixed layout,
 * while joysticks are read raw and rearranged if their pad has a mapping. `GamePad_StartBackEnd`
 * must run first: until it has set `started`, scan and poll return at once.
 */
#include "system/input/gamepad_devices.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gamepad/sdl_gamepads.h"
#include "system/input/gamepad_table.h"
#include "system/window/main_window.h"

namespace {

// Marks a slot with no device. It is negative because 0 has to remain usable as a device id.
constexpr int32_t kNoDevice = -1;
// At most this many devices are looked at in one scan.
constexpr int32_t kScanDevices = 64;

// Which device each slot reads, and the free slots of each kind, the slot freed last on top.
struct GamepadDeviceSlots {
    // Guards the scan and the poll. It matters before the first start, when `device` is still
    // filled with 0 and not with `kNoDevice`.
    bool started = false;
    int32_t device[kGamepadSlots] = {};
    bool controller[kGamepadSlots] = {};
    std::vector<int32_t> freeControllerSlots;
    std::vector<int32_t> freeJoystickSlots;
};
GamepadDeviceSlots g_slots;

// The default values alone don't make an empty table, since they set each device to 0; the fill
// with `kNoDevice` does. The free lists are then rebuilt with slots 0 and 4 on top.
void ResetSlots() {
    g_slots = GamepadDeviceSlots{};
    std::fill(std::begin(g_slots.device), std::end(g_slots.device), kNoDevice);
    // Popped from the back: the lowest slot first.
    for (int32_t slot = kGamepadControllerSlots - 1; slot >= 0; --slot) g_slots.freeControllerSlots.push_back(slot);
    for (int32_t slot = kGamepadSlots - 1; slot >= kGamepadControllerSlots; --slot) g_slots.freeJoystickSlots.push_back(slot);
}

// Closes the device before its id is overwritten. The slot number alone tells which free list it
// returns to, as the kinds have separate ranges.
void ReleaseSlot(int32_t slot) {
    GamepadDevices_Close(g_slots.device[slot]);
    g_slots.device[slot] = kNoDevice;
    if (CGamepad* pad = GamePad_Get(slot)) {
        pad->SetDescription("");
        pad->SetConnected(false);
    }
    (slot < kGamepadControllerSlots ? g_slots.freeControllerSlots : g_slots.freeJoystickSlots).push_back(slot);
}

// Gives a device the top free slot of its kind. With no free slot, or when opening fails, nothing
// is recorded, so the device counts as new again at the next scan and is retried.
void TakeSlot(const GamepadDeviceInfo& info) {
    std::vector<int32_t>& free = info.controller ? g_slots.freeControllerSlots : g_slots.freeJoystickSlots;
    if (free.empty() || !GamepadDevices_Open(info.id, info.controller)) return;
    const int32_t slot = free.back();
    CGamepad* pad = GamePad_Get(slot);
    if (pad == nullptr) return;
    // Taken off the list only now, so that the early returns above leave the free list unchanged.
    free.pop_back();
    g_slots.device[slot] = info.id;
    g_slots.controller[slot] = info.controller;
    if (info.controller) {
        pad->Resize(kControllerLayoutButtons, kControllerLayoutAxes, 0);
        pad->SetDescription(info.name);
    } else {
        // The GUID goes in first, so the description below is chosen from the mapping the pad has
        // with this GUID; the mapping's name is preferred to the device's own.
        pad->SetGUID(info.guid);
        pad->SetDescription(pad->mapping != nullptr ? pad->mapping->name.c_str() : info.name);
    }
    // Connected comes last, when the pad already has its description.
    pad->SetConnected(true);
}

// The mapped layout: 17 buttons (a, b, x, y, the shoulders, the triggers, guide, start, the stick
// presses, the d-pad, then back), 4 axes (the sticks), then the raw buttons and axes no control
// of their kind uses, in raw order.
void ApplyMapping(CGamepad& pad, const CGamepadMapping& mapping, const std::vector<float>& rawButtons,
                  const std::vector<float>& rawAxes, const std::vector<int32_t>& rawHats) {
    static constexpr int32_t kButtonControls[17] = {
        GAMEPAD_A,          GAMEPAD_B,           GAMEPAD_X,          GAMEPAD_Y,           GAMEPAD_LEFT_SHOULDER,
        GAMEPAD_RIGHT_SHOULDER, GAMEPAD_LEFT_TRIGGER, GAMEPAD_RIGHT_TRIGGER, GAMEPAD_GUIDE, GAMEPAD_START,
        GAMEPAD_LEFT_STICK, GAMEPAD_RIGHT_STICK, GAMEPAD_DPAD_UP,    GAMEPAD_DPAD_DOWN,   GAMEPAD_DPAD_LEFT,
        GAMEPAD_DPAD_RIGHT, GAMEPAD_BACK,
    };
    static constexpr int32_t kAxisControls[4] = {GAMEPAD_LEFT_X, GAMEPAD_LEFT_Y, GAMEPAD_RIGHT_X, GAMEPAD_RIGHT_Y};
    std::vector<bool> usedButtons(rawButtons.size(), false), usedAxes(rawAxes.size(), false);
    // Reads one control from the raw state and notes the button or axis it used. A control without
    // a source, or with an index past the device's counts, gives 0; a negative index becomes a
    // huge `size_t` and fails the same test.
    const auto value = [&](int32_t control, bool asButton) {
        const GamepadControlSource& source = mapping.controls[control];
        const auto index = static_cast<size_t>(source.index);
        switch (source.kind) {
        // A hat holds one bit for each direction, so a diagonal presses two buttons: with h0.1 for
        // up and h0.2 for right, a hat value of 3 gives 1 for both.
        case GAMEPAD_SOURCE_HAT: return index < rawHats.size() && (rawHats[index] & source.mask) != 0 ? 1.0f : 0.0f;
        case GAMEPAD_SOURCE_BUTTON:
            if (index >= rawButtons.size()) return 0.0f;
            if (asButton) usedButtons[index] = true;
            return rawButtons[index];
        case GAMEPAD_SOURCE_AXIS:
            if (index >= rawAxes.size()) return 0.0f;
            if (!asButton) usedAxes[index] = true;
            // An axis used as a button is moved from -1..1 to 0..1: -1 gives 0, 0 gives 0.5 and 1
            // gives 1. It is not marked as used, so it also appears among the extra axes.
            return asButton ? (rawAxes[index] + 1.0f) * 0.5f : rawAxes[index];
        default: return 0.0f;
        }
    };
    std::vector<float> buttons, axes;
    // Both loops must finish before the leftovers are added, because they fill in the used marks.
    // With ten of twelve raw buttons mapped, the other two become buttons 17 and 18, and the pad
    // reports 19.
    for (int32_t control : kButtonControls) buttons.push_back(value(control, true));
    for (int32_t control : kAxisControls) axes.push_back(value(control, false));
    for (size_t b = 0; b < rawButtons.size(); ++b)
        if (!usedButtons[b]) buttons.push_back(rawButtons[b]);
    for (size_t a = 0; a < rawAxes.size(); ++a)
        if (!usedAxes[a]) axes.push_back(rawAxes[a]);
    pad.Resize(static_cast<int32_t>(buttons.size()), static_cast<int32_t>(axes.size()), pad.HatCount());
    pad.Update(buttons.data(), axes.data());
}

// Sizes the buffers from the device's own counts on each poll. If the counts can't be had, the pad
// keeps its last values.
void ReadJoystick(CGamepad& pad, int32_t device) {
    int32_t buttonCount = 0, axisCount = 0, hatCount = 0;
    if (!GamepadDevices_RawCounts(device, &buttonCount, &axisCount, &hatCount)) return;
    std::vector<float> buttons(static_cast<size_t>(buttonCount)), axes(static_cast<size_t>(axisCount));
    std::vector<int32_t> hats(static_cast<size_t>(hatCount));
    GamepadDevices_ReadRaw(device, buttons.data(), buttonCount, axes.data(), axisCount, hats.data(), hatCount);
    if (pad.mapping != nullptr) return ApplyMapping(pad, *pad.mapping, buttons, axes, hats);
    pad.Resize(buttonCount, axisCount, hatCount);
    pad.Update(buttons.data(), axes.data(), hats.data());
}

} // namespace

void GamePad_StartBackEnd() {
    ResetSlots();
    // The result must be stored before the scan below, which does nothing unless `started` is
    // true.
    g_slots.started = GamepadDevices_Start();
    GamePad_SetSupported(g_slots.started);
    GamePad_OnDeviceChange();
}

void GamePad_StopBackEnd() {
    // Devices are closed while SDL's part is still running; the reset afterwards drops their ids
    // and clears `started`.
    GamepadDevices_CloseAll();
    GamepadDevices_Stop();
    ResetSlots();
    GamePad_SetSupported(false);
}

void GamePad_OnDeviceChange() {
    if (!g_slots.started || GamePad_Count() == 0) return;
    GamepadDeviceInfo devices[kScanDevices];
    const int32_t count = GamepadDevices_List(devices, kScanDevices);
    // Releasing comes before taking, so a slot freed in this pass can serve a new device at once:
    // if the controller in slot 2 is swapped for another, the new one gets slot 2.
    for (int32_t slot = 0; slot < kGamepadSlots; ++slot) {
        if (g_slots.device[slot] == kNoDevice) continue;
        const bool present = std::any_of(devices, devices + count, [&](const GamepadDeviceInfo& d) { return d.id == g_slots.device[slot]; });
        if (!present) ReleaseSlot(slot);
    }
    for (int32_t i = 0; i < count; ++i) {
        // `TakeSlot` writes the id into `g_slots.device`, so an id listed twice is taken only
        // once.
        const bool held = std::find(std::begin(g_slots.device), std::end(g_slots.device), devices[i].id) != std::end(g_slots.device);
        if (!held) TakeSlot(devices[i]);
    }
}

void GamePad_Poll() {
    if (!g_slots.started || !Window_IsActive()) return;
    // The update comes before the scan and the reads, so both work on the current device state.
    GamepadDevices_Update();
    GamePad_OnDeviceChange();
    for (int32_t slot = 0; slot < kGamepadSlots; ++slot) {
        CGamepad* pad = GamePad_Get(slot);
        const int32_t device = g_slots.device[slot];
        if (pad == nullptr || device == kNoDevice) continue;
        if (g_slots.controller[slot]) {
            float buttons[kControllerLayoutButtons], axes[kControllerLayoutAxes];
            // A failed read skips the update and leaves the pad's values as they were.
            if (GamepadDevices_ReadController(device, buttons, axes)) pad->Update(buttons, axes);
        } else {
            ReadJoystick(*pad, device);
        }
        // Sent on every poll for each held device, so while the window is inactive no new
        // strengths reach the motors.
        GamepadDevices_Rumble(device, pad->vibrationLeft, pad->vibrationRight);
    }
}
