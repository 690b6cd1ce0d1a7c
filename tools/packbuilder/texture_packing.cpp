/*
 * Lays frames on shelves and copies them onto one page. A first pass fixes the page's size and
 * each frame's place; the second needs both to fill the pixels.
 */
#include "packbuilder/texture_packing.h"

#include <algorithm>
#include <numeric>

namespace packbuilder {

namespace {

constexpr uint32_t kBorder = 1;

// The smallest power of two not below the value: 5 gives 8, 8 stays 8, 0 gives 1.
uint32_t NextPowerOfTwo(uint64_t value) {
    uint32_t power = 1;
    while (power < value) power <<= 1;
    return power;
}

} // namespace

PackedPage PackFrames(const std::vector<FrameImage>& frames) {
    PackedPage page;
    page.places.resize(frames.size());
    if (frames.empty()) return page;
    uint64_t area = 0;
    uint32_t widest = 0;
    for (const FrameImage& f : frames) {
        area += static_cast<uint64_t>(f.width + 2 * kBorder) * (f.height + 2 * kBorder);
        widest = std::max(widest, f.width + 2 * kBorder);
    }
    // Two frames of 14 by 14 take 16 by 16 each with borders, 512 in all, so side is 23 and the
    // width 32; both then fit on one shelf and the page is 16 high.
    uint64_t side = 1;
    while (side * side < area) ++side;
    page.width = NextPowerOfTwo(std::max<uint64_t>(side, widest));

    std::vector<size_t> order(frames.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts indexes, not frames, so places keeps the caller's order. Frames of equal height stay
    // in the order given.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return frames[a].height > frames[b].height; });
    uint32_t x = 0, y = 0, shelf = 0;
    for (size_t i : order) {
        const uint32_t w = frames[i].width + 2 * kBorder, h = frames[i].height + 2 * kBorder;
        // A frame that ends exactly at the page's edge still fits. A new shelf has room for any
        // frame, as the page is at least as wide as the widest.
        if (x + w > page.width) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        page.places[i] = {x + kBorder, y + kBorder};
        x += w;
        shelf = std::max(shelf, h);
    }
    page.height = y + shelf;

    page.pixels.assign(static_cast<size_t>(page.width) * page.height, 0);
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameImage& f = frames[i];
        // An empty frame has no edge pixels to repeat, so its place stays 0.
        if (f.width == 0 || f.height == 0) continue;
        const auto [left, top] = page.places[i];
        // Every pixel of the bordered rectangle takes the frame pixel nearest to it.
        for (int64_t py = -static_cast<int64_t>(kBorder); py < static_cast<int64_t>(f.height + kBorder); ++py) {
            // For a height of 4, py runs from -1 to 4 and sy takes 0, 0, 1, 2, 3, 3.
            const auto sy = static_cast<uint32_t>(std::clamp<int64_t>(py, 0, f.height - 1));
            for (int64_t px = -static_cast<int64_t>(kBorder); px < static_cast<int64_t>(f.width + kBorder); ++px) {
                const auto sx = static_cast<uint32_t>(std::clamp<int64_t>(px, 0, f.width - 1));
                // A place is at least 1 in both directions, so the border at -1 stays on the page.
                const size_t at = static_cast<size_t>(top + py) * page.width + static_cast<size_t>(left + px);
                page.pixels[at] = f.pixels[static_cast<size_t>(sy) * f.width + sx];
            }
        }
    }
    return page;
}

} // namespace packbuilder
