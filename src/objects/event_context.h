#pragma once

#include <cstdint>

// What the running event is, as the built-in variables event_type, event_number, event_object and
// event_action show it, and what error texts quote. Event dispatch saves, sets and restores it;
// room creation code sets the type -2, a time-line moment 100000 (the number is then the time
// step and the object the time line), shader compilation -1 with the shader's name.
inline constexpr int32_t EVENT_TYPE_SHADER = -1;
inline constexpr int32_t EVENT_TYPE_ROOM_CREATION = -2;
inline constexpr int32_t EVENT_TYPE_TIMELINE = 100000;

struct EventContext {
    int32_t type = 0;
    int32_t number = 0;
    int32_t object = -1;
    int32_t action = 0;
    const char* shaderName = nullptr;
    bool fragmentShader = false;
};

extern EventContext CurrentEvent;

// "Create Event", " Step Event0", "Alarm Event for alarm 3"... in a buffer that the next call
// overwrites.
const char* Event_GetDisplayName(int32_t type, int32_t number);

// The time line's name, or "<undefined>" (no time line exists until their table is loaded).
const char* TimeLine_GetName(int32_t index);
