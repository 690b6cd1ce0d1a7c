#pragma once

#include <cstdint>

// Every event an object can hold is a (type, subtype) pair: the types below, and for each type
// that has named subtypes one enum of them. The event tables, the per-event object lists, the
// passes, the names in error texts and the built-ins all count on these numbers, which packages
// store; nothing else defines them.

enum EventType : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,     // subtype: the alarm's index
    EVENT_STEP = 3,      // StepEventSubtype
    EVENT_COLLISION = 4, // subtype: the other object's index
    EVENT_KEYBOARD = 5,  // subtype: the key code
    EVENT_MOUSE = 6,     // MouseEventSubtype
    EVENT_OTHER = 7,     // OtherEventSubtype, and AsyncEventSubtype from 60 on
    EVENT_DRAW = 8,      // DrawEventSubtype
    EVENT_KEY_PRESS = 9, // subtype: the key code
    EVENT_KEY_RELEASE = 10,
    EVENT_CLEAN_UP = 12,
    EVENT_GESTURE = 13, // GestureEventKind, and GESTURE_GLOBAL plus the kind
    EVENT_PRE_CREATE = 14,
    EVENT_TYPE_COUNT = 15,
};

// What the running event's type shows while code runs that is no object's event: a shader's
// compilation, a room's creation code, a time-line moment (whose number is then the moment's step).
inline constexpr int32_t EVENT_TYPE_SHADER = -1;
inline constexpr int32_t EVENT_TYPE_ROOM_CREATION = -2;
inline constexpr int32_t EVENT_TYPE_TIMELINE = 100000;

enum StepEventSubtype : int32_t {
    STEP_NORMAL = 0,
    STEP_BEGIN = 1,
    STEP_END = 2,
};

// Button subtypes go left, right, middle: the first plus the button number less one.
enum MouseEventSubtype : int32_t {
    MOUSE_LEFT_BUTTON = 0,
    MOUSE_NO_BUTTON = 3,
    MOUSE_LEFT_PRESSED = 4,
    MOUSE_LEFT_RELEASED = 7,
    MOUSE_ENTER = 10,
    MOUSE_LEAVE = 11,
    MOUSE_ANY_PRESSED = 12,
    MOUSE_ANY_RELEASED = 13,
    // Each legacy joystick: left, right, up and down from its first subtype, buttons 1-8 from
    // JOYSTICK_BUTTONS_AFTER past it.
    MOUSE_JOYSTICK1_LEFT = 16,
    MOUSE_JOYSTICK2_LEFT = 31,
    MOUSE_GLOBAL_LEFT_BUTTON = 50,
    MOUSE_GLOBAL_LEFT_PRESSED = 53,
    MOUSE_GLOBAL_LEFT_RELEASED = 56,
    MOUSE_WHEEL_UP = 60,
    MOUSE_WHEEL_DOWN = 61,
};
inline constexpr int32_t JOYSTICK_BUTTONS_AFTER = 5;
inline constexpr int32_t JOYSTICK_BUTTON_COUNT = 8;

enum OtherEventSubtype : int32_t {
    OTHER_OUTSIDE_ROOM = 0,
    OTHER_INTERSECT_BOUNDARY = 1,
    OTHER_GAME_START = 2,
    OTHER_GAME_END = 3,
    OTHER_ROOM_START = 4,
    OTHER_ROOM_END = 5,
    OTHER_NO_MORE_LIVES = 6,
    OTHER_ANIMATION_END = 7,
    OTHER_END_OF_PATH = 8,
    OTHER_NO_MORE_HEALTH = 9,
    OTHER_USER_FIRST = 10, // user events 0-15
    OTHER_USER_LAST = 25,
    OTHER_CLOSE_BUTTON = 30,
    OTHER_OUTSIDE_VIEW_FIRST = 40, // views 0-7
    OTHER_BOUNDARY_VIEW_FIRST = 50,
    OTHER_ANIMATION_UPDATE = 58,
    OTHER_ANIMATION_EVENT = 59,
    OTHER_ROLLBACK_START = 77, // a rollback game starts running (also in each room it changes to)
    OTHER_ROLLBACK_EVENT = 78, // every other session event
};
inline constexpr int32_t OTHER_VIEW_COUNT = 8;

// The asynchronous events: subtypes of EVENT_OTHER from ASYNC_FIRST on.
enum AsyncEventSubtype : int32_t {
    ASYNC_FIRST = 60,
    ASYNC_IMAGE_LOADED = 60,
    ASYNC_SOUND_LOADED = 61,
    ASYNC_HTTP = 62,
    ASYNC_DIALOG = 63,
    ASYNC_RESERVED = 65, // never delivered
    ASYNC_IAP = 66,
    ASYNC_CLOUD = 67,
    ASYNC_NETWORKING = 68,
    ASYNC_STEAM = 69,
    ASYNC_SOCIAL = 70,
    ASYNC_PUSH = 71,
    ASYNC_SAVE_LOAD = 72,
    ASYNC_AUDIO_RECORDING = 73,
    ASYNC_AUDIO_PLAYBACK = 74,
    ASYNC_SYSTEM_EVENT = 75,
    ASYNC_LAST = 75,
};

enum DrawEventSubtype : int32_t {
    DRAW_NORMAL = 0,
    DRAW_GUI = 64,
    DRAW_BEGIN = 72,
    DRAW_END = 73,
    DRAW_GUI_BEGIN = 74,
    DRAW_GUI_END = 75,
    DRAW_PRE = 76,
    DRAW_POST = 77,
};

// The local event's subtype is the kind; the global one's GESTURE_GLOBAL plus the kind.
enum GestureEventKind : int32_t {
    GESTURE_TAP = 0,
    GESTURE_DOUBLE_TAP = 1,
    GESTURE_DRAG_START = 2,
    GESTURE_DRAGGING = 3,
    GESTURE_DRAG_END = 4,
    GESTURE_FLICK = 5,
    GESTURE_PINCH_START = 6,
    GESTURE_PINCH_IN = 7,
    GESTURE_PINCH_OUT = 8,
    GESTURE_PINCH_END = 9,
    GESTURE_ROTATE_START = 10,
    GESTURE_ROTATING = 11,
    GESTURE_ROTATE_END = 12,
    GESTURE_KIND_COUNT = 13,
};
inline constexpr int32_t GESTURE_GLOBAL = 64;
