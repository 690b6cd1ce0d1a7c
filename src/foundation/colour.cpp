/*
 * Converts between packed colours, RGB triples and HSV, and blends two colours. The public
 * functions keep no state and wrap a few helpers: ToHSV and FromHSV do the conversions,
 * MergeChannel blends one channel and Pack puts red in the low byte. Hue, saturation and value all
 * run from 0 to 255, so a hue of 255 stands for 360 degrees.
 */
#include "foundation/colour.h"

#include <algorithm>
#include <cmath>

namespace {

float Limit(float v) { return std::clamp(v, 0.0f, 255.0f); }

// The integer part of v * 255 + 0.5, limited to 0..255 (NaN reads as 0).
uint8_t ToChannel(float v) {
    float scaled = v * 255.0f + 0.5f;
    // Written as a negated test so that NaN, which fails every comparison, also returns 0 before
    // the cast.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(scaled);
}

// Rounds half to even in single precision and keeps the low 8 bits; out-of-range and NaN results
// are whatever the conversion gives, never undefined behaviour.
uint8_t MergeChannel(uint8_t x, uint8_t y, float t) {
    // `t` is not limited. Blending 10 and 20 at 0.25 gives 12.5, which rounds to 12; 100 and 200
    // at 2 give 300, which wraps to 44.
    float v = static_cast<float>(x) * (1.0f - t) + static_cast<float>(y) * t;
    float rounded = std::nearbyint(v);
    // Rejects NaN and anything too large for int64_t, where the cast would be undefined.
    if (!(std::fabs(rounded) < 9.0e18f)) return 0;
    return static_cast<uint8_t>(static_cast<int64_t>(rounded) & 0xFF);
}

ColourHSV ToHSV(uint8_t red, uint8_t green, uint8_t blue) {
    float r = red / 255.0f, g = green / 255.0f, b = blue / 255.0f;
    float max = std::max({r, g, b});
    float min = std::min({r, g, b});
    float delta = max - min;
    float h = 0.0f, s = 0.0f;
    // Black skips the division by `max`, and greys skip the one by `delta`; both keep hue 0.
    if (max != 0.0f) {
        s = delta / max;
        if (s != 0.0f) {
            // Exact comparison works because `max` is a copy of one of the three. Pure blue takes
            // the last branch: 240 degrees, stored as 170.
            if (r == max) h = (g - b) * 60.0f / delta;
            else if (g == max) h = (b - r) * 60.0f / delta + 120.0f;
            else h = (r - g) * 60.0f / delta + 240.0f;
            // Reds leaning towards blue come out negative: magenta gives -60, which becomes 300.
            if (h < 0.0f) h += 360.0f;
        }
    }
    return {Limit(h * 255.0f / 360.0f), Limit(s * 255.0f), Limit(max * 255.0f)};
}

struct Channels {
    uint8_t red, green, blue;
};

Channels FromHSV(ColourHSV hsv) {
    float a = hsv.hue * 360.0f / 255.0f;
    // The top of the scale wraps to 0, so hue 255 gives the same red as hue 0.
    if (a == 360.0f) a = 0.0f;
    float s = hsv.saturation / 255.0f;
    float v = hsv.value / 255.0f;
    float r, g, b;
    if (s == 0.0f) {
        r = g = b = v;
    } else {
        // Splits the circle into six sectors of 60 degrees; `i` is the sector and `f` the position
        // within it. Hue 170 at full saturation and value gives 240 degrees, so i = 4, f = 0, p =
        // t = 0, and the result is pure blue.
        a /= 60.0f;
        // Truncation of a value outside int's range picks the "any other" row.
        int i = std::fabs(a) < 1.0e9f ? static_cast<int>(a) : 6;
        float f = a - static_cast<float>(i);
        float p = (1.0f - s) * v;
        float q = (1.0f - f * s) * v;
        float t = (1.0f - (1.0f - f) * s) * v;
        switch (i) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
        }
    }
    return {ToChannel(r), ToChannel(g), ToChannel(b)};
}

uint32_t Pack(uint8_t red, uint8_t green, uint8_t blue) {
    // Red 1, green 2, blue 3 gives 196608 + 512 + 1 = 197121.
    return uint32_t{blue} * 65536u + uint32_t{green} * 256u + red;
}

} // namespace

ColourHSV Colour_ToHSV(uint32_t colour) {
    // Bits above the low 24 are ignored.
    return ToHSV(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

ColourHSV ColourHSV_Set(float hue, float saturation, float value) {
    return {Limit(hue), Limit(saturation), Limit(value)};
}

uint32_t ColourHSV_ToColour(ColourHSV hsv) {
    Channels c = FromHSV(hsv);
    return Pack(c.red, c.green, c.blue);
}

uint32_t Colour_Merge(uint32_t a, uint32_t b, float t) {
    return Pack(MergeChannel(a & 0xFF, b & 0xFF, t), MergeChannel((a >> 8) & 0xFF, (b >> 8) & 0xFF, t),
                MergeChannel((a >> 16) & 0xFF, (b >> 16) & 0xFF, t));
}

// The struct's fields are filled in the order blue, green, red, the reverse of the parameters; the
// other braced ColourRGB results follow the same order.
ColourRGB ColourRGB_Set(uint8_t red, uint8_t green, uint8_t blue) { return {blue, green, red}; }
uint32_t ColourRGB_ToColour(ColourRGB rgb) { return Pack(rgb.red, rgb.green, rgb.blue); }
ColourHSV ColourRGB_ToHSV(ColourRGB rgb) { return ToHSV(rgb.red, rgb.green, rgb.blue); }

ColourRGB ColourHSV_ToRGB(ColourHSV hsv) {
    Channels c = FromHSV(hsv);
    return {c.blue, c.green, c.red};
}

ColourRGB ColourRGB_Merge(ColourRGB a, ColourRGB b, float t) {
    return {MergeChannel(a.blue, b.blue, t), MergeChannel(a.green, b.green, t), MergeChannel(a.red, b.red, t)};
}

// Passing red first puts it in the blue field and blue in the red one, so the two swap.
ColourRGB ColourRGB_Reverse(ColourRGB rgb) { return {rgb.red, rgb.green, rgb.blue}; }
