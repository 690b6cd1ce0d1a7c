#pragma once

#include <cstdint>

// Packed colours are 0x00BBGGRR: red in bits 0-7, green 8-15, blue 16-23 (callers carry alpha
// apart). Hue, saturation and value all run from 0 to 255; a hue of 255 is 360 degrees.
struct ColourHSV {
    float hue;
    float saturation;
    float value;
};

struct ColourRGB {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
};

ColourHSV Colour_ToHSV(uint32_t colour);
// Each component limited to [0, 255].
ColourHSV ColourHSV_Set(float hue, float saturation, float value);
uint32_t ColourHSV_ToColour(ColourHSV hsv);
// Per channel x * (1 - t) + y * t, rounded half to even; t is not limited and a channel that leaves
// 0..255 keeps its low 8 bits.
uint32_t Colour_Merge(uint32_t a, uint32_t b, float t);

ColourRGB ColourRGB_Set(uint8_t red, uint8_t green, uint8_t blue);
uint32_t ColourRGB_ToColour(ColourRGB rgb);
ColourHSV ColourRGB_ToHSV(ColourRGB rgb);
ColourRGB ColourHSV_ToRGB(ColourHSV hsv);
ColourRGB ColourRGB_Merge(ColourRGB a, ColourRGB b, float t);
// The same three bytes in the opposite order.
ColourRGB ColourRGB_Reverse(ColourRGB rgb);
