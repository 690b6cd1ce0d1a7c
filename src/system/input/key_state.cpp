/*
 * Collects input messages in a pending half and publishes them to the game once a frame. The
 * message handlers change the pending half, while the queries mostly read the published one, which
 * therefore stays steady during a frame. IO_PollWin32 carries the state across: held keys, buttons
 * and text are copied, and press and release edges are handed over once and then cleared.
 * IO_ClearPublishedEdges has to run before each poll, or old edges stay visible. A setter or clear
 * that should outlast the next poll must change both halves, since the poll overwrites the
 * published one.
 */
#include "system/input/key_state.h"

#include <cstring>

#include "foundation/text/utf8.h"
#include "platform/window/window_layer.h"
#include "rooms/room.h"
#include "system/input/input_state.h"
#include "system/window/view_conversions.h"

namespace {

// The published half lives in the input snapshot, the pending half in the subsystem's own record.
PublishedKeyState& P() { return InputSnapshot_Get().keys; }
PendingKeyState& Q() { return Input().keys.pending; }

bool ValidKey(int32_t key) { return key >= 0 && key < kKeyCount; }
bool ValidMouseDevice(int32_t device) { return device >= 0 && device < kMouseDevices; }
bool ValidButton(int32_t button) { return button >= 1 && button <= kMouseButtons; }
// Buttons count from 1 and devices from 0: button 1 of device 0 is slot 0, and button 2 of device
// 1 is slot kMouseButtons + 1. Both must be validated before the result is used as an index.
int32_t Slot(int32_t button, int32_t device) { return device * kMouseButtons + button - 1; }

// The key a message names, through the key map; -1 for one that maps outside the keys.
int32_t Translate(int32_t vk) {
    // A code outside the keys skips the map and fails the second check. That check also catches
    // map values, which IO_SetKeyMap stores without testing them.
    int32_t key = ValidKey(vk) ? P().keyMap[vk] : vk;
    return ValidKey(key) ? key : -1;
}

void SetPointerZero(int32_t state, int32_t x, int32_t y) {
    PointerRecord& record = CurrentPointers().records[0];
    record.state = state;
    record.x = x;
    record.y = y;
    record.last = 0;
}

// Clears buttons and wheel only; the device's position stays.
void ClearDeviceButtons(int32_t device) {
    PublishedKeyState& p = P();
    p.lastButton[device] = 0;
    p.button[device] = 0;
    for (int32_t b = 1; b <= kMouseButtons; ++b) {
        int32_t slot = Slot(b, device);
        p.buttonDown[slot] = p.buttonPressed[slot] = p.buttonReleased[slot] = 0;
    }
    p.wheelUp[device] = p.wheelDown[device] = 0;
}

void ClearPendingButtons(int32_t device) {
    PendingKeyState& q = Q();
    q.lastButton[device] = q.button[device] = 0;
    for (int32_t b = 1; b <= kMouseButtons; ++b) {
        int32_t slot = Slot(b, device);
        q.buttonDown[slot] = q.buttonPressed[slot] = q.buttonReleased[slot] = 0;
    }
    q.wheelUp[device] = q.wheelDown[device] = 0;
}

// A button of any device goes down or up in the pending half.
void PendingButtonDown(int32_t device, int32_t button) {
    PendingKeyState& q = Q();
    int32_t slot = Slot(button, device);
    q.lastButton[device] = q.button[device] = button;
    // Only a button that was up gets a press edge, so a second down message without an up between
    // them adds none.
    if (q.buttonDown[slot] == 0) q.buttonPressed[slot] = 1;
    q.buttonDown[slot] = 1;
}

// The press edge stays until the frame publishes it, as a key's does: a click or a tap whose
// release comes before the next frame is then both pressed and released in that frame.
void PendingButtonUp(int32_t device, int32_t button) {
    PendingKeyState& q = Q();
    int32_t slot = Slot(button, device);
    q.button[device] = 0;
    q.buttonDown[slot] = 0;
    q.buttonReleased[slot] = 1;
}

bool TouchDevice(int32_t device) { return device >= 1 && device < kMouseDevices; }

void EmptyText() {
    P().text[0] = 0;
    Q().text[0] = 0;
    Q().textLength = 0;
}

// The held state of one side's Shift key, which key-down messages do not tell apart: the window
// layer's physical state, kept only while the pending Shift is down.
void PollShift(int32_t vk) {
    PendingKeyState& q = Q();
    // `before` is what the last frame published. While Shift is held, the first poll sees now = 1
    // and before = 0 and sets the press edge; the next sees 1 and 1 and sets none. Once it is let
    // go, now = 0 against before = 1 gives the release edge.
    bool now = (WindowLayer_Get()->keyState(vk) & 0x80) != 0;
    bool before = P().keyDown[vk] != 0;
    if (now && q.keyDown[VK_SHIFT] != 0) {
        q.keyDown[vk] = 1;
        q.keyReleased[vk] = 0;
        q.keyPressed[vk] = now != before;
    } else {
        q.keyDown[vk] = 0;
        q.keyPressed[vk] = 0;
        q.keyReleased[vk] = now != before;
    }
}

} // namespace

