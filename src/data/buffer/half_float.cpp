/*
 * Converts between doubles and 16-bit halves by working on the sign, exponent and mantissa fields;
 * narrowing rounds first and then picks the result's form by exponent.
 */
#include "data/buffer/half_float.h"

#include <cmath>
#include <cstring>

uint16_t HalfFloat_FromDouble(double value) {
    float single = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &single, sizeof bits);
    uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFFu);
    uint32_t mantissa = bits & 0x7FFFFFu;

    if (exponent == 255) {
        if ((mantissa & 0x400000u) != 0) return static_cast<uint16_t>(sign | 0x7E00u);
        return static_cast<uint16_t>(sign | 0x7C00u);
    }
    // Round on the first of the thirteen bits that the half drops; a carry out of the mantissa
    // moves the value up one binade.
    if ((mantissa & 0x1000u) != 0) {
        mantissa += 0x2000u;
        if ((mantissa & 0x800000u) != 0) {
            mantissa &= 0x7FFFFFu;
            ++exponent;
        }
    }
    // Tested after rounding because the carry can push a value out of range: 65520 starts with
    // exponent 142, rounds up to 143 and becomes infinity.
    if (exponent > 142) return static_cast<uint16_t>(sign | 0x7C00u);
    if (exponent >= 113) return static_cast<uint16_t>(sign | ((exponent - 112) << 10) | (mantissa >> 13));
    // A denormal half has no implied leading one, so that bit is put back before the shift: 2^-24
    // has exponent 103, and 0x800000 >> 23 gives 1.
    if (exponent >= 103) return static_cast<uint16_t>(sign | ((mantissa | 0x800000u) >> (126 - exponent)));
    return sign;
}

double HalfFloat_ToDouble(uint16_t half) {
    bool negative = (half & 0x8000u) != 0;
    int32_t exponent = (half >> 10) & 0x1F;
    int32_t mantissa = half & 0x3FF;
    double magnitude;
    if (exponent == 0) {
        magnitude = std::ldexp(static_cast<double>(mantissa), -24);
    } else if (exponent == 31) {
        magnitude = mantissa == 0 ? INFINITY : NAN;
    } else {
        magnitude = std::ldexp(1.0 + mantissa / 1024.0, exponent - 15);
    }
    return negative ? -magnitude : magnitude;
}
