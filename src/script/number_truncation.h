#pragma once

#include <cstdint>

// Truncation toward zero as the processor's conversion does it: NaN and values outside the
// target's range give its smallest integer. Script numbers are read this way wherever an integer
// is needed, without relying on the undefined out-of-range conversion of C++.
inline int64_t TruncateToInt64(double value) {
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(value);
}

inline int32_t TruncateToInt32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}
