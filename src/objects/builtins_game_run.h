#pragma once

#include "script/builtin_functions.h"

// game_end ([code]): the code (the first argument, else the exit code as it stands) becomes the
// program's exit code, "###game_end###CODE" goes to the error console, and the game ends after
// this frame.
BuiltinRoutine F_GameEnd;
// room_goto (index): the room of that index follows this frame.
BuiltinRoutine F_RoomGoto;
// game_save (file name), game_save_buffer (buffer index): the game is saved at once.
// game_load (file name), game_load_buffer (buffer index): the save is loaded at the start of the
// next frame. All four answer undefined whatever happened.
BuiltinRoutine F_GameSave;
BuiltinRoutine F_GameSaveBuffer;
BuiltinRoutine F_GameLoad;
BuiltinRoutine F_GameLoadBuffer;
