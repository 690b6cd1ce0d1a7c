/*
 * Keeps one global record of the draw colour, its alpha byte, the default colour and the corner-id
 * switch, and builds quad colour words from it. The setters keep the top byte of the draw colour
 * equal to the stored alpha byte, whichever of the two changes. Quad colours take their own colour
 * and alpha instead and share just the corner-id switch with the rest.
 */
#include "graphics/draw_colour.h"

#include <cmath>

namespace {

// Both sets of words are built together for one alpha, so switching corner ids on or off needs no
// rebuild.
struct QuadColourCache {
    float alpha;
    uint32_t plain[4];
    uint32_t cornerIds[4];
};

QuadColourCache WhiteQuadColours(float alpha) {
    QuadColourCache cache{};
    cache.alpha = alpha;
    const uint32_t plain = Alpha_ToQuadByte(alpha) << 24 | 0xFFFFFFu;
    // Clears the lowest bit of red and of blue, so that each corner's id bits start from zero. At
    // alpha 1 the corners become FFFEFFFE, FFFEFFFF, FFFFFFFE and FFFFFFFF.
    const uint32_t c = plain & 0xFFFEFFFEu;
    for (uint32_t& word : cache.plain) word = plain;
    cache.cornerIds[0] = c;
    cache.cornerIds[1] = c | 1u;
    cache.cornerIds[2] = c | 0x10000u;
    cache.cornerIds[3] = c | 0x10001u;
    return cache;
}

struct DrawColourState {
    uint32_t colour = 0xFF000000u;
    uint32_t alphaByte = 255;
    uint32_t defaultColour = 0x000000u;
    bool cornerIds = false;
    QuadColourCache white = WhiteQuadColours(1.0f);
    // The words of a quad that is not white, which are not cached.
    uint32_t tinted[4] = {};
};

DrawColourState g_drawColour;

} // namespace

uint32_t Alpha_ToByte(float alpha) {
    // The negated test also catches NaN, which fails every comparison and must not reach the cast.
    if (!(alpha > 0.0f)) return 0;
    if (alpha >= 1.0f) return 255;
    return static_cast<uint32_t>(alpha * 255.0f);
}

uint32_t Alpha_ToQuadByte(float alpha) {
    const float scaled = alpha * 255.0f;
    if (!(scaled >= 0.0f)) return 0;
    if (scaled >= 256.0f) return 255;
    return static_cast<uint32_t>(scaled);
}

uint32_t Alpha_ToRoundedByte(float alpha) {
    if (!(alpha > 0.0f)) return 0;
    if (alpha >= 1.0f) return 255;
    // An alpha of 0.5 gives 127.5 and so 128 here, where the truncating forms give 127.
    return static_cast<uint32_t>(std::lround(alpha * 255.0f));
}

uint32_t Draw_GetColour() { return g_drawColour.colour; }
void Draw_SetColour(uint32_t colour) { g_drawColour.colour = Colour_WithAlpha(colour, g_drawColour.alphaByte); }

void Draw_SetAlpha(float alpha) {
    g_drawColour.alphaByte = Alpha_ToByte(alpha);
    g_drawColour.colour = Colour_WithAlpha(g_drawColour.colour, g_drawColour.alphaByte);
}
float Draw_GetAlpha() { return static_cast<float>(g_drawColour.alphaByte) / 255.0f; }

void Draw_SetColourBytes(uint32_t high, uint32_t middle, uint32_t low) {
    g_drawColour.colour = Colour_PackWithAlpha(high, middle, low, g_drawColour.alphaByte);
}
void Draw_SetColourBytesAlpha(uint32_t high, uint32_t middle, uint32_t low, float alpha) {
    // The alpha goes first because the packing that follows puts the stored alpha byte on top.
    Draw_SetAlpha(alpha);
    Draw_SetColourBytes(high, middle, low);
}
uint8_t Draw_GetRed() { return static_cast<uint8_t>(g_drawColour.colour); }
uint8_t Draw_GetGreen() { return static_cast<uint8_t>(g_drawColour.colour >> 8); }
uint8_t Draw_GetBlue() { return static_cast<uint8_t>(g_drawColour.colour >> 16); }

uint32_t Draw_GetDefaultColour() { return g_drawColour.defaultColour; }
void Draw_SetDefaultColour(uint32_t colour) { g_drawColour.defaultColour = colour & 0x00FFFFFFu; }

void Draw_SetCornerIds(bool on) { g_drawColour.cornerIds = on; }
bool Draw_GetCornerIds() { return g_drawColour.cornerIds; }

const uint32_t* Draw_GetQuadColours(uint32_t colour, float alpha) {
    DrawColourState& state = g_drawColour;
    if ((colour & 0xFFFFFFu) == 0xFFFFFFu) {
        // The comparison is with the alpha the cache was built for, not the last one asked for, so
        // a slow fade cannot drift away in tiny steps.
        if (std::fabs(static_cast<double>(alpha) - static_cast<double>(state.white.alpha)) > 0.0001)
            state.white = WhiteQuadColours(alpha);
        return state.cornerIds ? state.white.cornerIds : state.white.plain;
    }
    const uint32_t b = Colour_WithAlpha(colour, Alpha_ToQuadByte(alpha));
    if (!state.cornerIds) {
        for (uint32_t& word : state.tinted) word = b;
    } else {
        // With both id bits cleared, the additions below cannot carry into a neighbouring bit:
        // FF205081 gives FF205080, FF205081, FF215080 and FF215081.
        const uint32_t c = b & 0xFFFEFFFEu;
        state.tinted[0] = c;
        state.tinted[1] = c + 1u;
        state.tinted[2] = c + 0x10000u;
        state.tinted[3] = b | 0x10001u;
    }
    return state.tinted;
}

float Draw_GetQuadColourCacheAlpha() { return g_drawColour.white.alpha; }

void Draw_ResetColour() { g_drawColour = DrawColourState{}; }
