// The global variables of the running script's arguments, the constants, the room values and the
// game state, and the engine values registered among the instance variables.
#include "game/registrars/global_variables.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "data/ds/ds_state.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "foundation/text/console.h"
#include "game/engine_state.h"
#include "game/frame/frame_tick.h"
#include "graphics/device/graphics_device.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_types.h"
#include "objects/instances/instance.h"
#include "objects/instances/room_commands.h"
#include "rooms/room.h"
#include "rooms/room_names.h"
#include "rooms/room_table.h"
#include "script/builtins/builtin_variable_rules.h"
#include "script/builtins/builtin_variables.h"
#include "script/errors/runtime_error.h"
#include "script/package/game_header.h"
#include "script/values/conversions.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/vm/calls/vm_frame.h"
#include "system/window/room_draw_values.h"

namespace {

// The number of argumentN names, argument0 to argument15. A script's actual argument count is
// separate and is checked at every access.
constexpr int32_t ARGUMENT_SLOTS = 16;

// A caption: the shared record, or the empty string while there is none.
bool ReadCaption(const RefString* caption, RValue* out) {
    // Covers both a caption that was never set and a record without text.
    if (caption == nullptr || caption->text == nullptr) {
        RValue_SetString(out, "");
        return true;
    }
    // A temporary that borrows the record: no reference is added for it here and none is released.
    RValue shared;
    shared.str = const_cast<RefString*>(caption);
    shared.flags = 0;
    shared.kind = KIND_STRING;
    RValue_Assign(out, &shared);
    return true;
}

// Keeps a reference to an assigned string; another kind is kept as its text.
void KeepCaption(RefString** caption, RValue* value) {
    RefString* kept = nullptr;
    // A string value without a record falls through to the conversion below.
    if (RValue_Kind(value) == KIND_STRING && value->str != nullptr) {
        kept = value->str;
        // Assigning the caption its own string depends on this coming first: a count of 1 goes to
        // 2 here and back to 1 at the release, where the reverse order would reach 0 and free the
        // string.
        RefString_AddRef(kept);
    } else {
        RValue text;
        RValue_InitUndefined(&text);
        // The swap moves the converted string's reference into kept and leaves null in text, so
        // clearing text below does not release it. If the conversion fails, kept stays null and
        // the caption reads as the empty string.
        if (JS_ToString(&text, value) == 0 && RValue_Kind(&text) == KIND_STRING) std::swap(kept, text.str);
        RValue_SetUndefined(&text);
    }
    if (*caption != nullptr) RefString_Release(*caption);
    *caption = kept;
}

// Engine values among the instance variables -----------------------------------------------------

} // namespace

// The accessors share one signature so that they fit the table's rows; those for plain values
// ignore the instance and the index.
bool GV_AsyncLoad(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, g_DsState.asyncLoadMap);
}
// The map of the broadcast message or gesture event being delivered; -1 outside one.
bool GV_EventData(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, static_cast<double>(g_DsState.eventDataMap));
}
// No purchase map is kept here, so the value is the constant -1.
bool GV_IapData(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, -1.0);
}
// The multisample counts the device offers (2, 4, 8, 16, each its own bit).
bool GV_DisplayAA(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, static_cast<double>(GR_D3D_GetMultisampleSupport()));
}
bool GV_DeltaTime(CVObjectBase*, int32_t, RValue* out) {
    // The frame's length in microseconds: at 60 frames a second it is about 16667.
    return BuiltinVariable_SetReal(out, static_cast<double>(Pacing.FrameDelta));
}
// A constant that does not depend on the graphics device.
bool GV_WebGLEnabled(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, 1.0);
}

// Arguments ---------------------------------------------------------------------------------------

// Nothing sets the relative flag while events run.
bool GV_ArgumentRelative(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, 0.0);
}

// Reading argument[i] beyond what the caller passed is a script error, and false reports the
// failure. The argumentN names are milder and give undefined.
bool GV_Argument(CVObjectBase*, int32_t arrayIndex, RValue* out) {
    if (arrayIndex < 0 || arrayIndex >= VM_CurrentArgumentCount()) {
        ReportRuntimeError("illegal access of argument, argument is not provided to script");
        return false;
    }
    RValue_Assign(out, &VM_CurrentArguments()[arrayIndex]);
    return true;
}

