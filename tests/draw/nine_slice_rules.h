#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "assets/sprites/nine_slice.h"

// What a nine-slice draw shows at a point, worked out from the slicing rules on their own (not
// from the engine's geometry), for the drawing tests to hold pixels against.

struct SliceTrim {
    int32_t x, y, width, height;
};

// One draw: the frame, its settings and the target.
struct SliceDraw {
    int32_t frameWidth, frameHeight;
    int32_t originX, originY;
    std::array<int32_t, 4> insets; // left, top, right, bottom
    std::array<int32_t, 5> modes;  // left, top, right, bottom sides, centre
    double x, y, width, height, degrees;
    bool topLeft;
    SliceTrim trim;
};

// A point shows a frame texel, the background, or lies too close to an edge to call (nearest
// sampling may go either way there).
struct SliceSeen {
    enum Kind { Unsure, Background, Texel } kind;
    int32_t x = 0, y = 0;
    double frameX = 0, frameY = 0; // the point in the frame, before it is taken to its texel
};

namespace nine_slice_rules {

constexpr double kMargin = 0.05;

inline bool NearEdge(double local, double span) { return std::fabs(local) < kMargin || std::fabs(local - span) < kMargin; }
inline bool NearWhole(double v) { return std::fabs(v - std::round(v)) < kMargin; }

// One axis: the insets keep their size, a target too narrow for them cuts them off, and the centre
// takes what is left.
struct Axis {
    double frameSize, nearInset, farInset, targetSize;
    struct Place {
        int32_t slice; // 0 near inset, 1 centre, 2 far inset
        double local, span;
    };
    std::optional<Place> Locate(double t) const {
        if (t < 0 || t >= targetSize) return std::nullopt;
        if (t < nearInset) return Place{0, t, nearInset};
        if (targetSize < nearInset + farInset) return Place{2, t - nearInset, farInset};
        const double farStart = targetSize - farInset;
        if (t >= farStart) return Place{2, t - farStart, farInset};
        return Place{1, t - nearInset, farStart - nearInset};
    }
    double SourceStart(int32_t slice) const { return slice == 0 ? 0.0 : slice == 1 ? nearInset : frameSize - farInset; }
    double SourceSize(int32_t slice) const {
        return slice == 0 ? nearInset : slice == 1 ? frameSize - nearInset - farInset : farInset;
    }
};

// A place inside a slice of source size `size` filled by the mode: the coordinate in the source
// tile, or nothing.
inline std::optional<double> ByMode(int32_t mode, double local, double span, double size) {
    if (!(size > 0)) return std::nullopt;
    switch (mode) {
        case NINE_SLICE_STRETCH: return local * size / span;
        case NINE_SLICE_REPEAT: return std::fmod(local, size);
        case NINE_SLICE_MIRROR: {
            const double tile = std::floor(local / size), inside = std::fmod(local, size);
            return static_cast<int64_t>(tile) % 2 == 1 ? size - inside : inside;
        }
        case NINE_SLICE_HIDDEN: return std::nullopt;
        default: return local < size ? std::optional<double>(local) : std::nullopt;
    }
}

} // namespace nine_slice_rules

// The point (cx, cy) on the target taken back through the placement (turned about the position,
// the origin scaled to the target, mirrored by negative sizes) into the slices.
inline SliceSeen NineSliceSeenAt(const SliceDraw& d, double cx, double cy) {
    using namespace nine_slice_rules;
    const double radians = d.degrees * 3.14159265358979 / 180.0;
    const double c = std::cos(radians), s = std::sin(radians);
    const double dx = cx - d.x, dy = cy - d.y;
    const double px = dx * c - dy * s, py = dx * s + dy * c;
    const Axis across{static_cast<double>(d.frameWidth), static_cast<double>(d.insets[0]),
                      static_cast<double>(d.insets[2]), std::fabs(d.width)};
    const Axis down{static_cast<double>(d.frameHeight), static_cast<double>(d.insets[1]),
                    static_cast<double>(d.insets[3]), std::fabs(d.height)};
    const double originX = d.topLeft ? 0 : across.targetSize / d.frameWidth * d.originX;
    const double originY = d.topLeft ? 0 : down.targetSize / d.frameHeight * d.originY;
    const double tx = (d.width < 0 ? -px : px) + originX, ty = (d.height < 0 ? -py : py) + originY;
    const auto h = across.Locate(tx), v = down.Locate(ty);
    if (!h || !v) {
        const bool near = NearEdge(tx, across.targetSize) || NearEdge(ty, down.targetSize);
        return {near ? SliceSeen::Unsure : SliceSeen::Background};
    }
    if (NearEdge(h->local, h->span) || NearEdge(v->local, v->span)) return {SliceSeen::Unsure};
    const int32_t table[3][3] = {{0, d.modes[1], 0}, {d.modes[0], d.modes[4], d.modes[2]}, {0, d.modes[3], 0}};
    const int32_t mode = table[v->slice][h->slice];
    const auto fx = ByMode(mode, h->local, h->span, across.SourceSize(h->slice));
    const auto fy = ByMode(mode, v->local, v->span, down.SourceSize(v->slice));
    if (!fx || !fy) return {SliceSeen::Background};
    if (NearWhole(*fx) || NearWhole(*fy)) return {SliceSeen::Unsure};
    const double frameX = across.SourceStart(h->slice) + *fx, frameY = down.SourceStart(v->slice) + *fy;
    if (frameX < d.trim.x || frameX >= d.trim.x + d.trim.width || frameY < d.trim.y ||
        frameY >= d.trim.y + d.trim.height)
        return {SliceSeen::Background};
    return {SliceSeen::Texel, static_cast<int32_t>(frameX), static_cast<int32_t>(frameY), frameX, frameY};
}