KeyStateBlock& KeyState() { return Input().keys; }
PointerBlock& CurrentPointers() { return Input().currentPointers; }
PointerBlock& PreviousPointers() { return Input().previousPointers; }
// The block is copied and cleared as raw bytes, so PointerBlock has to stay trivially copyable.
void IO_CopyPointerBlock() { std::memcpy(&PreviousPointers(), &CurrentPointers(), sizeof(PointerBlock)); }

void IO_OnKeyDown(int32_t vk, bool repeat) {
    int32_t k = Translate(vk);
    if (k < 0) return;
    PendingKeyState& q = Q();
    q.previousKey = q.currentKey;
    q.currentKey = q.lastKey = k;
    // A press edge needs a key that was up and a message that is no repeat. A held key that
    // IO_ClearKey cleared therefore goes down again with its next repeat, but is not pressed a
    // second time.
    if (q.keyDown[k] == 0 && !repeat) q.keyPressed[k] = 1;
    q.keyDown[k] = 1;
}

void IO_OnKeyUp(int32_t vk) {
    int32_t k = Translate(vk);
    if (k < 0) return;
    PendingKeyState& q = Q();
    // Falls back to the key pressed before, if that is still held: with 37 down and then 39,
    // letting 39 go makes 37 current again. A repeat of 39 stores 39 as the previous key too, and
    // its keyDown is still set at this point; the test against `k` then gives 0 instead of the key
    // just released.
    if (k == q.currentKey) {
        bool previousHeld = ValidKey(q.previousKey) && q.keyDown[q.previousKey] != 0;
        q.currentKey = previousHeld && q.previousKey != k ? q.previousKey : 0;
    }
    // keyPressed is left set, so a tap that falls between two frames is published as pressed and
    // released together.
    q.keyDown[k] = 0;
    q.keyReleased[k] = 1;
}

// A text that is full keeps the newest units: the oldest one makes room for each new unit, so the
// text never runs past its 1024 units and always ends with what was typed last.
void IO_OnChar(uint32_t unit) {
    PendingKeyState& q = Q();
    q.lastChar = static_cast<int32_t>(unit);
    // Backspace takes one unit off and does nothing on an empty text. Other units below 32 change
    // lastChar alone.
    if (unit == static_cast<uint32_t>(VK_BACK)) {
        if (q.textLength > 0) --q.textLength;
    } else if (unit >= 32) {
        if (q.textLength >= kKeyboardTextMost) {
            std::memmove(q.text, q.text + 1, sizeof(uint32_t) * (kKeyboardTextMost - 1));
            q.textLength = kKeyboardTextMost - 1;
        }
        q.text[q.textLength++] = unit;
    }
    // With a full text the end mark lands at index kKeyboardTextMost, so the array needs one
    // element more than that.
    q.text[q.textLength] = 0;
}

