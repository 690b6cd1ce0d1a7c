/*
 * Holds the one record of the running event and turns event types and subtypes into text.
 * EventName chooses by type, has KeyName, MouseEventName, OtherEventName or AsyncEventName word
 * the subtype where the type needs it, and formats the whole into its own static buffer. Those
 * helpers either switch on the code or subtract the first subtype of a range and index a table. A
 * value without a name gives a fixed text instead of null, so their results can go straight into a
 * %s.
 */
#include "objects/events/event_context.h"

#include <cstddef>
#include <cstdio>

#include "objects/events/event_types.h"
#include "objects/object_type.h"

// The member defaults are constants, so the record is filled before any static constructor runs
// and may be read from one.
EventContext CurrentEvent;

namespace {

// The name at `at` in a table of consecutive subtypes; null outside it.
template <size_t N>
const char* Named(const char* const (&table)[N], int32_t at) {
    // Callers subtract a table's first subtype without checking the range, so a subtype two below
    // the first arrives here as -2 and has to answer null, as does an index of N or more.
    return at >= 0 && static_cast<size_t>(at) < N ? table[at] : nullptr;
}

} // namespace

const char* KeyName(int32_t code) {
    // Only the three computed groups at the end write this buffer; the other names are literals
    // that stay valid. A computed name lasts until the next computed one, so two of them cannot be
    // held at once without copying the first.
    static char name[64];
    switch (code) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
    }
    // In these two ranges the key code equals the ASCII code of the digit or capital letter, so it
    // can be printed as a character: 65 gives "A-key", 48 gives "0-key".
    if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90)) {
        std::snprintf(name, sizeof name, "%c-key", static_cast<char>(code));
        return name;
    }
    // Code 96 is digit 0 of the keypad and 105 is digit 9.
    if (code >= 96 && code <= 105) {
        std::snprintf(name, sizeof name, "Keypad-%d", code - 96);
        return name;
    }
    // Code 112 gives "F1" and 123 gives "F12".
    if (code >= 112 && code <= 123) {
        std::snprintf(name, sizeof name, "F%d", code - 111);
        return name;
    }
    return "<unknown>";
}

const char* MouseEventName(int32_t subtype) {
    // The position in each table is the distance from the range's first subtype, so the order of
    // the texts must follow the order of the subtypes. Distance 4 from MOUSE_LEFT_BUTTON is "Left
    // Pressed".
    static const char* const kButtons[] = {
        "Left Button",  "Right Button",  "Middle Button",  "No Button",       "Left Pressed",     "Right Pressed",
        "Middle Pressed", "Left Released", "Right Released", "Middle Released", "Mouse Enter", "Mouse Leave",
    };
    static const char* const kJoystick1[] = {"Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up",
                                              "Joystick 1 Down"};
    static const char* const kJoystick2[] = {"Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up",
                                              "Joystick 2 Down"};
    static const char* const kButtons1[] = {"Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3",
                                            "Joystick 1 Button 4", "Joystick 1 Button 5", "Joystick 1 Button 6",
                                            "Joystick 1 Button 7", "Joystick 1 Button 8"};
    static const char* const kButtons2[] = {"Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3",
                                            "Joystick 2 Button 4", "Joystick 2 Button 5", "Joystick 2 Button 6",
                                            "Joystick 2 Button 7", "Joystick 2 Button 8"};
    static const char* const kGlobal[] = {"Glob Left Button",   "Glob Right Button",   "Glob Middle Button",
                                          "Glob Left Pressed",  "Glob Right Pressed",  "Glob Middle Pressed",
                                          "Glob Left Released", "Glob Right Released", "Glob Middle Released"};
    // Each range is tried in turn. Named answers null outside its table, which lets the subtype
    // fall through to the next range and at last to "<unknown>".
    if (const char* name = Named(kButtons, subtype - MOUSE_LEFT_BUTTON)) return name;
    if (const char* name = Named(kJoystick1, subtype - MOUSE_JOYSTICK1_LEFT)) return name;
    // A joystick's buttons start JOYSTICK_BUTTONS_AFTER places past its own "Left" subtype, the
    // same distance for both sticks. A subtype between the four directions and the first button
    // matches neither table.
    if (const char* name = Named(kButtons1, subtype - MOUSE_JOYSTICK1_LEFT - JOYSTICK_BUTTONS_AFTER)) return name;
    if (const char* name = Named(kJoystick2, subtype - MOUSE_JOYSTICK2_LEFT)) return name;
    if (const char* name = Named(kButtons2, subtype - MOUSE_JOYSTICK2_LEFT - JOYSTICK_BUTTONS_AFTER)) return name;
    if (const char* name = Named(kGlobal, subtype - MOUSE_GLOBAL_LEFT_BUTTON)) return name;
    if (subtype == MOUSE_WHEEL_UP) return "Mouse Wheel Up";
    if (subtype == MOUSE_WHEEL_DOWN) return "Mouse Wheel Down";
    return "<unknown>";
}

