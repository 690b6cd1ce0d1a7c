#pragma once

#include <cstdint>

#include "script/values/value.h"

class CVObjectBase;

// The accessors of the global built-in variables that describe the game, not the instance that is
// self (forms of script/builtins/builtin_variables.h): the running script's arguments, the constants, the
// room values, the game state (score, lives, health, their display settings), the game's identity
// and folders, input, time, the running event, the last error and two graphics values; and the
// engine values registered among the instance variables (async_load, delta_time...). The view and
// background variables are the rooms' (rooms/views/view_background_variables.h).

#define KESTLE_GLOBAL_VARIABLE(name)                                                                                   \
    bool GV_##name(CVObjectBase* self, int32_t arrayIndex, RValue* out);                                              \
    bool SV_##name(CVObjectBase* self, int32_t arrayIndex, RValue* value);
#define KESTLE_GLOBAL_READ_ONLY(name) bool GV_##name(CVObjectBase* self, int32_t arrayIndex, RValue* out);

// Engine values among the instance variables.
KESTLE_GLOBAL_READ_ONLY(AsyncLoad)
KESTLE_GLOBAL_READ_ONLY(EventData)
KESTLE_GLOBAL_READ_ONLY(IapData)
KESTLE_GLOBAL_READ_ONLY(DisplayAA)
KESTLE_GLOBAL_READ_ONLY(DeltaTime)
KESTLE_GLOBAL_READ_ONLY(WebGLEnabled)

// Arguments.
KESTLE_GLOBAL_READ_ONLY(ArgumentRelative)
KESTLE_GLOBAL_VARIABLE(Argument)
KESTLE_GLOBAL_READ_ONLY(ArgumentCount)

// Constants.
KESTLE_GLOBAL_READ_ONLY(DebugMode)
KESTLE_GLOBAL_READ_ONLY(PointerInvalid)
KESTLE_GLOBAL_READ_ONLY(PointerNull)
KESTLE_GLOBAL_READ_ONLY(Undefined)
KESTLE_GLOBAL_READ_ONLY(NaN)
KESTLE_GLOBAL_READ_ONLY(Infinity)

// Room values.
KESTLE_GLOBAL_VARIABLE(Room)
KESTLE_GLOBAL_READ_ONLY(RoomFirst)
KESTLE_GLOBAL_READ_ONLY(RoomLast)
KESTLE_GLOBAL_VARIABLE(TransitionKind)
KESTLE_GLOBAL_VARIABLE(TransitionSteps)
KESTLE_GLOBAL_VARIABLE(RoomWidth)
KESTLE_GLOBAL_VARIABLE(RoomHeight)
KESTLE_GLOBAL_VARIABLE(RoomCaption)
KESTLE_GLOBAL_VARIABLE(RoomSpeed)
KESTLE_GLOBAL_VARIABLE(RoomPersistent)
KESTLE_GLOBAL_READ_ONLY(InstanceCount)
KESTLE_GLOBAL_READ_ONLY(InstanceId)
KESTLE_GLOBAL_READ_ONLY(ViewCurrent)

// Game state.
KESTLE_GLOBAL_VARIABLE(Score)
KESTLE_GLOBAL_VARIABLE(Lives)
KESTLE_GLOBAL_VARIABLE(Health)
KESTLE_GLOBAL_VARIABLE(ShowScore)
KESTLE_GLOBAL_VARIABLE(ShowLives)
KESTLE_GLOBAL_VARIABLE(ShowHealth)
KESTLE_GLOBAL_VARIABLE(CaptionScore)
KESTLE_GLOBAL_VARIABLE(CaptionLives)
KESTLE_GLOBAL_VARIABLE(CaptionHealth)
KESTLE_GLOBAL_VARIABLE(CursorSprite)

// Identity and folders.
KESTLE_GLOBAL_READ_ONLY(GameId)
KESTLE_GLOBAL_READ_ONLY(GameDisplayName)
KESTLE_GLOBAL_READ_ONLY(GameProjectName)
KESTLE_GLOBAL_READ_ONLY(GameSaveId)
KESTLE_GLOBAL_READ_ONLY(WorkingDirectory)
KESTLE_GLOBAL_READ_ONLY(TempDirectory)
KESTLE_GLOBAL_READ_ONLY(ProgramDirectory)

// Input.
KESTLE_GLOBAL_READ_ONLY(MouseX)
KESTLE_GLOBAL_READ_ONLY(MouseY)
KESTLE_GLOBAL_VARIABLE(MouseButton)
KESTLE_GLOBAL_VARIABLE(MouseLastButton)
KESTLE_GLOBAL_VARIABLE(KeyboardKey)
KESTLE_GLOBAL_VARIABLE(KeyboardLastKey)
KESTLE_GLOBAL_VARIABLE(KeyboardLastChar)
KESTLE_GLOBAL_VARIABLE(KeyboardString)

// Time.
KESTLE_GLOBAL_READ_ONLY(Fps)
KESTLE_GLOBAL_READ_ONLY(FpsReal)
KESTLE_GLOBAL_READ_ONLY(CurrentTime)
KESTLE_GLOBAL_READ_ONLY(CurrentYear)
KESTLE_GLOBAL_READ_ONLY(CurrentMonth)
KESTLE_GLOBAL_READ_ONLY(CurrentDay)
KESTLE_GLOBAL_READ_ONLY(CurrentWeekday)
KESTLE_GLOBAL_READ_ONLY(CurrentHour)
KESTLE_GLOBAL_READ_ONLY(CurrentMinute)
KESTLE_GLOBAL_READ_ONLY(CurrentSecond)

// The running event, errors and graphics values.
KESTLE_GLOBAL_READ_ONLY(EventType)
KESTLE_GLOBAL_READ_ONLY(EventNumber)
KESTLE_GLOBAL_READ_ONLY(EventObject)
KESTLE_GLOBAL_READ_ONLY(EventAction)
KESTLE_GLOBAL_VARIABLE(ErrorOccurred)
KESTLE_GLOBAL_VARIABLE(ErrorLast)
KESTLE_GLOBAL_READ_ONLY(ApplicationSurface)
KESTLE_GLOBAL_VARIABLE(FontTexturePageSize)

#undef KESTLE_GLOBAL_VARIABLE
#undef KESTLE_GLOBAL_READ_ONLY

// The first global variables, in their order: argument_relative, argument, argument0 to
// argument15 and argument_count. The interpreter finds an argument's number by its id's distance
// from argument_relative's.
void RegisterArgumentVariables();

// A folder's text as a string value, with a '\' added when it does not end in '/' or '\' (an
// empty text becomes "\").
void RValue_SetDirectory(RValue* out, const char* folder);
