#pragma once

#include "script/builtins/builtin_functions.h"

// The room and run built-ins of the game family. Room changes, game end and restart only set the
// pending room value; the frame loop acts on it after the frame.

// game_end ([code]): the code (the first argument, else the exit code as it stands) becomes the
// program's exit code, "###game_end###CODE" goes to the error console, the game-end code list runs
// and the game ends after this frame. Inside the game-end code list it does nothing more than keep
// the code.
BuiltinRoutine F_GameEnd;
BuiltinRoutine F_GameRestart;
// room_goto (index): the room of that index follows this frame.
BuiltinRoutine F_RoomGoto;
// game_save (file name), game_save_buffer (buffer index): the game is saved at once.
// game_load (file name), game_load_buffer (buffer index): the save is loaded at the start of the
// next frame. All four answer undefined whatever happened.
BuiltinRoutine F_GameSave;
BuiltinRoutine F_GameSaveBuffer;
BuiltinRoutine F_GameLoad;
BuiltinRoutine F_GameLoadBuffer;
BuiltinRoutine F_RoomGotoNext;
BuiltinRoutine F_RoomGotoPrevious;
BuiltinRoutine F_RoomRestart;
// room_next (index), room_previous (index): the neighbour in the room order, -1 past either end or
// for an index without a room.
BuiltinRoutine F_RoomNext;
BuiltinRoutine F_RoomPrevious;
// transition_define and transition_exists: nothing, -1.
BuiltinRoutine F_TransitionNothing;
// sleep (ms): the game thread waits, at most 3 seconds, without processing window messages.
BuiltinRoutine F_Sleep;
BuiltinRoutine F_SchedulerResolutionSet;
BuiltinRoutine F_SchedulerResolutionGet;
