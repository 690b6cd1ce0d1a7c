#pragma once

#include <cstdint>

class CFontVT;

// One line of a font's glyphs written straight into the vertex batch, two triangles a glyph. Each
// quad covers the glyph's image widened by one pixel on every side (and the font's glyph border),
// which keeps the filtered edge pixels. Kerning moves the pen; a code the font lacks is skipped. A
// font whose sheet has no live texture advances nothing and draws nothing. A sprite font draws its
// sprite's frames instead (a space only advances; no kerning).

// Plain: the font's own scales, every corner in the colour with the alpha.
void Font_DrawLine(const CFontVT& font, float x, float y, const uint32_t* text, uint32_t colour, float alpha);
// Shaded along the line: the top edge runs from colour 1 to colour 2, the bottom from colour 4 to
// colour 3, by each glyph's place in the line's width.
void Font_DrawLineColour(const CFontVT& font, float x, float y, const uint32_t* text, uint32_t colour1,
                         uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha);
// Scaled by (xScale, yScale), which include the font's scales, and turned by the angle in degrees
// about each glyph's pen along the baseline; the colour-shaded form with four colours.
void Font_DrawLineTransformed(const CFontVT& font, float x, float y, const uint32_t* text, float xScale,
                              float yScale, float angle, uint32_t colour, float alpha);
void Font_DrawLineTransformedColour(const CFontVT& font, float x, float y, const uint32_t* text, float xScale,
                                    float yScale, float angle, uint32_t colour1, uint32_t colour2,
                                    uint32_t colour3, uint32_t colour4, float alpha);
// The plain form for laid-out paragraphs: the line's top at the font's tallest glyph, and the pen
// moved on by the character spacing after every glyph and by the word spacing after every space
// (a sprite font takes the character spacing only).
void Font_DrawSpaced(const CFontVT& font, float x, float y, const uint32_t* text, uint32_t colour, float alpha,
                     float characterSpacing, float wordSpacing);
