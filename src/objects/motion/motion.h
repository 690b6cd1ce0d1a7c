#pragma once

#include <cstdint>

// The instances' motion: the single-precision pi the conversions to radians use, the snapping of
// motion values to whole numbers, and the motion phase of the step.

inline constexpr float kMotionPi = 3.1415927f;

// A value within 0.0001 of the nearest whole number (halves to even) becomes that number.
float Motion_Snap(float value);
float Motion_Radians(float degrees);

// The motion phase: for every active instance of the current room in list order, friction and
// gravity, one step along its path (with the End Of Path event for an instance whose creation
// stamp is not above `threshold`), then the move by hspeed and vspeed.
void HandleInstanceMovement(int64_t threshold);
