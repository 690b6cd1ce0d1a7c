#pragma once

#include <cstdint>

// The most pixels one decoded image may hold, whatever its format: 2^26 (8192 x 8192, 256 MiB as
// 32-bit pixels). Each decoder reads the size from the header and refuses a larger image before
// it makes a pixel, so a small file that claims a huge image (a 1 MB PNG of 16384 x 16384) costs
// nothing; each side is still held to the largest texture side by the decoder's own check.
constexpr int64_t kImageMaxPixels = int64_t{1} << 26;

inline bool Image_SizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kImageMaxPixels / height;
}
