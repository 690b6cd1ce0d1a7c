/*
 * Turns event type and subtype numbers into readable text, and defines the one CurrentEvent
 * record. EventName chooses by type and, for keyboard, mouse and other events, puts in the text
 * that KeyName, MouseEventName, OtherEventName or AsyncEventName finds for the subtype. Fixed
 * texts are literals that stay valid, while composed ones stand in static buffers that a later
 * call overwrites, so a caller that keeps a name has to copy it. The buffers have no lock, so
 * calls from several threads would share them.
 */
#include "objects/event_context.h"

#include <cstdio>

#include "objects/object_type.h"

// Starts with the header's defaults, of which object -1 stands for no object.
EventContext CurrentEvent;

// Fixed names come first, then three ranges whose names are worked out from the code. The result
// may point into the static buffer, so two composed names cannot be held side by side.
const char* KeyName(int32_t code) {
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
    // Digits and capital letters have their ASCII value as key code, so the code itself is printed
    // as the character: 65 gives "A-key", 48 gives "0-key".
    if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90)) {
        std::snprintf(name, sizeof name, "%c-key", static_cast<char>(code));
        return name;
    }
    // Keypad digits count from 96: 96 gives "Keypad-0" and 105 gives "Keypad-9". The keypad's
    // operators have been answered in the switch.
    if (code >= 96 && code <= 105) {
        std::snprintf(name, sizeof name, "Keypad-%d", code - 96);
        return name;
    }
    // Function keys count from 112, but their names begin at 1, hence 111 is taken off: 112 gives
    // "F1", 123 gives "F12".
    if (code >= 112 && code <= 123) {
        std::snprintf(name, sizeof name, "F%d", code - 111);
        return name;
    }
    return "<unknown>";
}

// Each block of subtypes has a table of its own, read at the subtype less the block's first
// number. The gaps between the blocks (12 to 15, 20, 29, 30, 35, 44 to 49 and 59) have no name and
// reach the last return.
const char* MouseEventName(int32_t subtype) {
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
    // The bounds in these tests must match the table lengths exactly, since nothing else guards
    // the reads: twelve entries here serve 0 to 11, and a negative subtype has to fail the first
    // half.
    if (subtype >= 0 && subtype <= 11) return kButtons[subtype];
    if (subtype >= 16 && subtype <= 19) return kJoystick1[subtype - 16];
    // Subtype 24 reads entry 3, "Joystick 1 Button 4".
    if (subtype >= 21 && subtype <= 28) return kButtons1[subtype - 21];
    if (subtype >= 31 && subtype <= 34) return kJoystick2[subtype - 31];
    if (subtype >= 36 && subtype <= 43) return kButtons2[subtype - 36];
    if (subtype >= 50 && subtype <= 58) return kGlobal[subtype - 50];
    if (subtype == 60) return "Mouse Wheel Up";
    if (subtype == 61) return "Mouse Wheel Down";
    return "<unknown>";
}

// Works as MouseEventName does, with blocks for the general events, the sixteen user events and
// the eight views. Subtype 12 reads entry 2 of the user table, "User Defined 2".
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
    if (subtype >= 0 && subtype <= 9) return kFirst[subtype];
    if (subtype >= 10 && subtype <= 25) return kUser[subtype - 10];
    if (subtype == 30) return "Close Button";
    if (subtype >= 40 && subtype <= 47) return kOutside[subtype - 40];
    if (subtype >= 50 && subtype <= 57) return kBoundary[subtype - 50];
    // Stands directly behind the boundary block, which therefore has to end at 57.
    if (subtype == 58) return "Animation Update";
    return "<unknown>";
}

// Subtypes 64 and 65 have no name here and get "<unknown>", like everything outside 60 to 75.
const char* AsyncEventName(int32_t subtype) {
    switch (subtype) {
    case 60: return "Image Loaded";
    case 61: return "Sound Loaded";
    case 62: return "HTTP";
    case 63: return "Dialog";
    case 66: return "IAP";
    case 67: return "Cloud";
    case 68: return "Networking";
    case 69: return "Steam";
    case 70: return "Social";
    case 71: return "Push";
    case 72: return "Save-Load";
    case 73: return "Audio Recording";
    case 74: return "Audio Playback";
    case 75: return "System Event";
    default: return "<unknown>";
    }
}

// Literals return at once; the cases that break have written into the buffer and share the return
// at the end.
const char* EventName(int32_t type, int32_t subtype) {
    // Must be a different buffer from KeyName's: that one is the source of the "%s" in the key
    // cases, and snprintf may not read from the memory it writes. A longer text is cut at 511
    // characters.
    static char name[512];
    switch (type) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2: std::snprintf(name, sizeof name, "Alarm Event for alarm %d", subtype); break;
    case 3: std::snprintf(name, sizeof name, " Step Event%d", subtype); break;
    // The subtype is an object index here, so the object's name is shown instead of a number.
    case 4: std::snprintf(name, sizeof name, " Step Event%s", Object_GetName(subtype)); break;
    case 5: std::snprintf(name, sizeof name, "Keyboard Event for %s Key", KeyName(subtype)); break;
    case 6: std::snprintf(name, sizeof name, "Mouse Event for %s", MouseEventName(subtype)); break;
    // Type 7 holds two families, split at 60: subtype 62 gives "Async Event: HTTP", subtype 10
    // gives "Other Event: User Defined 0".
    case 7:
        if (subtype >= 60) std::snprintf(name, sizeof name, "Async Event: %s", AsyncEventName(subtype));
        else std::snprintf(name, sizeof name, "Other Event: %s", OtherEventName(subtype));
        break;
    case 8: return "Draw Event";
    case 9: std::snprintf(name, sizeof name, "Key Press Event for %s Key", KeyName(subtype)); break;
    case 10: std::snprintf(name, sizeof name, "Key Release Event for %s Key", KeyName(subtype)); break;
    case 14: return "PreCreate Event";
    // The special types -1, -2 and 100000 end here as well, since they are no case of the switch.
    default: return "<Unknown Event>";
    }
    return name;
}
