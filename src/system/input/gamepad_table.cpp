/*
 * Holds a global table of pads and answers reads of their buttons, axes and hats. GamePad_Init
 * fills the table, and CGamepad::Update moves a pad's current values to the previous ones before
 * it takes new ones; the press and release tests compare these two generations. An index is either
 * a plain number or a word with flag bits, which let an axis read as a button and a button read as
 * an axis. Until the table is filled, lookups give null and the walks over the slots do nothing.
 */
#include "system/input/gamepad_table.h"

#include <algorithm>
#include <cmath>

#include "data/ds/text/async_maps.h"
#include "objects/events/async_requests.h"
#include "objects/events/event_types.h"

namespace {

// The pads of the table, a slot each.
struct GamepadState {
    std::vector<std::unique_ptr<CGamepad>> pads;
    bool supported = false; // a back end is reading devices
};
GamepadState g_gamepads;

constexpr size_t kDescriptionBytes = 512;
// A joystick slot's room before its device says how many it has.
constexpr int32_t kJoystickButtons = 128;
constexpr int32_t kJoystickAxes = 40;
constexpr int32_t kControllerButtons = 16;
constexpr int32_t kControllerAxes = 4;

void PostNotice(const char* kind, int32_t slot) {
    const int32_t map = CreateDsMap(2, "event_type", 0.0, kind, "pad_index", static_cast<double>(slot), nullptr);
    QueueAsyncEvent(map, ASYNC_SYSTEM_EVENT);
}

// The value of an axis's half, current or previous; 0 for an axis the pad has not.
float HalfValue(const CGamepad& pad, int32_t word, bool previous) {
    // Takes the flags off to leave the axis number: 0x3002 is the negative half of axis 2. Callers
    // have already turned negative words away, so the upper bound is the one test needed.
    const int32_t axis = word & ~(kGamepadAxisAsButton | kGamepadNegativeHalf | kGamepadIgnoredBit);
    if (axis >= pad.AxisCount()) return 0.0f;
    const float v = previous ? pad.prevAxes[axis] : pad.axes[axis];
    const float dz = pad.axisDeadzone;
    // A half reads as a positive amount beyond the dead zone and is not rescaled: with a dead zone
    // of 0.2, an axis at -0.6 gives 0.6 for its negative half and 0 for the positive one.
    if ((word & kGamepadNegativeHalf) != 0) return v < -dz ? std::fabs(v) : 0.0f;
    return v > dz ? v : 0.0f;
}

float ButtonAt(const CGamepad& pad, int32_t index, bool previous) {
    return previous ? pad.prevButtons[index] : pad.buttons[index];
}

// Held now (or in the previous poll) by an index word; false for a negative one.
bool Held(const CGamepad& pad, int32_t index, bool previous) {
    if (index < 0) return false;
    if ((index & kGamepadAxisAsButton) != 0) return HalfValue(pad, index, previous) >= pad.buttonThreshold;
    return index < pad.ButtonCount() && ButtonAt(pad, index, previous) >= pad.buttonThreshold;
}

bool HasButton(const CGamepad& pad, int32_t index) {
    // An axis word passes whatever its axis number, since HalfValue answers 0 for an axis out of
    // range.
    return index >= 0 && ((index & kGamepadAxisAsButton) != 0 || index < pad.ButtonCount());
}

} // namespace

CGamepad::CGamepad(int32_t buttonCount, int32_t axisCount, int32_t hatCount) { Resize(buttonCount, axisCount, hatCount); }

// Both generations go to zero together, so a button held at the moment of a disconnect does not
// show up as released afterwards.
void CGamepad::ClearValues() {
    for (std::vector<float>* values : {&buttons, &prevButtons, &axes, &prevAxes}) std::fill(values->begin(), values->end(), 0.0f);
    std::fill(hats.begin(), hats.end(), 0);
    std::fill(prevHats.begin(), prevHats.end(), 0);
}

void CGamepad::SetConnected(bool on) {
    if (on != connected) {
        connected = on;
        PostNotice(on ? "gamepad discovered" : "gamepad lost", GamePad_SlotOf(this));
    }
    if (!connected) ClearValues();
}

