#pragma once

#include <cstdint>

// The rooms of a running game change here; the running rooms and the carried instances are kept in
// the rooms' record (rooms/rooms_state.h).

// Ends the current room: room-end events (and, when the game ends, game-end and clean-up events),
// then its persistent instances are carried and the room is deleted or, persistent, kept asleep.
void Run_RoomEnd(bool gameEnding);
// Starts the room of that index: a persistent room wakes, any other is copied from its template
// with its instances, whose pre-create, create and creation code run; the carried instances join;
// then (game start and) the room's creation code and room-start events.
void Run_RoomStart(int32_t roomIndex, bool gameStarting);
// Room end, then room start.
void SwitchRoom(int32_t roomIndex);
