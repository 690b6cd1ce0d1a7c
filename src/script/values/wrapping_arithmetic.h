#pragma once

#include <cstdint>

// Script integers wrap around in two's complement, as the processor's instructions do. C++ leaves
// signed overflow undefined, so the sums, differences and products are made on unsigned integers
// and read back (a conversion C++20 defines as modulo 2^N). Division and remainder by -1 of the
// smallest integer give that integer and 0, the wrapped results; a zero divisor is the caller's
// to rule out.

inline int32_t WrapAdd32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t WrapNeg32(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

inline int64_t WrapAdd64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrapSub64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t WrapMul64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
inline int64_t WrapNeg64(int64_t a) {
    return static_cast<int64_t>(0u - static_cast<uint64_t>(a));
}

// Quotients truncate toward zero; remainders take the dividend's sign. `b` is not 0.
inline int32_t WrapDiv32(int32_t a, int32_t b) {
    return b == -1 ? WrapNeg32(a) : a / b;
}
inline int32_t WrapRem32(int32_t a, int32_t b) {
    return b == -1 ? 0 : a % b;
}
inline int64_t WrapDiv64(int64_t a, int64_t b) {
    return b == -1 ? WrapNeg64(a) : a / b;
}
inline int64_t WrapRem64(int64_t a, int64_t b) {
    return b == -1 ? 0 : a % b;
}
