#pragma once

#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Truncation toward zero as the processor's conversion does it: NaN and values outside the
// target's range give its smallest integer. Script numbers are read this way wherever an integer
// is needed, without relying on the undefined out-of-range conversion of C++.
inline int64_t TruncateToInt64(double value) {
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(value);
}

inline int32_t TruncateToInt32(double value) {
#if defined(__SSE2__)
    // (The conversion instruction itself answers INT32_MIN for NaN and every value out of range:
    // the element reads and writes of a loop take an index with no test before it.)
    return _mm_cvttsd_si32(_mm_set_sd(value));
#else
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
#endif
}

// A double narrowed to the nearest float, as the processor rounds it: values past the float range
// become infinities (C++ leaves that conversion undefined), NaN stays NaN.
inline float NarrowToFloat(double value) {
    // The smallest magnitude that rounds up past the largest float: halfway to 2^128.
    constexpr double kFloatOverflow = 340282356779733661637539395458142568448.0; // 2^128 - 2^103
    if (value >= kFloatOverflow) return std::numeric_limits<float>::infinity();
    if (value <= -kFloatOverflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}
