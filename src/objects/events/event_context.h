#pragma once

#include <cstdint>

#include "objects/events/event_types.h"

// What the running event is, as the built-in variables event_type, event_number, event_object and
// event_action show it, and what error texts quote. Event dispatch saves, sets and restores it;
// room creation code sets the type -2, a time-line moment 100000 (the number is then the time
// step and the object the time line), shader compilation -1 with the shader's name. `depth`
// counts the dispatches in progress.

struct EventContext {
    int32_t type = 0;
    int32_t number = 0;
    int32_t object = -1;
    int32_t action = 0;
    const char* shaderName = nullptr;
    bool fragmentShader = false;
    int32_t depth = 0;
};

extern EventContext CurrentEvent;

// Saves the running event's type, number and object and puts them back when it goes, also when
// an exception leaves the code run meanwhile.
class CurrentEventScope {
public:
    CurrentEventScope(int32_t type, int32_t number, int32_t object)
        : m_type(CurrentEvent.type), m_number(CurrentEvent.number), m_object(CurrentEvent.object) {
        CurrentEvent.type = type;
        CurrentEvent.number = number;
        CurrentEvent.object = object;
    }
    ~CurrentEventScope() {
        CurrentEvent.type = m_type;
        CurrentEvent.number = m_number;
        CurrentEvent.object = m_object;
    }
    CurrentEventScope(const CurrentEventScope&) = delete;
    CurrentEventScope& operator=(const CurrentEventScope&) = delete;

private:
    int32_t m_type;
    int32_t m_number;
    int32_t m_object;
};

// "Create Event", " Step Event0", "Keyboard Event for A-key Key"... in one 512-byte buffer that
// the next call overwrites.
const char* EventName(int32_t type, int32_t subtype);
// The parts of those names: "<Enter>", "F1", "Left Pressed", "Room Start", "HTTP"...;
// "<unknown>" for a code or subtype without a name.
const char* KeyName(int32_t code);
const char* MouseEventName(int32_t subtype);
const char* OtherEventName(int32_t subtype);
const char* AsyncEventName(int32_t subtype);
