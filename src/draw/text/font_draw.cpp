/*
 * Draws one line of text, given as zero-terminated 32-bit codes, in a texture font or a sprite
 * font. The Font_Draw functions choose by m_spriteIndex: DrawSpriteGlyphs draws sprite frames, and
 * DrawGlyphs writes textured quads. Both move a pen along a baseline that may be turned, and both
 * can shade the line by blending four colours over its length. ShadingOf must measure the line
 * before ShadeGlyph can place a glyph in it. Texture glyphs carry alpha in their corner words,
 * while sprite glyphs take it as a separate value.
 */
#include "draw/text/font_draw.h"

#include <cmath>

#include "assets/font.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/sprites/sprite_draw.h"
#include "foundation/colour.h"
#include "graphics/draw_colour.h"
#include "graphics/textures/texture_draw.h"

namespace {

// Where a font's glyph images lie: the texture with its texel size and the region's origin.
struct GlyphSource {
    // Usable only after FindGlyphSource has returned true.
    const TextureEntry* texture = nullptr;
    float originX = 0.0f;
    float originY = 0.0f;
    // Extra texels round each glyph; stays 0 for a font without a sheet.
    float border = 0.0f;
};

// False when there is no texture entry or its device texture is not there, and the line is then
// not drawn.
bool FindGlyphSource(const CFontVT& font, GlyphSource* source) {
    int32_t id = font.m_texture;
    if (font.m_sheet != nullptr) {
        id = font.m_sheet->texture;
        source->originX = font.m_sheet->sourceX;
        source->originY = font.m_sheet->sourceY;
        source->border = font.m_glyphBorder;
    }
    // A negative id means no texture and must not reach the lookup.
    source->texture = id >= 0 ? Texture_GetEntry(id) : nullptr;
    return source->texture != nullptr && source->texture->device != nullptr;
}

// The colours' place in the line: the corners of every glyph from its advance within the line.
struct LineShading {
    // Corners run round the quad: 0 to 1 is blended along one edge and 3 to 2 along the opposite
    // one.
    uint32_t colours[4];
    float total = 0.0f;
    uint32_t alphaByte = 0;
};

// Measures the line by its shifts alone, without kerning or added spacing. The sum is cut to a
// whole number after each glyph: two shifts of 7 at scale 1.5 give 10, then 20, not 21.
LineShading ShadingOf(const CFontVT& font, const uint32_t* text, float xScale, const uint32_t colours[4]) {
    LineShading shading{{colours[0], colours[1], colours[2], colours[3]}};
    // The first colour's alpha byte serves all four corners.
    shading.alphaByte = colours[0] & 0xFF000000u;
    int32_t total = 0;
    for (const uint32_t* p = text; *p != 0; ++p)
        total = static_cast<int32_t>(static_cast<float>(font.GetShift(*p)) * xScale + static_cast<float>(total));
    shading.total = static_cast<float>(total);
    return shading;
}

void ShadeGlyph(const LineShading& shading, float before, float advance, uint32_t out[4]) {
    // With a total of 40, a glyph starting at 10 and advancing 10 covers 0.25 to 0.5 of the blend.
    // A total of 0 gives 0 for both ends and avoids the division.
    const float from = shading.total > 0.0f ? before / shading.total : 0.0f;
    const float to = shading.total > 0.0f ? (before + advance) / shading.total : 0.0f;
    // The merge blends the colour bytes alone; the alpha byte goes back on top.
    out[0] = Colour_Merge(shading.colours[0], shading.colours[1], from) | shading.alphaByte;
    out[1] = Colour_Merge(shading.colours[0], shading.colours[1], to) | shading.alphaByte;
    out[2] = Colour_Merge(shading.colours[3], shading.colours[2], to) | shading.alphaByte;
    out[3] = Colour_Merge(shading.colours[3], shading.colours[2], from) | shading.alphaByte;
}

// The one walk every form shares. With `scaledMargins` the one-pixel margins scale with the glyph
// (the transformed forms); plain drawing keeps them one screen pixel wide.
// Spacing, when given, moves the pen on after every glyph and further after every space, and puts
// the line's top at the font's tallest glyph instead of the ascender offset.
struct GlyphSpacing {
    // Both are in drawing units and are not multiplied by the font's scale.
    float character = 0.0f;
    float word = 0.0f;
};

void DrawGlyphs(const CFontVT& font, float x, float y, const uint32_t* text, float xScale, float yScale,
                float angleDegrees, bool scaledMargins, const uint32_t colours[4], bool shaded,
                const GlyphSpacing* spacing = nullptr) {
    if (text == nullptr) return;
    GlyphSource source;
    if (!FindGlyphSource(font, &source)) return;
    // Below a thousandth of a degree the line counts as straight, with sine and cosine exactly 0
    // and 1.
    const bool turned = std::fabs(angleDegrees) >= 0.001f;
    const float radians = angleDegrees * 0.017453292f;
    const float s = turned ? std::sin(radians) : 0.0f;
    const float c = turned ? std::cos(radians) : 1.0f;
    // The ascender offset moves the line against its down direction (s, c).
    if (spacing != nullptr) {
        // A tallest glyph of 20, an ascender of 14 and an offset of 2 move the line down by 4
        // times yScale. Only y changes, which fits the one spaced caller, whose angle is 0.
        y += static_cast<float>(font.m_maxGlyphHeight - font.m_ascender - font.m_ascenderOffset) * yScale;
    } else {
        // At angle 0 only y moves; at 90 degrees only x does.
        x -= static_cast<float>(font.m_ascenderOffset) * yScale * s;
        y -= static_cast<float>(font.m_ascenderOffset) * yScale * c;
    }
    const LineShading shading = shaded ? ShadingOf(font, text, xScale, colours) : LineShading{};
    float before = 0.0f;
    const float b = source.border;
    const FontGlyph* previous = nullptr;
    uint32_t previousCode = 0;
    for (const uint32_t* p = text; *p != 0; ++p) {
        const FontGlyph* glyph = font.GetGlyph(*p);
        // A character without a glyph takes no room and breaks the kerning pair, so its neighbours
        // are not kerned against each other.
        if (glyph == nullptr) {
            previous = nullptr;
            continue;
        }
        int32_t kerning = 0;
        // The pairs are stored with the current glyph and searched by the code before it. The pen
        // moves before this glyph is placed, but `before` does not, so the shading ignores
        // kerning.
        if (previous != nullptr && font.FindKerning(previousCode, glyph, &kerning)) {
            x += static_cast<float>(kerning) * xScale * c;
            y -= static_cast<float>(kerning) * xScale * s;
        }
        previous = glyph;
        previousCode = *p;

        float left, top, right, bottom;
        if (scaledMargins) {
            // With offset 2, xScale 3 and no border, this form starts at 3, its margin scaled too,
            // while the plain form starts at 5.
            left = static_cast<float>(glyph->offset - 1) * xScale - b;
            top = -yScale - b;
        } else {
            left = static_cast<float>(glyph->offset) * xScale - 1.0f - b;
            top = -1.0f - b;
        }
        // The 2 is the margin on both sides: a glyph 8 wide at scale 1 gives a quad 10 wide, plus
        // twice the border.
        right = left + static_cast<float>(glyph->w + 2) * xScale + 2.0f * b;
        bottom = top + static_cast<float>(glyph->h + 2) * yScale + 2.0f * b;
        // The edges are relative to the pen, so a turned glyph keeps its place on the turned
        // baseline.
        const QuadCorners corners = Quad_Turned(x, y, left, top, right, bottom, turned ? radians : 0.0f, 0.001f);
        // The texture area grows by the same margin and border as the quad. Origin 100, glyph x
        // 10, width 8 and no border span texels 109 to 119; changing one side alone would stretch
        // the glyph.
        const float u0 = (source.originX + glyph->x - 1 - b) * source.texture->texelWidth;
        const float v0 = (source.originY + glyph->y - 1 - b) * source.texture->texelHeight;
        const float u1 = (source.originX + glyph->x - 1 + (glyph->w + 2) + b) * source.texture->texelWidth;
        const float v1 = (source.originY + glyph->y - 1 + (glyph->h + 2) + b) * source.texture->texelHeight;
        float advance = static_cast<float>(glyph->shift) * xScale;
        if (shaded) {
            uint32_t shade[4];
            ShadeGlyph(shading, before, advance, shade);
            Quad_Write(source.texture->device, corners, u0, v0, u1, v1, shade);
        } else {
            Quad_Write(source.texture->device, corners, u0, v0, u1, v1, colours);
        }
        // Added after shading, so the colours use the glyph's own advance. At a space, a shift of
        // 8 with character 1 and word 3 moves the pen 12.
        if (spacing != nullptr) advance += spacing->character + (*p == 32 ? spacing->word : 0.0f);
        before += advance;
        x += advance * c;
        // Screen y grows downwards, so a positive angle makes the line climb.
        y -= advance * s;
    }
}

// A sprite font's glyphs are its sprite's frames, drawn as sprites along the baseline: a space only
// advances, and there is no kerning. The shaded forms draw each frame whole by its top-left corner
// with the corner colours of its place in the line; the others as the sprite draws (its origin
// counted). Nothing once the sprite has gone.
void DrawSpriteGlyphs(const CFontVT& font, float x, float y, const uint32_t* text, float xScale, float yScale,
                      float angleDegrees, const uint32_t colours[4], bool shaded, float alpha,
                      float characterSpacing = 0.0f) {
    // Looked up on each call instead of being kept, since the font can outlive its sprite.
    CSprite* sprite = Sprite_Data(font.m_spriteIndex);
    if (sprite == nullptr || text == nullptr) return;
    const bool turned = std::fabs(angleDegrees) >= 0.001f;
    const float radians = angleDegrees * 0.017453292f;
    const float s = turned ? std::sin(radians) : 0.0f;
    const float c = turned ? std::cos(radians) : 1.0f;
    const LineShading shading = shaded ? ShadingOf(font, text, xScale, colours) : LineShading{};
    float before = 0.0f;
    for (const uint32_t* p = text; *p != 0; ++p) {
        const FontGlyph* glyph = font.GetGlyph(*p);
        if (glyph == nullptr) continue;
        // The spacing is part of the advance here, so it would also count in a shaded glyph's
        // place.
        const float advance = static_cast<float>(glyph->shift) * xScale + characterSpacing;
        if (glyph->code != 32) {
            // The glyph's offset is laid along the turned baseline, not along screen x.
            const float along = static_cast<float>(glyph->offset) * xScale;
            const float gx = x + along * c, gy = y - along * s;
            if (shaded) {
                uint32_t shade[4];
                ShadeGlyph(shading, before, advance, shade);
                // glyph->w is the frame index here, not a width; the part drawn is the full sprite
                // size.
                Sprite_DrawGeneral(sprite, glyph->w, 0.0f, 0.0f, static_cast<float>(sprite->m_width),
                                   static_cast<float>(sprite->m_height), gx, gy, xScale, yScale, angleDegrees,
                                   shade[0] & 0xFFFFFFu, shade[1] & 0xFFFFFFu, shade[2] & 0xFFFFFFu,
                                   shade[3] & 0xFFFFFFu, alpha);
            } else {
                // Unshaded callers fill the four colours alike, so the first is enough; its top
                // byte is cleared because alpha goes separately.
                Sprite_Draw(sprite, static_cast<float>(glyph->w), gx, gy, xScale, yScale, angleDegrees,
                            colours[0] & 0xFFFFFFu, alpha);
            }
        }
        before += advance;
        x += advance * c;
        y -= advance * s;
    }
}

// The four corner words of one colour with the alpha byte on top (and the corner ids when on).
const uint32_t* PlainCorners(uint32_t colour, float alpha) { return Draw_GetQuadColours(colour, alpha); }

// Four colours with the alpha byte; corner ids do not apply to shaded text.
void ShadedCorners(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha, uint32_t out[4]) {
    // Asking for colour 0 yields the alpha byte by the same conversion plain text uses.
    const uint32_t* alphaOnly = Draw_GetQuadColours(0, alpha);
    const uint32_t alphaByte = alphaOnly[0] & 0xFF000000u;
    out[0] = (c1 & 0xFFFFFFu) | alphaByte;
    out[1] = (c2 & 0xFFFFFFu) | alphaByte;
    out[2] = (c3 & 0xFFFFFFu) | alphaByte;
    out[3] = (c4 & 0xFFFFFFu) | alphaByte;
}

} // namespace

