/*
 * Turns the published key and mouse state and the legacy joysticks' readings into events, sent
 * through an installed delivery table; while none is installed, nothing is delivered. HandleMouse
 * stores the mouse position in `g_passes` before it runs its blocks, and the point and enter/leave
 * deliveries read it from there. The joystick pass also keeps there whether any object has a
 * joystick event and which sticks are present, so that neither is asked again each step.
 * InputPasses_Reset drops these answers but keeps the delivery table.
 */
#include "objects/events/input_event_passes.h"

#include <initializer_list>

#include "foundation/profiler.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/run_settings.h"
#include "foundation/run/timing.h"
#include "objects/events/input_snapshot.h"
#include "objects/objects_hooks.h"
#include "platform/window/legacy_joystick.h"

namespace {

constexpr uint32_t kJoystickOne = 0x1;
constexpr uint32_t kJoystickTwo = 0x2;
// Set from the start and after a reset: the presence of the sticks is still to be asked, which
// HandleJoystick does once it knows that some object wants their events.
constexpr uint32_t kCheckPresence = 0x10000;

constexpr int32_t kJoystickLow = 20000;
constexpr int32_t kJoystickHigh = 44000;

// The mouse position of the last mouse pass, the legacy joysticks' presence bits and whether any
// object has a joystick event (asked once).
struct InputPassState {
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    uint32_t joystickFlags = kCheckPresence;
    int8_t joystickEvents = -1; // -1 not asked yet
};

constinit InputPassState g_passes{};
constinit const InputEventDelivery* g_delivery = nullptr;

const PublishedKeyState& Keys() { return InputSnapshot_Get().keys; }

void PerformAll(int32_t type, int32_t subtype) {
    if (g_delivery != nullptr) g_delivery->performAll(type, subtype);
}

bool AnyJoystickEvents() {
    if (g_delivery == nullptr) return false;
    for (int32_t base : {MOUSE_JOYSTICK1_LEFT, MOUSE_JOYSTICK2_LEFT}) {
        for (int32_t subtype = base; subtype < base + 4; ++subtype)
            if (g_delivery->hasObjects(EVENT_MOUSE, subtype)) return true;
        // The subtype between the directions and the buttons is not asked for: from base 16 the
        // directions are 16 to 19 and the buttons 21 to 28.
        const int32_t buttons = base + JOYSTICK_BUTTONS_AFTER;
        for (int32_t subtype = buttons; subtype < buttons + JOYSTICK_BUTTON_COUNT; ++subtype)
            if (g_delivery->hasObjects(EVENT_MOUSE, subtype)) return true;
    }
    return false;
}

void CheckJoystickPresence() {
    // Clears the two sticks' bits alone, so that one since removed stops counting; kCheckPresence
    // is left as it was.
    g_passes.joystickFlags &= ~(kJoystickOne | kJoystickTwo);
    if (LegacyJoystick_CheckPresent(0)) g_passes.joystickFlags |= kJoystickOne;
    if (LegacyJoystick_CheckPresent(1)) g_passes.joystickFlags |= kJoystickTwo;
}

// Directions at `base` (left, right, up, down), then the buttons.
void JoystickEvents(int32_t index, int32_t base) {
    LegacyJoystickPosition position{};
    if (!LegacyJoystick_Read(index, &position)) return;
    auto x = static_cast<int32_t>(position.x);
    auto y = static_cast<int32_t>(position.y);
    // The axes are tested apart, so a diagonal runs two events. Values from 20000 to 44000, both
    // included, run none.
    if (x < kJoystickLow) PerformMouseEventAll(base);
    if (x > kJoystickHigh) PerformMouseEventAll(base + 1);
    if (y < kJoystickLow) PerformMouseEventAll(base + 2);
    if (y > kJoystickHigh) PerformMouseEventAll(base + 3);
    for (int32_t n = 0; n < JOYSTICK_BUTTON_COUNT; ++n)
        if ((position.buttons >> n & 1u) != 0) PerformMouseEventAll(base + JOYSTICK_BUTTONS_AFTER + n);
}

// The passes read the mouse's buttons 1 to 3 of device 0, whose slots are 0 to 2.
bool Held(const PublishedKeyState& keys, int32_t button) {
    // A press counts as held even when the button is no longer down, so a click shorter than a
    // step still gets its held events once.
    return keys.buttonDown[button - 1] != 0 || keys.buttonPressed[button - 1] != 0;
}

void HeldBlock(const PublishedKeyState& keys) {
    bool any = false;
    for (int32_t b = 1; b <= 3; ++b) {
        if (!Held(keys, b)) continue;
        any = true;
        // Button 2, for example, runs subtype 1 at the mouse point and then 51 for all instances.
        PerformMouseOverEvent(MOUSE_LEFT_BUTTON + b - 1);
        PerformMouseEventAll(MOUSE_GLOBAL_LEFT_BUTTON + b - 1);
    }
    if (!any) PerformMouseOverEvent(MOUSE_NO_BUTTON);
}

void PressedBlock(const PublishedKeyState& keys) {
    for (int32_t b = 1; b <= 3; ++b) {
        if (keys.buttonPressed[b - 1] == 0) continue;
        PerformMouseOverEvent(MOUSE_LEFT_PRESSED + b - 1);
        // Runs once per pressed button, so two buttons pressed in one step run it twice.
        PerformMouseEventAll(MOUSE_ANY_PRESSED);
        PerformMouseEventAll(MOUSE_GLOBAL_LEFT_PRESSED + b - 1);
    }
}

void ReleasedBlock(const PublishedKeyState& keys) {
    for (int32_t b = 1; b <= 3; ++b) {
        if (keys.buttonReleased[b - 1] == 0) continue;
        PerformMouseOverEvent(MOUSE_LEFT_RELEASED + b - 1);
        PerformMouseEventAll(MOUSE_ANY_RELEASED);
        PerformMouseEventAll(MOUSE_GLOBAL_LEFT_RELEASED + b - 1);
    }
}

} // namespace