void CGamepad::SetDescription(const char* text) {
    if (text == nullptr) return;
    description.assign(text, std::min(std::char_traits<char>::length(text), kDescriptionBytes - 1));
}

void CGamepad::SetVibration(float left, float right) {
    vibrationLeft = std::clamp(left, 0.0f, 1.0f);
    vibrationRight = std::clamp(right, 0.0f, 1.0f);
}

void CGamepad::Resize(int32_t buttonCount, int32_t axisCount, int32_t hatCount) {
    // Current and previous arrays change size together: Update and the reads use one count for
    // both.
    if (buttonCount != ButtonCount()) buttons.assign(buttonCount, 0.0f), prevButtons.assign(buttonCount, 0.0f);
    if (axisCount != AxisCount()) axes.assign(axisCount, 0.0f), prevAxes.assign(axisCount, 0.0f);
    if (hatCount != HatCount()) hats.assign(hatCount, 0), prevHats.assign(hatCount, 0);
}

void CGamepad::Update(const float* newButtons, const float* newAxes, const int32_t* newHats) {
    // The previous values must be saved before the copies below. A non-null array has to hold as
    // many values as the pad's own; for a null one both generations end up equal, so that kind
    // shows no press or release.
    prevButtons = buttons;
    prevAxes = axes;
    prevHats = hats;
    if (newButtons != nullptr) std::copy(newButtons, newButtons + buttons.size(), buttons.begin());
    if (newAxes != nullptr) std::copy(newAxes, newAxes + axes.size(), axes.begin());
    if (newHats != nullptr) std::copy(newHats, newHats + hats.size(), hats.begin());
}

void CGamepad::SetGUID(const char* text) {
    ownMapping.reset();
    guidText = text != nullptr ? text : "";
    mapping = GamepadMapping_FindForGUID(guidText.c_str());
}

void CGamepad::SetMappingFromString(const char* text) {
    ownMapping = GamepadMapping_Parse(text);
    // A string that does not parse leaves a null pointer here, so the mapping in force is cleared
    // as well.
    mapping = ownMapping.get();
}

void CGamepad::RemoveMapping() {
    // The GUID text stays, but the database is not asked again until SetGUID is called.
    ownMapping.reset();
    mapping = nullptr;
}

bool GamePad_IsSupported() { return g_gamepads.supported; }
void GamePad_SetSupported(bool on) { g_gamepads.supported = on; }

int32_t GamePad_Count() { return static_cast<int32_t>(g_gamepads.pads.size()); }

CGamepad* GamePad_Get(int32_t slot) {
    return slot >= 0 && slot < GamePad_Count() ? g_gamepads.pads[static_cast<size_t>(slot)].get() : nullptr;
}

int32_t GamePad_SlotOf(const CGamepad* pad) {
    for (int32_t slot = 0; slot < GamePad_Count(); ++slot)
        if (g_gamepads.pads[static_cast<size_t>(slot)].get() == pad) return slot;
    return -1;
}

void GamePad_Init() {
    // The fresh state deletes any earlier pads and sets the supported flag back to false, so a
    // back end has to report itself after this call.
    g_gamepads = GamepadState{};
    for (int32_t slot = 0; slot < kGamepadSlots; ++slot) {
        const bool controller = slot < kGamepadControllerSlots;
        g_gamepads.pads.push_back(std::make_unique<CGamepad>(controller ? kControllerButtons : kJoystickButtons,
                                                             controller ? kControllerAxes : kJoystickAxes, 0));
    }
}

void GamePad_Shutdown() { g_gamepads = GamepadState{}; }

void GamePad_PackageGone() {
    // The order matters: pads let go of the script's mappings, then the mappings are deleted, then
    // the lookups run. A lookup made earlier could find a mapping that is about to go.
    std::vector<CGamepad*> lookAgain;
    for (const std::unique_ptr<CGamepad>& pad : g_gamepads.pads) {
        if (pad->mapping != nullptr && pad->mapping->fromScript) {
            pad->mapping = nullptr;
            lookAgain.push_back(pad.get());
        }
    }
    GamepadMapping_ForgetScriptMappings();
    for (CGamepad* pad : lookAgain) pad->mapping = GamepadMapping_FindForGUID(pad->guidText.c_str());
}