void IO_OnMouseDown(int32_t button, int32_t x, int32_t y) {
    if (!ValidButton(button)) return;
    PendingButtonDown(0, button);
    // The left button also updates pointer record 0 at once, without waiting for the poll.
    if (button == 1) SetPointerZero(POINTER_HELD, x, y);
}

void IO_OnMouseUp(int32_t button, int32_t x, int32_t y) {
    if (!ValidButton(button)) return;
    PendingButtonUp(0, button);
    if (button == 1) SetPointerZero(0, x, y);
}

void IO_OnMouseMove(int32_t x, int32_t y) {
    Q().moveX[0] = x;
    Q().moveY[0] = y;
}

// A flag, not a count: several wheel steps within one frame are published as one.
void IO_OnWheelUp() { Q().wheelUp[0] = 1; }
void IO_OnWheelDown() { Q().wheelDown[0] = 1; }

// A touch is button 1 of its own device. Device 0 is refused because the mouse handlers write to
// it. The position is stored along with the press, so the same poll publishes both.
void IO_OnTouchDown(int32_t device, int32_t x, int32_t y) {
    if (!TouchDevice(device)) return;
    IO_OnTouchMove(device, x, y);
    PendingButtonDown(device, 1);
}

void IO_OnTouchMove(int32_t device, int32_t x, int32_t y) {
    if (!TouchDevice(device)) return;
    Q().moveX[device] = x;
    Q().moveY[device] = y;
}

void IO_OnTouchUp(int32_t device, int32_t x, int32_t y) {
    if (!TouchDevice(device)) return;
    IO_OnTouchMove(device, x, y);
    PendingButtonUp(device, 1);
}

// Removes last frame's edges and wheel flags but not the held state. Without it a key pressed once
// would read as pressed in every later frame.
void IO_ClearPublishedEdges() {
    PublishedKeyState& p = P();
    std::memset(p.keyPressed, 0, sizeof p.keyPressed);
    std::memset(p.keyReleased, 0, sizeof p.keyReleased);
    std::memset(p.buttonPressed, 0, sizeof p.buttonPressed);
    std::memset(p.buttonReleased, 0, sizeof p.buttonReleased);
    std::memset(p.wheelUp, 0, sizeof p.wheelUp);
    std::memset(p.wheelDown, 0, sizeof p.wheelDown);
}

