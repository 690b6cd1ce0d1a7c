#pragma once

#include <cstdint>

#include "objects/events/event_types.h"

// The step's three input phases turn the frame's published input (the input snapshot,
// input_snapshot.h; the mouse's room position and the gestures through `InputOperations`,
// objects_hooks.h) into keyboard, key-press, key-release and mouse events. Events reach instances
// through the delivery below: the walk over the per-event object lists, which skips instances
// destroyed, deactivated or made during the pass, and the running of each event with self = other
// = the instance. Until the game loop installs its delivery, no instance receives input events.

struct InputEventDelivery {
    // Runs event (type, subtype) for every instance that the walk of its object list admits.
    void (*performAll)(int32_t type, int32_t subtype);
    // The same for a mouse event, only for the instances whose precise shape holds the room point.
    void (*performAtPoint)(int32_t subtype, float x, float y);
    // The enter and leave pass at the room point: one walk over the instances listed for enter or
    // leave updates each one's mouse-over state once (`MouseOver_Next`); then enter events run for
    // those `MouseOver_Entered` names, then leave events for those `MouseOver_Left` names.
    void (*enterLeave)(int32_t x, int32_t y);
    // Whether any object has event (type, subtype).
    bool (*hasObjects)(int32_t type, int32_t subtype);
};

// Null takes the delivery out.
void InputEventDelivery_Install(const InputEventDelivery* delivery);
const InputEventDelivery* InputEventDelivery_Get();

// An instance's mouse-over state: bits 0-1 the state found at the last update (1 over, 2 not over;
// 2 for a new instance), bits 2-3 the old state XOR the new one.
constexpr uint16_t MOUSE_OVER_INITIAL = 2;
uint16_t MouseOver_Next(uint16_t state, bool over);
bool MouseOver_Entered(uint16_t state);
bool MouseOver_Left(uint16_t state);

// The phases.
void HandleKeyboard();
void HandleJoystick();
void HandleMouse();
// A device change: checks again which legacy joysticks answer, when any object has their events.
void Joystick_UpdatePresence();

// The walkers.
void PerformKeyboardEventAll(int32_t key);
void PerformKeyPressEventAll(int32_t key);
void PerformKeyReleaseEventAll(int32_t key);
void PerformMouseEventAll(int32_t subtype);
// The mouse event for the instances under the mouse position of this pass.
void PerformMouseOverEvent(int32_t subtype);
void HandleMouseEnterLeave();

// The passes' own state back to the start of a run: no mouse position, joystick presence to be
// checked, the joystick answer not yet known.
void InputPasses_Reset();