void Font_DrawLine(const CFontVT& font, float x, float y, const uint32_t* text, uint32_t colour, float alpha) {
    const uint32_t plain[4] = {colour, colour, colour, colour};
    // Sprite fonts get the bare colour and the alpha apart, since the sprite calls take both.
    if (font.m_spriteIndex >= 0) return DrawSpriteGlyphs(font, x, y, text, font.m_xScale, font.m_yScale, 0.0f, plain, false, alpha);
    DrawGlyphs(font, x, y, text, font.m_xScale, font.m_yScale, 0.0f, false, PlainCorners(colour, alpha), false);
}

void Font_DrawLineColour(const CFontVT& font, float x, float y, const uint32_t* text, uint32_t colour1,
                         uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha) {
    const uint32_t given[4] = {colour1, colour2, colour3, colour4};
    if (font.m_spriteIndex >= 0) return DrawSpriteGlyphs(font, x, y, text, font.m_xScale, font.m_yScale, 0.0f, given, true, alpha);
    uint32_t corners[4];
    // Must come before DrawGlyphs, which takes the line's alpha byte from the first corner.
    ShadedCorners(colour1, colour2, colour3, colour4, alpha, corners);
    DrawGlyphs(font, x, y, text, font.m_xScale, font.m_yScale, 0.0f, false, corners, true);
}

