#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "system/input/gamepad_mapping.h"

// The pad table: every game controller, whatever reads it, as a numbered slot. Slots 0 to 3 hold
// the controllers SDL opens as game controllers, in a fixed layout of 16 buttons and 4 axes (d-pad
// 0 to 3, start 4, back 5, sticks 6 and 7, shoulders 8 and 9, triggers 10 and 11, A, B, X, Y 12 to
// 15; sticks x, y, x, y with y positive upwards); slots 4 to 11 hold the other joysticks, raw or
// through their mapping. A slot's pad stays from the table's start to its end; devices come and go
// by its connected flag, whose changes post "gamepad discovered" and "gamepad lost".

constexpr int32_t kGamepadControllerSlots = 4;
constexpr int32_t kGamepadJoystickSlots = 8;
constexpr int32_t kGamepadSlots = kGamepadControllerSlots + kGamepadJoystickSlots;

// Index words of the read functions: an axis read as a button, and its negative half.
constexpr int32_t kGamepadAxisAsButton = 0x1000;
constexpr int32_t kGamepadNegativeHalf = 0x2000;
constexpr int32_t kGamepadIgnoredBit = 0x4000;
// An axis word whose value reads with its sign turned.
constexpr int32_t kGamepadAxisInverted = 0x8000;

class CGamepad {
public:
    CGamepad(int32_t buttons, int32_t axes, int32_t hats);

    bool connected = false;
    std::vector<float> buttons, prevButtons;
    std::vector<float> axes, prevAxes;
    std::vector<int32_t> hats, prevHats; // bits: up 1, right 2, down 4, left 8
    std::unique_ptr<CGamepadMapping> ownMapping; // set by a script's test mapping
    const CGamepadMapping* mapping = nullptr;    // in force: the own one or a database record
    std::string guidText;                         // empty: none
    float buttonThreshold = 0.5f;
    float axisDeadzone = 0.0f;
    float vibrationLeft = 0.0f;
    float vibrationRight = 0.0f;
    std::string description;

    int32_t ButtonCount() const { return static_cast<int32_t>(buttons.size()); }
    int32_t AxisCount() const { return static_cast<int32_t>(axes.size()); }
    int32_t HatCount() const { return static_cast<int32_t>(hats.size()); }

    // The only way `connected` changes: a change posts its notice; a disconnected pad reads zero.
    void SetConnected(bool on);
    // At most 511 bytes are kept; null changes nothing.
    void SetDescription(const char* text);
    // Each clamped to 0..1.
    void SetVibration(float left, float right);
    // Counts that change get new arrays of zeros; the others keep their values.
    void Resize(int32_t buttonCount, int32_t axisCount, int32_t hatCount);
    // Current values become the previous ones and the given ones current (null: that kind's
    // current values stay).
    void Update(const float* newButtons, const float* newAxes, const int32_t* newHats = nullptr);
    // The GUID text, and the database's mapping for it (which may be none).
    void SetGUID(const char* guidText);
    // A mapping of the pad's own from a string (none when it does not parse).
    void SetMappingFromString(const char* text);
    void RemoveMapping();

private:
    void ClearValues();
};

// Whether a back end reads devices into the table (the one that starts says so).
bool GamePad_IsSupported();
void GamePad_SetSupported(bool on);

// The table's slots (none until `GamePad_Init`).
int32_t GamePad_Count();
CGamepad* GamePad_Get(int32_t slot);
// The slot of a pad, or -1.
int32_t GamePad_SlotOf(const CGamepad* pad);
// The twelve slots made, every pad disconnected.
void GamePad_Init();
// Every pad deleted; the table empty.
void GamePad_Shutdown();
// The package went: the mappings the game added go, and the pads that used one look theirs up
// again.
void GamePad_PackageGone();
// "gamepad discovered" for every connected pad, in slot order (a restarted game hears of them).
void GamePad_Discover();
// Every connected pad disconnected, with its notice.
void GamePad_DisconnectAll();

// The reads, by an index word (a button, or an axis as a button with its half).
float GamePad_AxisValue(const CGamepad& pad, int32_t index);
bool GamePad_ButtonDown(const CGamepad& pad, int32_t index);
bool GamePad_ButtonPressed(const CGamepad& pad, int32_t index);
bool GamePad_ButtonReleased(const CGamepad& pad, int32_t index);
float GamePad_ButtonValue(const CGamepad& pad, int32_t index);
int32_t GamePad_HatValue(const CGamepad& pad, int32_t index);

// The script's constants (0x8001 on) as index words for a slot: the controller layout in slots
// 0 to 3, the mapped layout in the others; values below 0x8000 pass unchanged.
int32_t GamePad_MapButtonConstant(int32_t slot, int32_t value);
int32_t GamePad_MapAxisConstant(int32_t slot, int32_t value);
