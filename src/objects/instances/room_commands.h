#pragma once

#include <cstdint>

// What scripts do to change rooms or end the game: they set the pending room value, which the
// frame loop acts on after the frame.

// Runs the package's game-end code list, once for the package's lifetime (each entry with the
// global object as self and other; game_end inside one does nothing), then the game ends after
// this frame (pending room value -100). Nothing while a restart the remote debugger ordered is
// under way.
void Command_GameEnd();
// The game restarts after this frame (pending room value -200).
void Command_GameRestart();
// The room of that index follows this frame, with transition_kind back at 0. Nothing while the
// game is ending or exiting ("Unable to change room when exiting the game" is printed); an index
// without a room ends the game (-400) with the error "Unexisting room number: INDEX".
void Command_RoomGoto(int32_t roomIndex);
// The next or previous room of the room order follows; past either end of the order the error
// "Moving to next room after the last room." ("Moving to previous room before the first room.")
// and the game ends (-400).
void Command_RoomGotoNext();
void Command_RoomGotoPrevious();
// The current room starts again.
void Command_RoomRestart();
