#pragma once

#include "script/builtin_functions.h"

// game_end ([code]): the code (the first argument, else the exit code as it stands) becomes the
// program's exit code, "###game_end###CODE" goes to the error console, and the game ends after
// this frame.
BuiltinRoutine F_GameEnd;
// room_goto (index): the room of that index follows this frame.
BuiltinRoutine F_RoomGoto;
