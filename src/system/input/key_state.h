#pragma once

#include <cstdint>

#include "objects/events/input_snapshot.h"

// Keyboard and mouse state. Window messages may arrive at any moment of the message pump; they
// write only the pending half. Once a frame the input update publishes it, and everything else
// (the event passes, the built-ins and variables) reads the published half, a snapshot that holds
// still for the whole frame. Pressed and released are edges that live for exactly one frame; down
// is a level. Keys are 0-255 (virtual-key codes after the key map); mouse devices 0-9, buttons 1-5.
// The mouse's messages feed device 0 and touches devices 1 to 9 (button 1 held while a finger is
// down).

// Virtual-key codes the input code and the window procedure name.
constexpr int32_t VK_BACK = 8;
constexpr int32_t VK_SHIFT = 0x10;
constexpr int32_t VK_CONTROL = 0x11;
constexpr int32_t VK_MENU = 0x12;
constexpr int32_t VK_NUMLOCK = 0x90;
constexpr int32_t VK_LSHIFT = 0xA0;
constexpr int32_t VK_RSHIFT = 0xA1;
constexpr int32_t VK_LCONTROL = 0xA2;
constexpr int32_t VK_RCONTROL = 0xA3;
constexpr int32_t VK_LMENU = 0xA4;
constexpr int32_t VK_RMENU = 0xA5;

// The pending half.
struct PendingKeyState {
    int32_t lastChar;
    int32_t lastKey;
    int32_t currentKey;
    int32_t previousKey; // the current key before the latest key-down
    uint32_t text[kKeyboardTextUnits];
    int32_t textLength;
    uint8_t keyDown[kKeyCount];
    uint8_t keyReleased[kKeyCount];
    uint8_t keyPressed[kKeyCount];
    int32_t lastButton[kMouseDevices];
    int32_t button[kMouseDevices];
    uint8_t buttonDown[kMouseButtonSlots]; // device x 5 + button - 1
    uint8_t buttonReleased[kMouseButtonSlots];
    uint8_t buttonPressed[kMouseButtonSlots];
    uint8_t wheelUp[kMouseDevices];
    uint8_t wheelDown[kMouseDevices];
    int32_t moveX[kMouseDevices]; // the last position of each device (client pixels)
    int32_t moveY[kMouseDevices];
};

// The published half stands in the input snapshot (objects/events/input_snapshot.h), where the
// event passes read it; this block keeps the pending half beside it.
struct KeyStateBlock {
    PendingKeyState pending;
};

// A pointer: the left button of device 0 on this platform (record 0). `state` is 0x80000003 while
// it is held, 0 after release.
struct PointerRecord {
    int32_t state;
    int32_t x;
    int32_t y;
    int32_t reserved;
    int32_t last; // every write sets it to 0
};

constexpr int32_t kPointerRecords = 128;
constexpr int32_t POINTER_HELD = static_cast<int32_t>(0x80000003u);

struct PointerBlock {
    PointerRecord records[kPointerRecords];
};
static_assert(sizeof(PointerBlock) == 2560, "the pointer block is 2560 bytes");

// The block as the window procedure and the input update share it.
KeyStateBlock& KeyState();
// The current pointers, written by mouse messages, and the previous copy that the main loop takes
// before each tick (`IO_CopyPointerBlock`) and the virtual keys read.
PointerBlock& CurrentPointers();
PointerBlock& PreviousPointers();
void IO_CopyPointerBlock();

// Message side, called by the window procedure (tests call them the same way). `vk` is translated
// through the key map first; a key that translates above 255 is ignored. `repeat` is the message's
// previous-state bit: the key was already down.
void IO_OnKeyDown(int32_t vk, bool repeat);
void IO_OnKeyUp(int32_t vk);
void IO_OnChar(uint32_t unit);
void IO_OnMouseDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseUp(int32_t button, int32_t x, int32_t y);
void IO_OnMouseMove(int32_t x, int32_t y);
void IO_OnWheelUp();
void IO_OnWheelDown();
// A touch on mouse device 1-9: button 1 of the device, held while the finger is down, and its
// position (other devices are ignored).
void IO_OnTouchDown(int32_t device, int32_t x, int32_t y);
void IO_OnTouchMove(int32_t device, int32_t x, int32_t y);
void IO_OnTouchUp(int32_t device, int32_t x, int32_t y);

// The window half of the frame's update: seeds the pending half once, reads the cursor and the two
// Shift keys from the window layer, publishes the pending half and clears its edges.
void IO_PollWin32();
// Clears the published edges of every key, button and wheel (the first step of every update).
void IO_ClearPublishedEdges();

// Clears.
void IO_ClearKeyboard();
void IO_Clear();
void IO_ClearKey(int32_t key);
void IO_ClearMouseDevice(int32_t device);
void IO_ClearMouseButton(int32_t button, int32_t device);
// Everything of the block and the pointers back to the start state (identity key map, seed
// pending).
void IO_ResetKeyState();

// Queries of the published half: false outside keys 0-255, buttons 1-5 and devices 0-9.
bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
bool IO_ButtonDown(int32_t button, int32_t device);
bool IO_ButtonPressed(int32_t button, int32_t device);
bool IO_ButtonReleased(int32_t button, int32_t device);
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
uint8_t IO_AnyKeyFlag(int32_t which);

// Variables.
int32_t IO_GetCurrentKey();
// 0-255 only; another value keeps the key.
void IO_SetCurrentKey(int32_t key);
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key);
int32_t IO_GetLastChar();
// Stored as a signed byte in both halves.
void IO_SetLastChar(int32_t byte);
// The published text as UTF-8, in a buffer that the next call overwrites.
const char* IO_GetKeyboardString();
// Null empties it; otherwise at most 1024 characters are kept, and typing goes on after them.
void IO_SetKeyboardString(const char* text);
int32_t IO_GetCurrentButton(int32_t device);
void IO_SetCurrentButton(int32_t button, int32_t device);
int32_t IO_GetLastButton(int32_t device);
void IO_SetLastButton(int32_t button, int32_t device);

// What the window's messages wrote since the last update, not yet published: the mouse's buttons
// held (bit b - 1 for button b) and its window position (client pixels). The debugger's picking
// reads them while the game is paused, when no update publishes anything.
uint8_t IO_PendingMouseButtons();
void IO_PendingMousePosition(int32_t* x, int32_t* y);

// A device's window position (client pixels); 0 outside devices 0-9.
int32_t IO_GetDeviceRawX(int32_t device);
int32_t IO_GetDeviceRawY(int32_t device);
// A device's position in the room, through the topmost view under it (view_conversions.h); the
// window position itself when no room exists or no view converted it; 0 outside devices 0-9.
int32_t IO_GetMouseRoomX(int32_t device);
int32_t IO_GetMouseRoomY(int32_t device);
void IO_GetMouseRoom(int32_t device, int32_t* x, int32_t* y);

// The key map: messages for `key` are reported as the mapped value.
int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t value);
void IO_ResetKeyMap();
