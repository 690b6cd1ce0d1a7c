/*
 * Opens game controllers and joysticks through SDL, reads their values and drives their rumble
 * motors. All functions share one list of open devices, and it stays empty until
 * GamepadDevices_Start has succeeded. Callers list the attached devices, open one by its instance
 * id, and then read or rumble it by that id. Values are only as fresh as SDL's last update, which
 * GamepadDevices_Update or SDL's event pump brings about. GamepadDevices_Stop closes what is open
 * before it shuts SDL's part down.
 */
#include "platform/gamepad/sdl_gamepads.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A game controller has both pointers set, and its joystick belongs to the controller. A raw
// joystick has a null controller, which is how reading and closing tell the two kinds apart.
struct OpenDevice {
    int32_t id;
    SDL_GameController* controller;
    SDL_Joystick* joystick;
};

struct SdlGamepads {
    bool started = false;
    std::vector<OpenDevice> open;
};
SdlGamepads g_pads;

// The pointer leads into the vector, so it is good only until the next device is opened or closed.
OpenDevice* FindOpenDevice(int32_t id) {
    for (OpenDevice& device : g_pads.open)
        if (device.id == id) return &device;
    return nullptr;
}

// The range is -1 to just under 1: -32768 gives -1, 16384 gives 0.5 and 32767 gives 32767/32768.
float Axis(int16_t value) { return static_cast<float>(value) / 32768.0f; }

// Stick y with the upward sense, which SDL's downward axis is the other way round of.
float UpwardAxis(int16_t value) { return Axis(static_cast<int16_t>(std::min(32767, -static_cast<int32_t>(value)))); }

// A trigger (0..32767) in 256 steps below 1, as a byte's worth of travel.
float Trigger(int16_t value) {
    // Negative values count as 0, and the largest product, 32767 * 255, fits 32 bits. Half travel,
    // 16384, gives step 127 and so 127/256; full travel gives 255/256.
    const int32_t step = std::max(0, static_cast<int32_t>(value)) * 255 / 32767;
    return static_cast<float>(step) / 256.0f;
}

} // namespace

bool GamepadDevices_Start() {
    // SDL counts the starts of a subsystem, so a repeated call returns here and the single quit in
    // GamepadDevices_Stop stays matched.
    if (g_pads.started) return true;
    g_pads.started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    return g_pads.started;
}

void GamepadDevices_Stop() {
    if (!g_pads.started) return;
    // The devices have to be closed while the subsystem still runs, because their handles do not
    // outlive it.
    GamepadDevices_CloseAll();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    g_pads = SdlGamepads{};
}

void GamepadDevices_Update() {
    if (!g_pads.started) return;
    SDL_JoystickUpdate();
}

int32_t GamepadDevices_List(GamepadDeviceInfo* out, int32_t max) {
    if (!g_pads.started) return 0;
    int32_t count = 0;
    const int attached = SDL_NumJoysticks();
    for (int index = 0; index < attached && count < max; ++index) {
        GamepadDeviceInfo& info = out[count];
        info = GamepadDeviceInfo{};
        info.id = SDL_JoystickGetDeviceInstanceID(index);
        // A negative id means that SDL has no device at this index. `count` does not move, so the
        // next device reuses the slot and the output has no gaps.
        if (info.id < 0) continue;
        info.controller = SDL_IsGameController(index) == SDL_TRUE;
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), info.guid, sizeof info.guid);
        const char* name = info.controller ? SDL_GameControllerNameForIndex(index) : SDL_JoystickNameForIndex(index);
        std::snprintf(info.name, sizeof info.name, "%s", name != nullptr ? name : "");
        ++count;
    }
    return count;
}

bool GamepadDevices_Open(int32_t id, bool controller) {
    if (!g_pads.started) return false;
    // A device that is already open keeps the kind it was opened as; `controller` is not looked at
    // again.
    if (FindOpenDevice(id) != nullptr) return true;
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        // SDL opens by index, and indices shift when devices come and go, so the lasting id is
        // looked up anew each time.
        if (SDL_JoystickGetDeviceInstanceID(index) != id) continue;
        OpenDevice device{id, nullptr, nullptr};
        if (controller) {
            device.controller = SDL_GameControllerOpen(index);
            if (device.controller == nullptr) return false;
            // This joystick is borrowed from the controller and must not be closed by itself.
            // Having it here lets the raw reads and the rumble work for both kinds.
            device.joystick = SDL_GameControllerGetJoystick(device.controller);
        } else {
            device.joystick = SDL_JoystickOpen(index);
            if (device.joystick == nullptr) return false;
        }
        g_pads.open.push_back(device);
        return true;
    }
    return false;
}

