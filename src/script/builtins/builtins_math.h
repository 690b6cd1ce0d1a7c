#pragma once

#include <cstddef>
#include <cstdint>

#include "script/builtins/builtin_functions.h"
#include "script/values/value.h"

// The math family's work on plain numbers and values, for engine code that needs the same answers
// as the script built-ins without building argument arrays. Each follows its built-in's rules.

// A result whose magnitude is below the math epsilon becomes +0; others (NaN included) stay.
double Math_Snap(double value);
// The sine and cosine of a radian angle in double precision, snapped.
double Math_Sin(double radians);
double Math_Cos(double radians);
// x * pi / 180, multiplying first.
double Math_DegToRad(double degrees);

// irandom and irandom_range: an integer in [0, n] ([n, 0] for negative n), and one in [lo, hi]
// with both ends included. Two draws each.
int64_t Math_IRandom(int64_t n);
int64_t Math_IRandomRange(int64_t a, int64_t b);
// random and random_range: [0, n) and [lo, hi). One draw each.
double Math_Random(double n);
double Math_RandomRange(double a, double b);

// -1 below 0 and for NaN, 0 for either zero, else 1.
double Math_Sign(double x);
// x with its sign bit cleared.
double Math_Abs(double x);

// The geometry built-ins in single precision.
float Math_LengthDirX(float length, float direction);
float Math_LengthDirY(float length, float direction);
// Degrees counter-clockwise on a y-down screen: 270 straight down, 90 straight up.
float Math_PointDirection(float x1, float y1, float x2, float y2);

// min, max and choose over `count` values: the result becomes a copy of the chosen value (the
// number 0 when count is 0). min and max read every value as a number and raise the readers'
// errors; choose draws once when count is above 0.
void Math_Min(RValue* result, int32_t count, RValue** values);
void Math_Max(RValue* result, int32_t count, RValue** values);
void Math_Choose(RValue* result, int32_t count, RValue** values);

// Argument i read as a number with runtime errors captured: a value that cannot be read gives 0
// and raises nothing. The capture switch and the pending-error flag are put back afterwards.
double ArgGetRealCaptured(const RValue* arguments, int32_t i);
