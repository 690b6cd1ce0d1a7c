#pragma once

#include "script/builtins/builtin_functions.h"

// The collision built-ins of the game family: the first instance of a target (an object, an
// instance id or all; self and other find nothing) that meets a point, rectangle, circle, ellipse
// or line, as an id or -4; the _list forms append every one found to a ds_list, in the order
// found or nearest first, and answer how many they found (undefined when the list is missing).

BuiltinRoutine F_CollisionPoint;
BuiltinRoutine F_CollisionPointList;
BuiltinRoutine F_CollisionRectangle;
BuiltinRoutine F_CollisionRectangleList;
BuiltinRoutine F_CollisionCircle;
BuiltinRoutine F_CollisionCircleList;
BuiltinRoutine F_CollisionEllipse;
BuiltinRoutine F_CollisionEllipseList;
BuiltinRoutine F_CollisionLine;
BuiltinRoutine F_CollisionLineList;