void GamepadDevices_Close(int32_t id) {
    const auto found = std::find_if(g_pads.open.begin(), g_pads.open.end(), [id](const OpenDevice& d) { return d.id == id; });
    if (found == g_pads.open.end()) return;
    // Closing a controller also releases its joystick, so exactly one of the two calls is made.
    if (found->controller != nullptr)
        SDL_GameControllerClose(found->controller);
    else
        SDL_JoystickClose(found->joystick);
    g_pads.open.erase(found);
}

void GamepadDevices_CloseAll() {
    while (!g_pads.open.empty()) GamepadDevices_Close(g_pads.open.back().id);
}

bool GamepadDevices_ReadController(int32_t id, float buttons[kControllerLayoutButtons], float axes[kControllerLayoutAxes]) {
    const OpenDevice* device = FindOpenDevice(id);
    // A device opened as a raw joystick answers false too, and the arrays are then left untouched.
    if (device == nullptr || device->controller == nullptr) return false;
    SDL_GameController* c = device->controller;
    // The order is the layout's. Places 10 and 11 are the triggers, which SDL reports as axes: the
    // loop writes 0 there and the two lines after it fill them in.
    static constexpr SDL_GameControllerButton kLayout[kControllerLayoutButtons] = {
        SDL_CONTROLLER_BUTTON_DPAD_UP,      SDL_CONTROLLER_BUTTON_DPAD_DOWN,     SDL_CONTROLLER_BUTTON_DPAD_LEFT,
        SDL_CONTROLLER_BUTTON_DPAD_RIGHT,   SDL_CONTROLLER_BUTTON_START,         SDL_CONTROLLER_BUTTON_BACK,
        SDL_CONTROLLER_BUTTON_LEFTSTICK,    SDL_CONTROLLER_BUTTON_RIGHTSTICK,    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
        SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_INVALID,      SDL_CONTROLLER_BUTTON_INVALID,
        SDL_CONTROLLER_BUTTON_A,            SDL_CONTROLLER_BUTTON_B,             SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y,
    };
    for (int32_t b = 0; b < kControllerLayoutButtons; ++b)
        buttons[b] = kLayout[b] != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(c, kLayout[b]) != 0 ? 1.0f : 0.0f;
    buttons[10] = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    buttons[11] = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    axes[0] = Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    // A y of -16384 becomes 0.5. Negating -32768 would give 32768, which 16 bits cannot hold, so
    // UpwardAxis caps it at 32767.
    axes[1] = UpwardAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    axes[2] = Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
    axes[3] = UpwardAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    return true;
}

// SDL reports an error as a negative count, which becomes 0 here, so that the counts can serve as
// array sizes.
bool GamepadDevices_RawCounts(int32_t id, int32_t* buttons, int32_t* axes, int32_t* hats) {
    const OpenDevice* device = FindOpenDevice(id);
    if (device == nullptr) return false;
    *buttons = std::max(0, SDL_JoystickNumButtons(device->joystick));
    *axes = std::max(0, SDL_JoystickNumAxes(device->joystick));
    *hats = std::max(0, SDL_JoystickNumHats(device->joystick));
    return true;
}

bool GamepadDevices_ReadRaw(int32_t id, float* buttons, int32_t buttonCount, float* axes, int32_t axisCount,
                            int32_t* hats, int32_t hatCount) {
    const OpenDevice* device = FindOpenDevice(id);
    if (device == nullptr) return false;
    // The arrays must hold the counts passed in. SDL answers 0 for an index the device does not
    // have, so surplus entries read as released or centred.
    SDL_Joystick* j = device->joystick;
    for (int32_t b = 0; b < buttonCount; ++b) buttons[b] = SDL_JoystickGetButton(j, b) != 0 ? 1.0f : 0.0f;
    for (int32_t a = 0; a < axisCount; ++a) axes[a] = Axis(SDL_JoystickGetAxis(j, a));
    // SDL's hat bits are the engine's: up 1, right 2, down 4, left 8.
    for (int32_t h = 0; h < hatCount; ++h) hats[h] = SDL_JoystickGetHat(j, h);
    return true;
}

void GamepadDevices_Rumble(int32_t id, float low, float high) {
    const OpenDevice* device = FindOpenDevice(id);
    if (device == nullptr) return;
    // Clamping first keeps the product within 16 bits: 1.5 gives 65535, and 0.5 gives 32767.
    const auto strength = [](float v) { return static_cast<Uint16>(std::clamp(v, 0.0f, 1.0f) * 65535.0f); };
    // Renewed every frame; the duration only bridges the gap to the next one.
    SDL_JoystickRumble(device->joystick, strength(low), strength(high), 100);
}