void Font_DrawLineTransformed(const CFontVT& font, float x, float y, const uint32_t* text, float xScale,
                              float yScale, float angle, uint32_t colour, float alpha) {
    const uint32_t plain[4] = {colour, colour, colour, colour};
    if (font.m_spriteIndex >= 0) return DrawSpriteGlyphs(font, x, y, text, xScale, yScale, angle, plain, false, alpha);
    // The given scales replace the font's own m_xScale and m_yScale; they are not multiplied
    // together.
    DrawGlyphs(font, x, y, text, xScale, yScale, angle, true, PlainCorners(colour, alpha), false);
}

void Font_DrawLineTransformedColour(const CFontVT& font, float x, float y, const uint32_t* text, float xScale,
                                    float yScale, float angle, uint32_t colour1, uint32_t colour2,
                                    uint32_t colour3, uint32_t colour4, float alpha) {
    // The sprite path takes the colours as given, because DrawSpriteGlyphs masks off their top
    // bytes itself.
    const uint32_t given[4] = {colour1, colour2, colour3, colour4};
    if (font.m_spriteIndex >= 0) return DrawSpriteGlyphs(font, x, y, text, xScale, yScale, angle, given, true, alpha);
    uint32_t corners[4];
    ShadedCorners(colour1, colour2, colour3, colour4, alpha, corners);
    DrawGlyphs(font, x, y, text, xScale, yScale, angle, true, corners, true);
}

void Font_DrawSpaced(const CFontVT& font, float x, float y, const uint32_t* text, uint32_t colour, float alpha,
                     float characterSpacing, float wordSpacing) {
    const uint32_t plain[4] = {colour, colour, colour, colour};
    // A sprite font takes the character spacing only; the word spacing goes to texture fonts.
    if (font.m_spriteIndex >= 0)
        return DrawSpriteGlyphs(font, x, y, text, font.m_xScale, font.m_yScale, 0.0f, plain, false, alpha,
                                characterSpacing);
    const GlyphSpacing spacing{characterSpacing, wordSpacing};
    // Passing `spacing`, even with both values 0, also switches how the line's top is placed.
    DrawGlyphs(font, x, y, text, font.m_xScale, font.m_yScale, 0.0f, false, PlainCorners(colour, alpha), false,
               &spacing);
}
