#include "objects/event_context.h"

#include <cstdio>

EventContext CurrentEvent;

const char* Event_GetDisplayName(int32_t type, int32_t number) {
    static char name[128];
    switch (type) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2: std::snprintf(name, sizeof name, "Alarm Event for alarm %d", number); return name;
    case 3: std::snprintf(name, sizeof name, " Step Event%d", number); return name;
    case 4: return "Collision Event";
    case 5: return "Keyboard Event for ";
    case 6: return "Mouse Event";
    case 7:
        if (number > 59) std::snprintf(name, sizeof name, "Async Event: %d", number);
        else std::snprintf(name, sizeof name, "Other Event: %d", number);
        return name;
    case 8: return "Draw Event";
    case 9: return "Key Press Event for ";
    case 10: return "Key Release Event for ";
    case 12: return "CleanUp Event";
    case 14: return "PreCreate Event";
    default: std::snprintf(name, sizeof name, "Event %d %d", type, number); return name;
    }
}

const char* TimeLine_GetName(int32_t) { return "<undefined>"; }