void GamePad_Discover() {
    for (int32_t slot = 0; slot < GamePad_Count(); ++slot)
        if (GamePad_Get(slot)->connected) PostNotice("gamepad discovered", slot);
}

void GamePad_DisconnectAll() {
    for (int32_t slot = 0; slot < GamePad_Count(); ++slot)
        if (GamePad_Get(slot)->connected) GamePad_Get(slot)->SetConnected(false);
}

float GamePad_AxisValue(const CGamepad& pad, int32_t index) {
    if (index < 0) return 0.0f;
    // Here the flag works the other way round: 0x1003 reads button 3 as if it were an axis.
    if ((index & kGamepadAxisAsButton) != 0) {
        const int32_t button = index & ~kGamepadAxisAsButton;
        return button < pad.ButtonCount() ? pad.buttons[static_cast<size_t>(button)] : 0.0f;
    }
    const float sign = (index & kGamepadAxisInverted) != 0 ? -1.0f : 1.0f;
    const int32_t axis = index & ~kGamepadAxisInverted;
    if (axis >= pad.AxisCount()) return 0.0f;
    const float v = pad.axes[static_cast<size_t>(axis)];
    const float dz = pad.axisDeadzone;
    float value = v;
    // What lies beyond the dead zone is stretched over the full range, so movement starts from 0
    // without a jump: with 0.2, a reading of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5. A dead zone of 1
    // or more takes its own branch, as the division would be by zero or less.
    if (dz > 0.0f) {
        if (std::fabs(v) < dz)
            value = 0.0f;
        else if (dz >= 1.0f)
            value = v >= 0.0f ? 1.0f : -1.0f;
        else
            value = std::copysign((std::fabs(v) - dz) / (1.0f - dz), v);
    }
    return value * sign;
}

bool GamePad_ButtonDown(const CGamepad& pad, int32_t index) { return Held(pad, index, false); }

// True from the Update that brings the press until the next one, however often it is asked in
// between.
bool GamePad_ButtonPressed(const CGamepad& pad, int32_t index) {
    return HasButton(pad, index) && Held(pad, index, false) && !Held(pad, index, true);
}

bool GamePad_ButtonReleased(const CGamepad& pad, int32_t index) {
    return HasButton(pad, index) && !Held(pad, index, false) && Held(pad, index, true);
}

float GamePad_ButtonValue(const CGamepad& pad, int32_t index) {
    if (index < 0) return 0.0f;
    if ((index & kGamepadAxisAsButton) != 0) return HalfValue(pad, index, false);
    return index < pad.ButtonCount() ? pad.buttons[static_cast<size_t>(index)] : 0.0f;
}

int32_t GamePad_HatValue(const CGamepad& pad, int32_t index) {
    return index >= 0 && index < pad.HatCount() ? pad.hats[static_cast<size_t>(index)] : 0;
}

int32_t GamePad_MapButtonConstant(int32_t slot, int32_t value) {
    if (value < 0x8000) return value;
    static constexpr int32_t kControllerButtonsOf[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
    const int32_t n = value - 0x8001;
    // 0x8001 gives n = 0, which is button 12 in slot 0 and button 0 in slot 5. A constant outside
    // the sixteen becomes 0 in the controller slots and stays as it is in the others.
    if (slot < kGamepadControllerSlots) return n >= 0 && n < 16 ? kControllerButtonsOf[n] : 0;
    return n >= 0 && n < 16 ? n : value;
}

int32_t GamePad_MapAxisConstant(int32_t slot, int32_t value) {
    if (value < 0x8000) return value;
    // The y axes carry the inverted flag, which GamePad_AxisValue turns into a change of sign:
    // 0x8012 becomes 0x8001 in slot 0 but plain 1 in slot 5. The result must not be mapped twice,
    // because 0x8001 would be taken for a constant again.
    static constexpr int32_t kControllerAxesOf[4] = {0, kGamepadAxisInverted | 1, 2, kGamepadAxisInverted | 3};
    const int32_t n = value - 0x8011;
    if (slot < kGamepadControllerSlots) return n >= 0 && n < 4 ? kControllerAxesOf[n] : 0;
    return n >= 0 && n < 4 ? n : value;
}
