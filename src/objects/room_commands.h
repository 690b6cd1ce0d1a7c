#pragma once

#include <cstdint>

// What scripts do to change rooms or end the game: they only set the pending room value, which the
// frame loop acts on after the frame.

// The game ends after this frame (pending room value -100).
void Command_GameEnd();
// The room of that index follows this frame. Nothing while the game is ending or exiting
// ("Unable to change room when exiting the game" is printed); an index without a room ends the
// game (-400) with the error "Unexisting room number: INDEX".
void Command_RoomGoto(int32_t roomIndex);