// Keeps the pointer, not a copy: the table must outlive its use here. Null stops all delivery.
void InputEventDelivery_Install(const InputEventDelivery* delivery) { g_delivery = delivery; }
const InputEventDelivery* InputEventDelivery_Get() { return g_delivery; }

// The low two bits hold the present state (1 over, 2 not over), the next two which of those bits
// changed. From 2 with the mouse now over, 2 ^ 1 = 3 is shifted to 12 and joined with 1: 13, which
// reads as entered. A second update still over gives 1, so entering is reported for one update
// only.
uint16_t MouseOver_Next(uint16_t state, bool over) {
    uint16_t now = over ? 1 : 2;
    return static_cast<uint16_t>((((state & 3u) ^ now) << 2) | now);
}
bool MouseOver_Entered(uint16_t state) { return (state & 0x4) != 0 && (state & 0x1) != 0; }
bool MouseOver_Left(uint16_t state) { return (state & 0x8) != 0 && (state & 0x2) != 0; }

void PerformKeyboardEventAll(int32_t key) { PerformAll(EVENT_KEYBOARD, key); }
void PerformKeyPressEventAll(int32_t key) { PerformAll(EVENT_KEY_PRESS, key); }
void PerformKeyReleaseEventAll(int32_t key) { PerformAll(EVENT_KEY_RELEASE, key); }
void PerformMouseEventAll(int32_t subtype) { PerformAll(EVENT_MOUSE, subtype); }

void PerformMouseOverEvent(int32_t subtype) {
    if (g_delivery != nullptr)
        g_delivery->performAtPoint(subtype, static_cast<float>(g_passes.mouseX), static_cast<float>(g_passes.mouseY));
}

void HandleMouseEnterLeave() {
    if (g_delivery != nullptr) g_delivery->enterLeave(g_passes.mouseX, g_passes.mouseY);
}

