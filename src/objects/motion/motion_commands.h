#pragma once

#include <cstdint>

class CVObjectBase;

// The motion half of the command layer: moving the calling instance by snapping, wrapping,
// random placement, stepping against or out of other instances and bouncing off them, and setting
// its motion. Every move goes through `CInstance::SetPosition` and every change of motion through
// the instance's setters, so the collision tree and the motion values stay in step. A self that
// is not an instance is the runtime error "current self is not an instance" for the move and
// place commands; the motion setters and the distances leave it alone.

// What a move must keep clear of: solid instances only (place_free), or every instance
// (place_empty over all).
enum class MoveAgainst : int32_t { Solid, All };

// Whether the caller could stand at (x, y) without meeting what `against` names.
bool Command_MoveIsFree(CVObjectBase* self, float x, float y, MoveAgainst against);

// Whether the caller stands on the grid: false when a positive snap leaves it 0.001 or more off
// the nearest multiple (halves to even). False, after the error, without an instance.
bool Command_PlaceSnapped(CVObjectBase* self, double hsnap, double vsnap);
// Onto the nearest multiple of each positive snap (halves to even).
void Command_MoveSnap(CVObjectBase* self, float hsnap, float vsnap);
// Across the room to the other side once past the margin; nothing without a room.
void Command_MoveWrap(CVObjectBase* self, bool horizontal, bool vertical, float margin);
// Up to 100 random places in the room (the box kept inside it, snapped down to the grids of snaps
// of 1 or more) until one is free of solid instances; the instance stays put when none is.
void Command_MoveRandom(CVObjectBase* self, int32_t hsnap, int32_t vsnap);
// Heads for (x, y) at that speed.
void Command_MoveTowardsPoint(CVObjectBase* self, float x, float y, float speed);

// Steps of one pixel in the direction (degrees), at most 1000 when `maxdist` is 0 or less, else
// `maxdist` rounded (halves to even): up to the last free place before contact, nothing when the
// start is not free.
void Command_MoveContact(CVObjectBase* self, float direction, float maxdist, MoveAgainst against);
// The same steps, stopping at the first free place; nothing when the start is free.
void Command_MoveOutside(CVObjectBase* self, float direction, float maxdist, MoveAgainst against);
// Reverses the motion off what the next step would meet: from the previous position when the
// current one is not free. Plain bouncing reverses hspeed, vspeed or both from the three
// neighbouring steps; advanced bouncing searches free directions in 10 degree turns either side
// and leaves the direction as it is when nothing is in reach.
void Command_MoveBounce(CVObjectBase* self, bool advanced, MoveAgainst against);

// Direction then speed, through their setters.
void Command_MotionSet(CVObjectBase* self, double direction, float speed);
// Adds a vector of that direction and length to the motion, in single precision.
void Command_MotionAdd(CVObjectBase* self, float direction, float speed);

// From the point to the caller's box (0 inside it); 1000000 without an instance.
double Command_DistanceToPoint(CVObjectBase* self, float x, float y);
// The smallest box distance from the caller to a live instance of the target (-1 self, -2 other,
// -3 all, an object, an id) other than itself; 1000000 when there is none.
double Command_DistanceToObject(CVObjectBase* self, CVObjectBase* other, int32_t target);
