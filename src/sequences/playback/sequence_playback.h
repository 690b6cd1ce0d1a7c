#pragma once

#include <cstdint>

class CRoom;
struct CSequenceManager;

// The step of every sequence element of the room: the heads move by their sequences' speeds and
// turn at the ends by their playback modes, the tracks are evaluated, the message and moment keys
// crossed are collected, then the messages are broadcast and the moments run. Nothing for no room.
void Sequence_UpdateAll(CSequenceManager* manager, CRoom* room);