// The argument area holds exactly the argument count: an argument past it is not written.
bool SV_Argument(CVObjectBase*, int32_t arrayIndex, RValue* value) {
    // The index is limited to the 16 slots and then compared with the real count. With 3
    // arguments, argument[2] is written and argument[3] is dropped, yet the assignment still
    // counts as handled.
    const int32_t number = BuiltinVariable_ClampIndex(arrayIndex, ARGUMENT_SLOTS);
    if (number < VM_CurrentArgumentCount()) RValue_Assign(&VM_CurrentArguments()[number], value);
    return true;
}

bool GV_ArgumentCount(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, VM_CurrentArgumentCount());
}

namespace {

// argumentN, or its element when an index follows the name; undefined past the argument count.
template <int N>
bool GetArgumentN(CVObjectBase* self, int32_t arrayIndex, RValue* out) {
    // N is fixed at compile time but the count belongs to the running script: with 2 arguments,
    // argument1 is read and argument2 is undefined.
    if (N >= VM_CurrentArgumentCount()) {
        RValue_SetUndefined(out);
        return true;
    }
    // Without an index the whole argument is wanted, even when it is an array.
    if (arrayIndex == ARRAY_INDEX_NONE) {
        RValue_Assign(out, &VM_CurrentArguments()[N]);
        return true;
    }
    return RValue_GetElement(out, &VM_CurrentArguments()[N], self, arrayIndex, false, false);
}

// Writes past the argument count are ignored. Unlike the getter, this passes every index on,
// ARRAY_INDEX_NONE included, and leaves the plain assignment to RValue_SetElement.
template <int N>
bool SetArgumentN(CVObjectBase* self, int32_t arrayIndex, RValue* value) {
    if (N < VM_CurrentArgumentCount()) RValue_SetElement(&VM_CurrentArguments()[N], value, self, arrayIndex);
    return true;
}

// An accessor is not told which variable it serves, so each number needs its own template
// instance. The order fixes the ids: argumentN is the third row plus N, which makes argument0 id
// 92 and argument15 id 107.
constexpr BuiltinVariableRow kArgumentRows[] = {
    {"argument_relative", GV_ArgumentRelative},
    {"argument", GV_Argument, SV_Argument},
    {"argument0", GetArgumentN<0>, SetArgumentN<0>},
    {"argument1", GetArgumentN<1>, SetArgumentN<1>},
    {"argument2", GetArgumentN<2>, SetArgumentN<2>},
    {"argument3", GetArgumentN<3>, SetArgumentN<3>},
    {"argument4", GetArgumentN<4>, SetArgumentN<4>},
    {"argument5", GetArgumentN<5>, SetArgumentN<5>},
    {"argument6", GetArgumentN<6>, SetArgumentN<6>},
    {"argument7", GetArgumentN<7>, SetArgumentN<7>},
    {"argument8", GetArgumentN<8>, SetArgumentN<8>},
    {"argument9", GetArgumentN<9>, SetArgumentN<9>},
    {"argument10", GetArgumentN<10>, SetArgumentN<10>},
    {"argument11", GetArgumentN<11>, SetArgumentN<11>},
    {"argument12", GetArgumentN<12>, SetArgumentN<12>},
    {"argument13", GetArgumentN<13>, SetArgumentN<13>},
    {"argument14", GetArgumentN<14>, SetArgumentN<14>},
    {"argument15", GetArgumentN<15>, SetArgumentN<15>},
    {"argument_count", GV_ArgumentCount},
};
// The three extra rows are argument_relative, argument and argument_count, 19 in all; the globals
// registered next count on that number.
static_assert(std::size(kArgumentRows) == ARGUMENT_SLOTS + 3);

} // namespace

// The rows are local to this file, so this call is how they reach the table. It must be the first
// registration after the first global id is recorded.
void RegisterArgumentVariables() {
    BuiltinVariable_AddTable(kArgumentRows);
}

