/*
 * Draws multi-line text with the current font. Each public call passes through one of two block
 * helpers, which split the text, shift the block by the vertical alignment and each line by the
 * horizontal one, and call a supplied lambda for each non-empty line; the entry points differ in
 * that lambda and in where its colours come from. Font and alignments are read from shared draw
 * state at call time, so they must be set beforehand.
 */
#include "draw/text/text_draw.h"

#include <cmath>

#include "assets/font.h"
#include "draw/text/font_draw.h"
#include "draw/text/text_lines.h"
#include "draw/text/text_state.h"
#include "foundation/timing_markers.h"
#include "graphics/draw_colour.h"

namespace {

// The lines' shared placement: their font, the separation, and the vertical alignment's lift.
struct TextBlock {
    const CFontVT* font;
    // The lines point into this list's own scratch buffer, so the block has to outlive the last
    // line drawn.
    TStringList list;
    int32_t separation;
};

void SplitBlock(char* text, int32_t separation, int32_t width, TextBlock* block) {
    block->font = &Text_GetDrawFont();
    Text_SplitLines(text, width, block->list, *block->font);
    // Zero is kept as given and puts every line at the same height; only a negative value means
    // the font's height.
    block->separation = separation < 0 ? block->font->GetHeight() : separation;
}

// The plain forms' offsets in whole pixels: the vertical lift of the block and a line's start.
int32_t BlockLift(const TextBlock& block) {
    const int32_t height = block.list.Count() * block.separation;
    switch (Draw_GetVAlign()) {
    case 1: return height / 2;
    case 2: return height;
    default: return 0;
    }
}

int32_t LineOffset(const CFontVT& font, const uint32_t* line) {
    switch (Draw_GetHAlign()) {
    case 1: return -(font.TextWidth(line, 0.0f) / 2);
    case 2: return -font.TextWidth(line, 0.0f);
    default: return 0;
    }
}

template <typename DrawLine>
void DrawPlainBlock(float x, float y, char* text, int32_t separation, int32_t width, DrawLine drawLine) {
    TextBlock block;
    SplitBlock(text, separation, width, &block);
    y -= static_cast<float>(BlockLift(block));
    for (const TextLine& line : block.list.lines) {
        // An empty line draws nothing but still moves y, so blank lines keep their room.
        if (line.text[0] != 0) drawLine(*block.font, x + static_cast<float>(LineOffset(*block.font, line.text)), y, line.text);
        y += static_cast<float>(block.separation);
    }
}

template <typename DrawLine>
void DrawTurnedBlock(float x, float y, char* text, int32_t separation, int32_t width, float xScale, float yScale,
                     float angle, DrawLine drawLine) {
    TextBlock block;
    SplitBlock(text, separation, width, &block);
    const float radians = angle * 3.1415927f / 180.0f;
    const float s = std::sin(radians), c = std::cos(radians);
    // One line down the turned text. At 90 degrees, with a separation of 20 and a yScale of 1, the
    // step is (20, 0) apart from rounding: the text reads upwards and the next line lies to its
    // right.
    const float stepX = s * yScale * static_cast<float>(block.separation);
    const float stepY = c * yScale * static_cast<float>(block.separation);
    const float lines = static_cast<float>(block.list.Count());
    const int32_t vAlign = Draw_GetVAlign();
    const float lift = vAlign == 1 ? lines * 0.5f : vAlign == 2 ? lines : 0.0f;
    x -= lift * stepX;
    y -= lift * stepY;
    // The glyph scales have the font's own scales folded in, as the Font_ calls expect, while line
    // steps and widths are multiplied by the caller's scale alone.
    const float glyphX = xScale * block.font->m_xScale;
    const float glyphY = yScale * block.font->m_yScale;
    const int32_t hAlign = Draw_GetHAlign();
    for (const TextLine& line : block.list.lines) {
        if (line.text[0] != 0) {
            const float lineWidth = static_cast<float>(block.font->TextWidth(line.text, 0.0f)) * xScale;
            const float along = hAlign == 1 ? -lineWidth * 0.5f : hAlign == 2 ? -lineWidth : 0.0f;
            drawLine(*block.font, x + along * c, y - along * s, line.text, glyphX, glyphY);
        }
        x += stepX;
        y += stepY;
    }
}

} // namespace

void GR_Text_Draw(float x, float y, char* text, int32_t separation, int32_t width) {
    TimingScope marker(kTimingColourText, "Text");
    const uint32_t colour = Draw_GetColour();
    const float alpha = Draw_GetAlpha();
    DrawPlainBlock(x, y, text, separation, width, [&](const CFontVT& font, float lx, float ly, const uint32_t* line) {
        Font_DrawLine(font, lx, ly, line, colour, alpha);
    });
}

void GR_Text_Draw_Colour(float x, float y, char* text, int32_t separation, int32_t width, uint32_t colour1,
                         uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha) {
    TimingScope marker(kTimingColourText, "Text");
    // Each line is a call of its own, so the four colours start afresh on every line. The draw
    // state's colour and alpha are not read.
    DrawPlainBlock(x, y, text, separation, width, [&](const CFontVT& font, float lx, float ly, const uint32_t* line) {
        Font_DrawLineColour(font, lx, ly, line, colour1, colour2, colour3, colour4, alpha);
    });
}

void GR_Text_Draw_Transformed(float x, float y, char* text, int32_t separation, int32_t width, float xScale,
                              float yScale, float angle) {
    TimingScope marker(kTimingColourText, "Text");
    const uint32_t colour = Draw_GetColour();
    const float alpha = Draw_GetAlpha();
    // The angle goes both to the block helper, which places the lines, and through the lambda to
    // the glyphs, which are turned to match.
    DrawTurnedBlock(x, y, text, separation, width, xScale, yScale, angle,
                    [&](const CFontVT& font, float lx, float ly, const uint32_t* line, float gx, float gy) {
                        Font_DrawLineTransformed(font, lx, ly, line, gx, gy, angle, colour, alpha);
                    });
}

void GR_Text_Draw_Transformed_Colour(float x, float y, char* text, int32_t separation, int32_t width, float xScale,
                                     float yScale, float angle, uint32_t colour1, uint32_t colour2,
                                     uint32_t colour3, uint32_t colour4, float alpha) {
    TimingScope marker(kTimingColourText, "Text");
    DrawTurnedBlock(x, y, text, separation, width, xScale, yScale, angle,
                    [&](const CFontVT& font, float lx, float ly, const uint32_t* line, float gx, float gy) {
                        Font_DrawLineTransformedColour(font, lx, ly, line, gx, gy, angle, colour1, colour2, colour3,
                                                       colour4, alpha);
                    });
}
