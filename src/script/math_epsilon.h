#pragma once

// The tolerance of the interpreter's number comparisons: two numbers closer than this are equal.
// 0.00001 at start; the math built-ins change it. Read on the main thread without a lock.
extern double MathEpsilon;
