#pragma once

#include <cstdint>

// IEEE 754 binary16 values as buffers store them (value type 7).
//
// Writing goes through a 32-bit float first and rounds the kept mantissa on its first dropped bit,
// so ties round away from zero; results below the smallest normal half are truncated, and values
// below 2^-24 become a signed zero. Stored files depend on these bits, so they stay as they are
// even where a round-to-even conversion would give a neighbouring half.
uint16_t HalfFloat_FromDouble(double value);

// Signed zeros, denormals, infinities and NaN are all read as the values they stand for.
double HalfFloat_ToDouble(uint16_t half);
