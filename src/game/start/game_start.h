#pragma once

#include <cstdint>

// The room the game starts in, from the pending room value at its start: -1 (nothing asked) and
// -200 (a restart) mean the first room of the room order; 0 or more that room. Any other negative
// value names no room, so none starts (-1 is answered), instead of a room index below zero.
int32_t Run_ChooseStartRoom(int32_t pending, int32_t firstRoom);

// The game's start: the event lists are built, the extensions start, and the room it begins in
// starts (its game-start events run); a create event's room change follows at once. Without a
// room to start the pending value stays for the frame loop.
void Run_GameStart();
// The game's end, from the program's entry when the run has stopped and before a restart: the
// room ends with the game-end events, every running room goes, the extensions end.
void Run_GameEnd();