// Constants -------------------------------------------------------------------------------------

bool GV_DebugMode(CVObjectBase*, int32_t, RValue* out) {
    // Only the lowest bit counts, and it is inverted: a flag of 0 or 2 gives 1, a flag of 1 gives
    // 0.
    return BuiltinVariable_SetReal(out, (g_GameHeader.noDebugFlag & 1) == 0 ? 1.0 : 0.0);
}
bool GV_PointerInvalid(CVObjectBase*, int32_t, RValue* out) {
    // All bits set, the highest address, which keeps it distinct from pointer_null.
    RValue_SetPtr(out, reinterpret_cast<void*>(~static_cast<uintptr_t>(0)));
    return true;
}
bool GV_PointerNull(CVObjectBase*, int32_t, RValue* out) {
    // A pointer value that holds null, which is not the same as undefined.
    RValue_SetPtr(out, nullptr);
    return true;
}
bool GV_Undefined(CVObjectBase*, int32_t, RValue* out) {
    RValue_SetUndefined(out);
    return true;
}
bool GV_NaN(CVObjectBase*, int32_t, RValue* out) {
    // NaN compares unequal to everything, itself included, so a script cannot find it with an
    // equality test.
    return BuiltinVariable_SetReal(out, std::numeric_limits<double>::quiet_NaN());
}
bool GV_Infinity(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, std::numeric_limits<double>::infinity());
}

// Room values -----------------------------------------------------------------------------------

bool GV_Room(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, Room_CurrentIndex());
}
bool SV_Room(CVObjectBase*, int32_t, RValue* value) {
    // Assigning room issues a room change command and does not store an index. The number is
    // passed on without a check that such a room exists.
    Command_RoomGoto(BuiltinVariable_Round(BuiltinVariable_Number(value)));
    return true;
}
bool GV_RoomFirst(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, Room_First());
}
bool GV_RoomLast(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, Room_Last());
}

bool GV_TransitionKind(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, g_EngineState.transitionKind);
}
// Room transitions are not drawn: every assignment says so and leaves the kind 0.
bool SV_TransitionKind(CVObjectBase*, int32_t, RValue* value) {
    // The value is still converted, but the kind kept at the end is 0 whatever was assigned.
    g_EngineState.transitionKind = BuiltinVariable_Round(BuiltinVariable_Number(value));
    OutputConsole->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    g_EngineState.transitionKind = 0;
    return true;
}
bool GV_TransitionSteps(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, 0.0);
}
// Accepts and drops the value; returning true keeps old scripts that assign it running.
bool SV_TransitionSteps(CVObjectBase*, int32_t, RValue*) { return true; }

bool GV_RoomWidth(CVObjectBase*, int32_t, RValue* out) {
    // With no current room the size reads as -1, and an assignment below is dropped without an
    // error.
    return BuiltinVariable_SetReal(out, Room_Current() != nullptr ? Room_Current()->m_width : -1);
}
bool SV_RoomWidth(CVObjectBase*, int32_t, RValue* value) {
    // The value is converted before the room is tested, so a value that cannot be converted is
    // treated the same with or without a room.
    const int32_t width = BuiltinVariable_Round(BuiltinVariable_Number(value));
    if (Room_Current() != nullptr) Room_Current()->m_width = width;
    return true;
}
bool GV_RoomHeight(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, Room_Current() != nullptr ? Room_Current()->m_height : -1);
}
bool SV_RoomHeight(CVObjectBase*, int32_t, RValue* value) {
    const int32_t height = BuiltinVariable_Round(BuiltinVariable_Number(value));
    if (Room_Current() != nullptr) Room_Current()->m_height = height;
    return true;
}