void IO_PollWin32() {
    PublishedKeyState& p = P();
    PendingKeyState& q = Q();
    // Set by IO_ResetKeyState. The first poll after it starts the pending half from the published
    // one, so that the copies further down do not undo what was set there. The mouse positions are
    // not part of this and come from the move messages.
    if (p.seedPending) {
        q.lastChar = p.lastChar;
        std::memcpy(q.text, p.text, sizeof q.text);
        q.lastKey = p.lastKey;
        q.currentKey = p.currentKey;
        std::memcpy(q.keyDown, p.keyDown, sizeof q.keyDown);
        std::memcpy(q.keyReleased, p.keyReleased, sizeof q.keyReleased);
        std::memcpy(q.keyPressed, p.keyPressed, sizeof q.keyPressed);
        std::memcpy(q.lastButton, p.lastButton, sizeof q.lastButton);
        std::memcpy(q.button, p.button, sizeof q.button);
        std::memcpy(q.buttonDown, p.buttonDown, sizeof q.buttonDown);
        std::memcpy(q.buttonReleased, p.buttonReleased, sizeof q.buttonReleased);
        std::memcpy(q.buttonPressed, p.buttonPressed, sizeof q.buttonPressed);
        std::memcpy(q.wheelUp, p.wheelUp, sizeof q.wheelUp);
        std::memcpy(q.wheelDown, p.wheelDown, sizeof q.wheelDown);
        p.seedPending = false;
    }
    WindowLayer_Get()->cursorPosition(&p.cursorScreen[0], &p.cursorScreen[1]);
    PointerRecord& pointer = CurrentPointers().records[0];
    std::memcpy(p.deviceX, q.moveX, sizeof p.deviceX);
    std::memcpy(p.deviceY, q.moveY, sizeof p.deviceY);
    p.mouseX = pointer.x = q.moveX[0];
    p.mouseY = pointer.y = q.moveY[0];
    pointer.last = 0;
    // Has to run before keyDown is copied: PollShift compares with the last frame's published
    // value and puts its result in the pending half, which is published just below.
    PollShift(VK_LSHIFT);
    PollShift(VK_RSHIFT);

    p.lastChar = q.lastChar;
    std::memcpy(p.text, q.text, sizeof p.text);
    p.lastKey = q.lastKey;
    p.currentKey = q.currentKey;
    std::memcpy(p.keyDown, q.keyDown, sizeof p.keyDown);
    // Edges are added, not copied, so those already published survive a poll that brings none. The
    // wheel flags below are plain copies.
    for (int32_t k = 0; k < kKeyCount; ++k) {
        if (q.keyPressed[k] != 0) p.keyPressed[k] = 1;
        if (q.keyReleased[k] != 0) p.keyReleased[k] = 1;
    }
    std::memcpy(p.lastButton, q.lastButton, sizeof p.lastButton);
    std::memcpy(p.button, q.button, sizeof p.button);
    std::memcpy(p.buttonDown, q.buttonDown, sizeof p.buttonDown);
    std::memcpy(p.wheelUp, q.wheelUp, sizeof p.wheelUp);
    std::memcpy(p.wheelDown, q.wheelDown, sizeof p.wheelDown);
    for (int32_t slot = 0; slot < kMouseButtonSlots; ++slot) {
        if (q.buttonPressed[slot] != 0) p.buttonPressed[slot] = 1;
        if (q.buttonReleased[slot] != 0) p.buttonReleased[slot] = 1;
    }

    // Each edge is handed over once; the held state stays for the next poll. A key tapped between
    // two polls is published as up, pressed and released, and the following frame shows no edge.
    std::memset(q.keyPressed, 0, sizeof q.keyPressed);
    std::memset(q.keyReleased, 0, sizeof q.keyReleased);
    std::memset(q.buttonPressed, 0, sizeof q.buttonPressed);
    std::memset(q.buttonReleased, 0, sizeof q.buttonReleased);
    std::memset(q.wheelUp, 0, sizeof q.wheelUp);
    std::memset(q.wheelDown, 0, sizeof q.wheelDown);
}

// Both halves are cleared, as the next poll would otherwise bring the keys back from the pending
// one. The typed text stays; IO_Clear empties that as well.
void IO_ClearKeyboard() {
    PublishedKeyState& p = P();
    PendingKeyState& q = Q();
    p.lastKey = p.currentKey = p.lastChar = 0;
    q.lastKey = q.currentKey = q.lastChar = 0;
    std::memset(p.anyKeyFlags, 0, sizeof p.anyKeyFlags);
    std::memset(p.keyDown, 0, sizeof p.keyDown);
    std::memset(p.keyPressed, 0, sizeof p.keyPressed);
    std::memset(p.keyReleased, 0, sizeof p.keyReleased);
    std::memset(q.keyDown, 0, sizeof q.keyDown);
    std::memset(q.keyPressed, 0, sizeof q.keyPressed);
    std::memset(q.keyReleased, 0, sizeof q.keyReleased);
}

// Covers mouse device 0 only; the other devices are cleared through IO_ClearMouseDevice.
void IO_Clear() {
    EmptyText();
    IO_ClearKeyboard();
    ClearDeviceButtons(0);
    ClearPendingButtons(0);
}

