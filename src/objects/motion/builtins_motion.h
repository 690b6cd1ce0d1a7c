#pragma once

#include "script/builtins/builtin_functions.h"

// The motion and placement built-ins of the game family: place tests, moves of the calling
// instance, its motion, and distances from it. Truth values come back as the numbers 1 and 0.

BuiltinRoutine F_MoveRandom;
BuiltinRoutine F_PlaceFree;
BuiltinRoutine F_PlaceEmpty;
BuiltinRoutine F_PlaceMeeting;
BuiltinRoutine F_PlaceSnapped;
BuiltinRoutine F_MoveSnap;
BuiltinRoutine F_MoveTowardsPoint;
BuiltinRoutine F_MoveContactSolid;
BuiltinRoutine F_MoveContactAll;
BuiltinRoutine F_MoveOutsideSolid;
BuiltinRoutine F_MoveOutsideAll;
BuiltinRoutine F_MoveBounceSolid;
BuiltinRoutine F_MoveBounceAll;
BuiltinRoutine F_MoveWrap;
BuiltinRoutine F_MotionSet;
BuiltinRoutine F_MotionAdd;
BuiltinRoutine F_DistanceToPoint;
BuiltinRoutine F_DistanceToObject;
