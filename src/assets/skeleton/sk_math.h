#pragma once

#include <cmath>

// Angles in the runtime are degrees, as the export writes them.
inline constexpr float kSkDegRad = 3.14159265358979323846f / 180.0f;
inline constexpr float kSkRadDeg = 180.0f / 3.14159265358979323846f;

// The same angle in (-180, 180]: the short way round.
inline float SkWrapDegrees(float degrees) {
    if (degrees > -180.0f && degrees <= 180.0f) return degrees; // the usual case, without a division
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180.0f) degrees -= 360.0f;
    else if (degrees <= -180.0f) degrees += 360.0f;
    return degrees;
}
