#pragma once

#include <cstdint>

// How far the pixel tests reach: they count whole and half pixels in single precision, which holds
// them exactly up to 2^22, so a place beyond that is out of their range and touches nothing; and
// a walk over more than 2^24 pixels (two huge scales overlapping) is refused rather than let stall
// a frame. The sprites' mask tests and the skeletons' scans share them.
inline constexpr float kPixelRange = 4194304.0f;
inline constexpr int64_t kMostPixels = int64_t{1} << 24;

// A place the tests can count: a number inside the range (no NaN).
inline bool PixelRange_Holds(float value) {
    return value > -kPixelRange && value < kPixelRange;
}

// The inclusive rectangle holds few enough pixels to walk (an empty one does).
inline bool PixelRange_FewEnough(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    if (right < left || bottom < top) return true;
    return (right - left + 1) * (bottom - top + 1) <= kMostPixels;
}