bool GV_RoomCaption(CVObjectBase*, int32_t, RValue* out) {
    // No room and a room without a caption both read as the empty string.
    const char* caption = Room_Current() != nullptr ? Room_Current()->m_caption : nullptr;
    RValue_SetString(out, caption != nullptr ? caption : "");
    return true;
}
// A string replaces the caption with its copy; any other value leaves the room without one.
bool SV_RoomCaption(CVObjectBase*, int32_t, RValue* value) {
    if (Room_Current() == nullptr) return true;
    // The room owns its caption, so the old copy is freed before the pointer is replaced.
    MemoryManager_Free(Room_Current()->m_caption);
    const char* text = RValue_GetText(value);
    // A copy is needed because the text belongs to the assigned value, which may not live as long
    // as the room.
    Room_Current()->m_caption = text != nullptr ? String_Duplicate(text) : nullptr;
    return true;
}

// The newer package format runs at the game-speed timer's rate, the older at the room's speed.
bool GV_RoomSpeed(CVObjectBase*, int32_t, RValue* out) {
    // The getter and the setter choose by the same test, so a value is read from where it was
    // written.
    if (RunSettings_NewPackageFormat())
        return BuiltinVariable_SetReal(out, FrameTimer_GetFPS(&GameSpeedTimer));
    return BuiltinVariable_SetReal(out, Room_Current() != nullptr ? Room_Current()->m_speed : -1);
}
bool SV_RoomSpeed(CVObjectBase*, int32_t, RValue* value) {
    const double speed = BuiltinVariable_Number(value);
    // The test uses the rounded speed, so 0.4 is refused just like 0 or a negative number, and the
    // old speed stays.
    if (BuiltinVariable_Round(speed) <= 0) {
        ReportRuntimeError("Trying to set the room speed to a value <= 0.");
        return false;
    }
    if (RunSettings_NewPackageFormat()) {
        // The timer is given the speed unrounded, while the room below keeps only the whole part:
        // 59.9 is passed on as 59.9 here but stored as 59 there.
        FrameTimer_SetFPS(&GameSpeedTimer, speed);
    } else if (Room_Current() != nullptr) {
        Room_Current()->m_speed = TruncateToInt32(speed);
    }
    return true;
}

bool GV_RoomPersistent(CVObjectBase*, int32_t, RValue* out) {
    // Three results: -1 without a room, otherwise 1 or 0.
    return BuiltinVariable_SetReal(out, Room_Current() == nullptr      ? -1.0
                                        : Room_Current()->m_persistent ? 1.0
                                                                    : 0.0);
}
bool SV_RoomPersistent(CVObjectBase*, int32_t, RValue* value) {
    const bool persistent = BuiltinVariable_Positive(BuiltinVariable_Number(value));
    if (Room_Current() != nullptr) Room_Current()->m_persistent = persistent;
    return true;
}

bool GV_InstanceCount(CVObjectBase*, int32_t, RValue* out) {
    // An empty room gives 0, which differs from the -1 for no room.
    return BuiltinVariable_SetReal(out, Room_Current() != nullptr ? Room_Current()->m_active.count : -1);
}
// The i-th instance of the room's active list; noone outside it.
bool GV_InstanceId(CVObjectBase*, int32_t arrayIndex, RValue* out) {
    const CInstance* instance = nullptr;
    // Valid indexes run from 0 to the count minus 1. With 3 instances, index 3 already gives
    // noone.
    if (Room_Current() != nullptr && arrayIndex >= 0 && arrayIndex < Room_Current()->m_active.count) {
        instance = Room_Current()->m_active.first;
        // Walks the list from its head on every read, so a script loop over 1000 instances takes
        // about 500,000 steps. The null test ends the walk if the list is shorter than its count.
        for (int32_t i = 0; i < arrayIndex && instance != nullptr; ++i) instance = instance->m_roomNext;
    }
    return BuiltinVariable_SetReal(out, instance != nullptr ? instance->i_id : -4);
}

// The view the room draw is drawing.
bool GV_ViewCurrent(CVObjectBase*, int32_t, RValue* out) {
    // Gives -1 when there is no current room, whatever the draw values hold.
    return BuiltinVariable_SetReal(out, Room_Current() != nullptr ? RoomDraw_Values().viewCurrent : -1);
}

// Game state ------------------------------------------------------------------------------------

