#pragma once

#include <cstdint>

#include "script/builtins/builtin_variables.h"
#include "script/values/value.h"

// The accessors of the global built-in variables that describe the game, not the instance that is
// self (forms of script/builtins/builtin_variables.h): the running script's arguments, the constants, the
// room values, the game state (score, lives, health, their display settings), the game's identity
// and folders, input, time, the running event, the last error and two graphics values; and the
// engine values registered among the instance variables (async_load, delta_time...). The view and
// background variables are the rooms' (rooms/views/view_background_variables.h).

// Engine values among the instance variables.
KESTLE_BUILTIN_READ_ONLY(AsyncLoad)
KESTLE_BUILTIN_READ_ONLY(EventData)
KESTLE_BUILTIN_READ_ONLY(IapData)
KESTLE_BUILTIN_READ_ONLY(DisplayAA)
KESTLE_BUILTIN_READ_ONLY(DeltaTime)
KESTLE_BUILTIN_READ_ONLY(WebGLEnabled)

// Arguments.
KESTLE_BUILTIN_READ_ONLY(ArgumentRelative)
KESTLE_BUILTIN_VARIABLE(Argument)
KESTLE_BUILTIN_READ_ONLY(ArgumentCount)

// Constants.
KESTLE_BUILTIN_READ_ONLY(DebugMode)
KESTLE_BUILTIN_READ_ONLY(PointerInvalid)
KESTLE_BUILTIN_READ_ONLY(PointerNull)
KESTLE_BUILTIN_READ_ONLY(Undefined)
KESTLE_BUILTIN_READ_ONLY(NaN)
KESTLE_BUILTIN_READ_ONLY(Infinity)

// Room values.
KESTLE_BUILTIN_VARIABLE(Room)
KESTLE_BUILTIN_READ_ONLY(RoomFirst)
KESTLE_BUILTIN_READ_ONLY(RoomLast)
KESTLE_BUILTIN_VARIABLE(TransitionKind)
KESTLE_BUILTIN_VARIABLE(TransitionSteps)
KESTLE_BUILTIN_VARIABLE(RoomWidth)
KESTLE_BUILTIN_VARIABLE(RoomHeight)
KESTLE_BUILTIN_VARIABLE(RoomCaption)
KESTLE_BUILTIN_VARIABLE(RoomSpeed)
KESTLE_BUILTIN_VARIABLE(RoomPersistent)
KESTLE_BUILTIN_READ_ONLY(InstanceCount)
KESTLE_BUILTIN_READ_ONLY(InstanceId)
KESTLE_BUILTIN_READ_ONLY(ViewCurrent)

// Game state.
KESTLE_BUILTIN_VARIABLE(Score)
KESTLE_BUILTIN_VARIABLE(Lives)
KESTLE_BUILTIN_VARIABLE(Health)
KESTLE_BUILTIN_VARIABLE(ShowScore)
KESTLE_BUILTIN_VARIABLE(ShowLives)
KESTLE_BUILTIN_VARIABLE(ShowHealth)
KESTLE_BUILTIN_VARIABLE(CaptionScore)
KESTLE_BUILTIN_VARIABLE(CaptionLives)
KESTLE_BUILTIN_VARIABLE(CaptionHealth)
KESTLE_BUILTIN_VARIABLE(CursorSprite)

// Identity and folders.
KESTLE_BUILTIN_READ_ONLY(GameId)
KESTLE_BUILTIN_READ_ONLY(GameDisplayName)
KESTLE_BUILTIN_READ_ONLY(GameProjectName)
KESTLE_BUILTIN_READ_ONLY(GameSaveId)
KESTLE_BUILTIN_READ_ONLY(WorkingDirectory)
KESTLE_BUILTIN_READ_ONLY(TempDirectory)
KESTLE_BUILTIN_READ_ONLY(ProgramDirectory)

// Input.
KESTLE_BUILTIN_READ_ONLY(MouseX)
KESTLE_BUILTIN_READ_ONLY(MouseY)
KESTLE_BUILTIN_VARIABLE(MouseButton)
KESTLE_BUILTIN_VARIABLE(MouseLastButton)
KESTLE_BUILTIN_VARIABLE(KeyboardKey)
KESTLE_BUILTIN_VARIABLE(KeyboardLastKey)
KESTLE_BUILTIN_VARIABLE(KeyboardLastChar)
KESTLE_BUILTIN_VARIABLE(KeyboardString)

// Time.
KESTLE_BUILTIN_READ_ONLY(Fps)
KESTLE_BUILTIN_READ_ONLY(FpsReal)
KESTLE_BUILTIN_READ_ONLY(CurrentTime)
KESTLE_BUILTIN_READ_ONLY(CurrentYear)
KESTLE_BUILTIN_READ_ONLY(CurrentMonth)
KESTLE_BUILTIN_READ_ONLY(CurrentDay)
KESTLE_BUILTIN_READ_ONLY(CurrentWeekday)
KESTLE_BUILTIN_READ_ONLY(CurrentHour)
KESTLE_BUILTIN_READ_ONLY(CurrentMinute)
KESTLE_BUILTIN_READ_ONLY(CurrentSecond)

// The running event, errors and graphics values.
KESTLE_BUILTIN_READ_ONLY(EventType)
KESTLE_BUILTIN_READ_ONLY(EventNumber)
KESTLE_BUILTIN_READ_ONLY(EventObject)
KESTLE_BUILTIN_READ_ONLY(EventAction)
KESTLE_BUILTIN_VARIABLE(ErrorOccurred)
KESTLE_BUILTIN_VARIABLE(ErrorLast)
KESTLE_BUILTIN_READ_ONLY(ApplicationSurface)
KESTLE_BUILTIN_VARIABLE(FontTexturePageSize)

// The first global variables, in their order: argument_relative, argument, argument0 to
// argument15 and argument_count. The interpreter finds an argument's number by its id's distance
// from argument_relative's.
void RegisterArgumentVariables();

// A folder's text as a string value, with a '\' added when it does not end in '/' or '\' (an
// empty text becomes "\").
void RValue_SetDirectory(RValue* out, const char* folder);