void IO_ClearKey(int32_t key) {
    if (!ValidKey(key)) return;
    P().keyDown[key] = P().keyPressed[key] = P().keyReleased[key] = 0;
    Q().keyDown[key] = Q().keyPressed[key] = Q().keyReleased[key] = 0;
}

void IO_ClearMouseDevice(int32_t device) {
    if (!ValidMouseDevice(device)) return;
    ClearDeviceButtons(device);
    ClearPendingButtons(device);
}

void IO_ClearMouseButton(int32_t button, int32_t device) {
    if (!ValidButton(button) || !ValidMouseDevice(device)) return;
    int32_t slot = Slot(button, device);
    P().buttonDown[slot] = P().buttonPressed[slot] = P().buttonReleased[slot] = 0;
    Q().buttonDown[slot] = Q().buttonPressed[slot] = Q().buttonReleased[slot] = 0;
}

void IO_ResetKeyState() {
    InputState& input = Input();
    std::memset(&input.keys, 0, sizeof input.keys);
    InputSnapshot_Reset();
    std::memset(&input.currentPointers, 0, sizeof input.currentPointers);
    std::memset(&input.previousPointers, 0, sizeof input.previousPointers);
    input.keyboardStringUtf8[0] = '\0';
    // The map and the seed flag live in the snapshot, so both are set after its reset. The map
    // must lead each key to itself: one full of zeros would turn every key into key 0.
    IO_ResetKeyMap();
    P().seedPending = true;
}

bool IO_KeyDown(int32_t key) { return ValidKey(key) && P().keyDown[key] != 0; }
bool IO_KeyPressed(int32_t key) { return ValidKey(key) && P().keyPressed[key] != 0; }
bool IO_KeyReleased(int32_t key) { return ValidKey(key) && P().keyReleased[key] != 0; }

// The range checks come before Slot, so a bad button or device answers false and is not used as an
// index.
bool IO_ButtonDown(int32_t button, int32_t device) {
    return ValidButton(button) && ValidMouseDevice(device) && P().buttonDown[Slot(button, device)] != 0;
}
bool IO_ButtonPressed(int32_t button, int32_t device) {
    return ValidButton(button) && ValidMouseDevice(device) && P().buttonPressed[Slot(button, device)] != 0;
}
bool IO_ButtonReleased(int32_t button, int32_t device) {
    return ValidButton(button) && ValidMouseDevice(device) && P().buttonReleased[Slot(button, device)] != 0;
}
bool IO_WheelUp(int32_t device) { return ValidMouseDevice(device) && P().wheelUp[device] != 0; }
bool IO_WheelDown(int32_t device) { return ValidMouseDevice(device) && P().wheelDown[device] != 0; }
uint8_t IO_AnyKeyFlag(int32_t which) { return which >= 0 && which < 3 ? P().anyKeyFlags[which] : 0; }

int32_t IO_GetCurrentKey() { return P().currentKey; }
// Changes the published half only, so the value lasts until the next poll. IO_SetLastKey writes
// both halves and its value stays until another key goes down; it also makes the next poll publish
// current key 0.
void IO_SetCurrentKey(int32_t key) {
    if (ValidKey(key)) P().currentKey = key;
}
int32_t IO_GetLastKey() { return P().lastKey; }
void IO_SetLastKey(int32_t key) {
    P().lastKey = Q().lastKey = key;
    Q().currentKey = 0;
}
int32_t IO_GetLastChar() { return P().lastChar; }
// Keeps the low byte as a signed number: 65 stays 65, while 200 becomes -56.
void IO_SetLastChar(int32_t byte) { P().lastChar = Q().lastChar = static_cast<int8_t>(byte); }

