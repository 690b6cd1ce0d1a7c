#pragma once

#include <cstdint>

// The draw colour and alpha that drawing without a colour of its own uses, and the colour words of
// textured quads. Colours are 0x00BBGGRR; a vertex colour carries the alpha byte on top, so that
// its bytes in memory are red, green, blue, alpha. One record holds all of it (draw_colour.cpp);
// the game's options set the colour, so it goes back to its start when the package goes.

// The draw colour word: the colour with the current alpha byte on top.
uint32_t Draw_GetColour();
// Sets the colour bits; the alpha byte stays.
void Draw_SetColour(uint32_t colour);
// The alpha byte becomes `Alpha_ToByte(alpha)`, in the colour word too.
void Draw_SetAlpha(float alpha);
// The alpha byte / 255.
float Draw_GetAlpha();
// The colour packed from three bytes (high, middle, low = blue, green, red), the alpha byte on top;
// the second form sets the alpha first.
void Draw_SetColourBytes(uint32_t high, uint32_t middle, uint32_t low);
void Draw_SetColourBytesAlpha(uint32_t high, uint32_t middle, uint32_t low, float alpha);
uint8_t Draw_GetRed();
uint8_t Draw_GetGreen();
uint8_t Draw_GetBlue();

// What the draw reset and the game's preparation restore; the game options' "@@DrawColour" sets
// both colours.
uint32_t Draw_GetDefaultColour();
void Draw_SetDefaultColour(uint32_t colour);

// While on, textured quads carry their corner in the lowest bit of red (corners 1 and 3) and of
// blue (corners 2 and 3), so that a shader can tell the corners apart.
void Draw_SetCornerIds(bool on);
bool Draw_GetCornerIds();

// The four corner colours of a textured quad, in corner order (top-left, top-right, bottom-right,
// bottom-left), with the corner ids while they are on. White (the low 24 bits all set) is the
// common case and comes from a cache keyed on the alpha: an alpha within 0.0001 of the cached one
// answers the cached words. The four words stay valid until the next call.
const uint32_t* Draw_GetQuadColours(uint32_t colour, float alpha);
// The alpha the white cache was last built for.
float Draw_GetQuadColourCacheAlpha();

// Everything back to its start: opaque black, a black default, alpha 1, corner ids off.
void Draw_ResetColour();

// Colour words.
constexpr uint32_t Draw_MakeColour(uint32_t red, uint32_t green, uint32_t blue) {
    return (blue & 0xFFu) << 16 | (green & 0xFFu) << 8 | (red & 0xFFu);
}
constexpr uint32_t Colour_WithAlpha(uint32_t colour, uint32_t alphaByte) {
    return alphaByte << 24 | (colour & 0xFFFFFFu);
}
constexpr uint32_t Colour_PackWithAlpha(uint32_t high, uint32_t middle, uint32_t low, uint32_t alphaByte) {
    return alphaByte << 24 | (high & 0xFFu) << 16 | (middle & 0xFFu) << 8 | (low & 0xFFu);
}
constexpr uint32_t Colour_Identity(uint32_t colour) { return colour; }
// The alpha limited to 0..1, times 255, truncated (NaN counts as 0).
uint32_t Alpha_ToByte(float alpha);
// The quads' own alpha byte: alpha x 255 truncated, 255 from 256 on, 0 below 0 (NaN too).
uint32_t Alpha_ToQuadByte(float alpha);
// The same limits with alpha x 255 rounded to the nearest byte (tiled and general quads).
uint32_t Alpha_ToRoundedByte(float alpha);