bool GV_Score(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, g_EngineState.score);
}
bool SV_Score(CVObjectBase*, int32_t, RValue* value) {
    // Kept as a whole number: assigning 10.4 stores 10.
    g_EngineState.score = BuiltinVariable_Round(BuiltinVariable_Number(value));
    return true;
}

// Losing the last life runs the no-more-lives event on every instance.
bool GV_Lives(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, g_EngineState.lives);
}
bool SV_Lives(CVObjectBase*, int32_t, RValue* value) {
    // The old value is needed because only the step from positive to below 1 counts: 1 to 0 runs
    // the event, 0 to -1 does not.
    const int32_t before = g_EngineState.lives;
    g_EngineState.lives = BuiltinVariable_Round(BuiltinVariable_Number(value));
    // The new value is stored first, so the event's code reads it. If that code sets lives back to
    // 3, the nested assignment starts from 0 and does not run the event again.
    if (before > 0 && g_EngineState.lives < 1) PerformEventAll(EVENT_OTHER, OTHER_NO_MORE_LIVES);
    return true;
}

bool GV_Health(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, g_EngineState.health);
}
bool SV_Health(CVObjectBase*, int32_t, RValue* value) {
    const double before = g_EngineState.health;
    // Unlike lives, health is not rounded: going from 5 to 0.4 runs nothing, and going from 0.4 to
    // 0 runs the event.
    g_EngineState.health = BuiltinVariable_Number(value);
    if (before > 0.0 && g_EngineState.health <= 0.0) PerformEventAll(EVENT_OTHER, OTHER_NO_MORE_HEALTH);
    return true;
}

bool GV_ShowScore(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, g_EngineState.showScore ? 1.0 : 0.0);
}
bool SV_ShowScore(CVObjectBase*, int32_t, RValue* value) {
    g_EngineState.showScore = BuiltinVariable_Positive(BuiltinVariable_Number(value));
    // Records that a script has set the flag, even when it set it to false. The lives and health
    // flags have no such record.
    g_EngineState.showScoreAssigned = true;
    return true;
}
bool GV_ShowLives(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, g_EngineState.showLives ? 1.0 : 0.0);
}
bool SV_ShowLives(CVObjectBase*, int32_t, RValue* value) {
    g_EngineState.showLives = BuiltinVariable_Positive(BuiltinVariable_Number(value));
    return true;
}
bool GV_ShowHealth(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, g_EngineState.showHealth ? 1.0 : 0.0);
}
bool SV_ShowHealth(CVObjectBase*, int32_t, RValue* value) {
    g_EngineState.showHealth = BuiltinVariable_Positive(BuiltinVariable_Number(value));
    return true;
}

bool GV_CaptionScore(CVObjectBase*, int32_t, RValue* out) { return ReadCaption(g_EngineState.captionScore, out); }
bool SV_CaptionScore(CVObjectBase*, int32_t, RValue* value) {
    // The engine state keeps its own reference, so the caption outlives the script value it came
    // from.
    KeepCaption(&g_EngineState.captionScore, value);
    return true;
}
bool GV_CaptionLives(CVObjectBase*, int32_t, RValue* out) { return ReadCaption(g_EngineState.captionLives, out); }
bool SV_CaptionLives(CVObjectBase*, int32_t, RValue* value) {
    KeepCaption(&g_EngineState.captionLives, value);
    return true;
}
bool GV_CaptionHealth(CVObjectBase*, int32_t, RValue* out) { return ReadCaption(g_EngineState.captionHealth, out); }
bool SV_CaptionHealth(CVObjectBase*, int32_t, RValue* value) {
    KeepCaption(&g_EngineState.captionHealth, value);
    return true;
}

bool GV_CursorSprite(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, RoomDraw_Values().cursorSprite);
}
bool SV_CursorSprite(CVObjectBase*, int32_t, RValue* value) {
    // Stored as given after rounding; whether a sprite with that index exists is not checked here.
    RoomDraw_Values().cursorSprite = BuiltinVariable_Round(BuiltinVariable_Number(value));
    return true;
}