const char* OtherEventName(int32_t subtype) {
    static const char* const kFirst[] = {"Outside Room",   "Intersect Boundary", "Game Start",    "Game End",
                                         "Room Start",     "Room End",           "No More Lives", "Animation End",
                                         "End Of Path",    "No More Health"};
    static const char* const kUser[] = {"User Defined 0",  "User Defined 1",  "User Defined 2",  "User Defined 3",
                                        "User Defined 4",  "User Defined 5",  "User Defined 6",  "User Defined 7",
                                        "User Defined 8",  "User Defined 9",  "User Defined 10", "User Defined 11",
                                        "User Defined 12", "User Defined 13", "User Defined 14", "User Defined 15"};
    static const char* const kOutside[] = {"Outside View 0", "Outside View 1", "Outside View 2", "Outside View 3",
                                           "Outside View 4", "Outside View 5", "Outside View 6", "Outside View 7"};
    static const char* const kBoundary[] = {"Boundary View 0", "Boundary View 1", "Boundary View 2",
                                            "Boundary View 3", "Boundary View 4", "Boundary View 5",
                                            "Boundary View 6", "Boundary View 7"};
    if (const char* name = Named(kFirst, subtype - OTHER_OUTSIDE_ROOM)) return name;
    // User event 3 has subtype 13; less the first user subtype, 10, that is position 3, "User
    // Defined 3".
    if (const char* name = Named(kUser, subtype - OTHER_USER_FIRST)) return name;
    if (subtype == OTHER_CLOSE_BUTTON) return "Close Button";
    if (const char* name = Named(kOutside, subtype - OTHER_OUTSIDE_VIEW_FIRST)) return name;
    if (const char* name = Named(kBoundary, subtype - OTHER_BOUNDARY_VIEW_FIRST)) return name;
    if (subtype == OTHER_ANIMATION_UPDATE) return "Animation Update";
    return "<unknown>";
}

const char* AsyncEventName(int32_t subtype) {
    switch (subtype) {
    case ASYNC_IMAGE_LOADED: return "Image Loaded";
    case ASYNC_SOUND_LOADED: return "Sound Loaded";
    case ASYNC_HTTP: return "HTTP";
    case ASYNC_DIALOG: return "Dialog";
    case ASYNC_IAP: return "IAP";
    case ASYNC_CLOUD: return "Cloud";
    case ASYNC_NETWORKING: return "Networking";
    case ASYNC_STEAM: return "Steam";
    case ASYNC_SOCIAL: return "Social";
    case ASYNC_PUSH: return "Push";
    case ASYNC_SAVE_LOAD: return "Save-Load";
    case ASYNC_AUDIO_RECORDING: return "Audio Recording";
    case ASYNC_AUDIO_PLAYBACK: return "Audio Playback";
    case ASYNC_SYSTEM_EVENT: return "System Event";
    default: return "<unknown>";
    }
}

const char* EventName(int32_t type, int32_t subtype) {
    // Separate from KeyName's buffer, which matters because a key name is read from there while
    // this one is being written. The types with a fixed text return a literal and leave the buffer
    // as it was.
    static char name[512];
    switch (type) {
    case EVENT_CREATE: return "Create Event";
    case EVENT_DESTROY: return "Destroy Event";
    case EVENT_ALARM: std::snprintf(name, sizeof name, "Alarm Event for alarm %d", subtype); break;
    case EVENT_STEP: std::snprintf(name, sizeof name, " Step Event%d", subtype); break;
    // The subtype of a collision is an object index, so its text comes from the object table.
    case EVENT_COLLISION: std::snprintf(name, sizeof name, " Step Event%s", Object_GetName(subtype)); break;
    case EVENT_KEYBOARD: std::snprintf(name, sizeof name, "Keyboard Event for %s Key", KeyName(subtype)); break;
    case EVENT_MOUSE: std::snprintf(name, sizeof name, "Mouse Event for %s", MouseEventName(subtype)); break;
    case EVENT_OTHER:
        // Asynchronous events share the type EVENT_OTHER and are told apart by subtype alone: from
        // ASYNC_FIRST up the asynchronous names apply, below it the others. A subtype in the upper
        // range without a name reads "Async Event: <unknown>".
        if (subtype >= ASYNC_FIRST) std::snprintf(name, sizeof name, "Async Event: %s", AsyncEventName(subtype));
        else std::snprintf(name, sizeof name, "Other Event: %s", OtherEventName(subtype));
        break;
    case EVENT_DRAW: return "Draw Event";
    case EVENT_KEY_PRESS: std::snprintf(name, sizeof name, "Key Press Event for %s Key", KeyName(subtype)); break;
    case EVENT_KEY_RELEASE:
        std::snprintf(name, sizeof name, "Key Release Event for %s Key", KeyName(subtype));
        break;
    case EVENT_PRE_CREATE: return "PreCreate Event";
    default: return "<Unknown Event>";
    }
    // Reached only by the formatted cases. snprintf cuts a longer text, such as one with a very
    // long object name, to 511 characters and the terminator.
    return name;
}
