#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace packbuilder {

// Frames packed onto one texture page by the builder. Each frame stands on the page with a
// border of one pixel around it that repeats its edge pixels (the corners its corner pixels),
// so that filtered drawing of the frame samples its own colours at its edges and never a
// neighbour's. Frames go on shelves, tallest first, on a page as wide as the next power of two
// that holds them in a roughly square page.
struct FrameImage {
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels; // 0xAABBGGRR, rows top to bottom
};

struct PackedPage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
    // Per frame, in the order given: where its own pixels start (inside its border).
    std::vector<std::pair<uint32_t, uint32_t>> places;
};

PackedPage PackFrames(const std::vector<FrameImage>& frames);

} // namespace packbuilder