// The result points into one shared buffer that the next call overwrites. That buffer has 4 bytes
// for each unit, the longest UTF-8 form, and one for the end.
const char* IO_GetKeyboardString() {
    char* out = Input().keyboardStringUtf8;
    char* cursor = out;
    for (int32_t i = 0; i < kKeyboardTextMost && P().text[i] != 0; ++i) Utf8_PutChar(&cursor, P().text[i]);
    *cursor = '\0';
    return out;
}

void IO_SetKeyboardString(const char* text) {
    PublishedKeyState& p = P();
    int32_t count = 0;
    if (text != nullptr) {
        const char* cursor = text;
        while (count < kKeyboardTextMost && *cursor != '\0') p.text[count++] = Utf8_GetChar(&cursor);
    }
    // Null gives an empty text and a longer one is cut at kKeyboardTextMost characters. Text and
    // length also go to the pending half, so typing goes on from here: after "abc", a typed d
    // gives "abcd".
    p.text[count] = 0;
    Q().textLength = count;
    std::memcpy(Q().text, p.text, sizeof p.text);
}

int32_t IO_GetCurrentButton(int32_t device) { return ValidMouseDevice(device) ? P().button[device] : 0; }
// As with the current key, only the published half changes and the next poll replaces it; the same
// holds for IO_SetLastButton.
void IO_SetCurrentButton(int32_t button, int32_t device) {
    if (ValidButton(button) && ValidMouseDevice(device)) P().button[device] = button;
}
int32_t IO_GetLastButton(int32_t device) { return ValidMouseDevice(device) ? P().lastButton[device] : 0; }
void IO_SetLastButton(int32_t button, int32_t device) {
    if (ValidButton(button) && ValidMouseDevice(device)) P().lastButton[device] = button;
}

// Button n is bit n - 1, so buttons 1 and 3 held give 5. Reading the pending half shows messages
// that no poll has published yet.
uint8_t IO_PendingMouseButtons() {
    uint8_t buttons = 0;
    for (int32_t button = 1; button <= 5; ++button) {
        if (Q().buttonDown[Slot(button, 0)] != 0) buttons |= static_cast<uint8_t>(1u << (button - 1));
    }
    return buttons;
}

void IO_PendingMousePosition(int32_t* x, int32_t* y) {
    *x = Q().moveX[0];
    *y = Q().moveY[0];
}

int32_t IO_GetDeviceRawX(int32_t device) { return ValidMouseDevice(device) ? P().deviceX[device] : 0; }
int32_t IO_GetDeviceRawY(int32_t device) { return ValidMouseDevice(device) ? P().deviceY[device] : 0; }
// The topmost-view search starts from the window position itself, so that a search in which no
// view converted answers that, as does a game without a room.
void IO_GetMouseRoom(int32_t device, int32_t* x, int32_t* y) {
    *x = IO_GetDeviceRawX(device);
    *y = IO_GetDeviceRawY(device);
    if (!ValidMouseDevice(device) || Room_Current() == nullptr) return;
    Window_DeviceToRoom(*x, *y, x, y);
}

// Each call runs the whole conversion; a caller that needs both coordinates gets them from one
// IO_GetMouseRoom call.
int32_t IO_GetMouseRoomX(int32_t device) {
    int32_t x = 0, y = 0;
    IO_GetMouseRoom(device, &x, &y);
    return x;
}

int32_t IO_GetMouseRoomY(int32_t device) {
    int32_t x = 0, y = 0;
    IO_GetMouseRoom(device, &x, &y);
    return y;
}

int32_t IO_GetKeyMap(int32_t key) { return ValidKey(key) ? P().keyMap[key] : key; }
// The value is stored unchecked: one outside the keys, such as -1, makes Translate drop the key's
// messages. The map is applied once, so with 65 to 66 and 66 to 67, key 65 arrives as 66.
void IO_SetKeyMap(int32_t key, int32_t value) {
    if (ValidKey(key)) P().keyMap[key] = value;
}
void IO_ResetKeyMap() {
    for (int32_t k = 0; k < kKeyCount; ++k) P().keyMap[k] = k;
}
