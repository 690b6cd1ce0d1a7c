#pragma once

class CInstance;

// The two sides of an instance's motion, direction and speed against hspeed and vspeed, kept
// consistent whenever one side is set: what the motion variables' setters call. Each marks the
// bounding box out of date and queues a collision-tree update.

// Direction and speed from hspeed and vspeed; values within 0.0001 of a whole number become it.
void Instance_SetSpeedFromHV(CInstance* instance);
// hspeed = speed x cos(direction), vspeed = -speed x sin(direction), snapped the same way.
void Instance_SetHVFromSpeed(CInstance* instance);
// Each stores a changed value and recomputes the other side.
void Instance_SetHSpeed(CInstance* instance, float hspeed);
void Instance_SetVSpeed(CInstance* instance, float vspeed);
void Instance_SetSpeed(CInstance* instance, float speed);
// Reduced into 0..360 first; the other side is recomputed even when nothing changed.
void Instance_SetDirection(CInstance* instance, double direction);
