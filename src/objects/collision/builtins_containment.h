#pragma once

#include "script/builtins/builtin_functions.h"

// The point_in_* and rectangle_in_* built-ins of the game family: a point's answer is 1 or 0, a
// rectangle's 0 (apart), 1 (inside) or 2 (overlapping).

BuiltinRoutine F_PointInRectangle;
BuiltinRoutine F_PointInTriangle;
BuiltinRoutine F_PointInCircle;
BuiltinRoutine F_RectangleInRectangle;
BuiltinRoutine F_RectangleInTriangle;
BuiltinRoutine F_RectangleInCircle;
