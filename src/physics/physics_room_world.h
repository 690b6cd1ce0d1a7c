#pragma once

#include <cstdint>

class CPhysicsWorld;
class CRoom;

// The world of a room as the world built-ins see it: the current room's, with the errors scripts
// get when there is no room or no world.

// The current room's world, null when there is no room or it has no world; nothing is reported.
CPhysicsWorld* PhysicsWorld_OfCurrentRoom();
// The current room's world; null, after the report "The current room does not have a physics
// world representation" (or "No room is available to create a physics world for" when there is
// no room and `noRoomText` is true), when there is none.
CPhysicsWorld* PhysicsWorld_Current(bool noRoomText);
// The update speed a world made now takes: the game speed's frames per second, truncated, in the
// newer package format, else the room's speed.
int32_t PhysicsWorld_RunUpdateSpeed(const CRoom* room);
// physics_world_create: the room's world takes the scale and update speed, or a world of them is
// made. A scale the world cannot convert with (`CPhysicsWorld::ScaleUsable`) is refused with a
// runtime error, nothing changed.
void PhysicsWorld_CreateForRoom(CRoom* room, float scale, int32_t updateSpeed);
