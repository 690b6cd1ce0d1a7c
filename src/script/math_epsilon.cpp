/*
 * Defines the single mutable tolerance shared by the interpreter's number comparisons.
 */
#include "script/math_epsilon.h"

double MathEpsilon = 0.00001;