// Keys 0-7 (no key, any key and the mouse buttons) never make events of their own; subtypes 0 and
// 1 are the no-key and any-key events, exactly one of which runs for each type every step.
void HandleKeyboard() {
    // An event's code may clear or simulate keys still to come: each key is read as it is reached.
    const PublishedKeyState& keys = Keys();
    // These three serve as subtypes at the end: 0 runs the no-key event, 1 the any-key event. The
    // loop only raises them, so a key that an event's code simulates further on counts too.
    int32_t anyDown = (keys.anyKeyFlags[ANY_KEY_DOWN] != 0 || keys.anyKeyFlags[ANY_KEY_PRESSED] != 0) ? 1 : 0;
    int32_t anyPress = keys.anyKeyFlags[ANY_KEY_PRESSED] != 0 ? 1 : 0;
    int32_t anyRelease = keys.anyKeyFlags[ANY_KEY_RELEASED] != 0 ? 1 : 0;
    for (int32_t k = 8; k < kKeyCount; ++k) {
        bool pressed = keys.keyPressed[k] != 0;
        if (keys.keyDown[k] != 0 || pressed) {
            PerformKeyboardEventAll(k);
            anyDown = 1;
            if (pressed) {
                PerformKeyPressEventAll(k);
                anyPress = 1;
            }
        }
        if (keys.keyReleased[k] != 0) {
            PerformKeyReleaseEventAll(k);
            anyRelease = 1;
        }
    }
    PerformKeyboardEventAll(anyDown);
    PerformKeyPressEventAll(anyPress);
    PerformKeyReleaseEventAll(anyRelease);
}

void HandleJoystick() {
    if (g_CommandLine.noDirectInput) return;
    // A "no" is remembered as well, and without a delivery the answer is no, so the table must be
    // installed before the first call.
    if (g_passes.joystickEvents < 0) g_passes.joystickEvents = AnyJoystickEvents() ? 1 : 0;
    if (g_passes.joystickEvents == 0) return;
    if ((g_passes.joystickFlags & kCheckPresence) != 0) {
        g_passes.joystickFlags &= ~kCheckPresence;
        CheckJoystickPresence();
    }
    if ((g_passes.joystickFlags & kJoystickOne) != 0) JoystickEvents(0, MOUSE_JOYSTICK1_LEFT);
    if ((g_passes.joystickFlags & kJoystickTwo) != 0) JoystickEvents(1, MOUSE_JOYSTICK2_LEFT);
}

void Joystick_UpdatePresence() {
    // Does nothing until HandleJoystick has found a joystick event; its own first check covers the
    // time before.
    if (g_passes.joystickEvents == 1) CheckJoystickPresence();
}

// In the older package format the held block runs before the pressed block, in the newer after.
void HandleMouse() {
    KESTLE_PROFILE_SCOPE(PROFILE_HANDLE_MOUSE);
    const InputOperations* in = ObjectsHooks_Get().input;
    if (in == nullptr || !InputSnapshot_Get().windowVisible) return;
    if (in->processGestures != nullptr) in->processGestures(Timing_Time());
    // Must come before the blocks below, which test instances against this position.
    in->mouseRoom(0, &g_passes.mouseX, &g_passes.mouseY);
    const PublishedKeyState& keys = Keys();
    bool newer = RunSettings_NewPackageFormat();
    if (!newer) HeldBlock(keys);
    PressedBlock(keys);
    if (newer) HeldBlock(keys);
    ReleasedBlock(keys);
    HandleMouseEnterLeave();
    // Read only now, through the reference, so a change that the events above make to the
    // snapshot's wheel state counts.
    if (keys.wheelUp[0] != 0) PerformMouseEventAll(MOUSE_WHEEL_UP);
    if (keys.wheelDown[0] != 0) PerformMouseEventAll(MOUSE_WHEEL_DOWN);
}

void InputPasses_Reset() {
    g_passes = InputPassState{};
    LegacyJoystick_Close();
}
