#pragma once

#include <cstdint>

#include "draw/text/text_lines.h"

// Text laid out in a box as paragraphs (at CR and LF) of lines, for the text tracks of sequences,
// measured with the current text font. Alignment word: bits 0-7 horizontal (0 left, 1 centre,
// 2 right, 3 justify), bits 8 and up vertical (1 middle, 2 bottom, else top).

constexpr int32_t kParagraphAlignLeft = 0;
constexpr int32_t kParagraphAlignCentre = 1;
constexpr int32_t kParagraphAlignRight = 2;
constexpr int32_t kParagraphAlignJustify = 3;
constexpr int32_t kParagraphAlignMiddle = 1;
constexpr int32_t kParagraphAlignBottom = 2;

struct ParagraphLayout {
    int32_t wrapWidth = -1;
    int32_t boxHeight = -1;
    int32_t alignment = 0;
    bool wrap = false;
    float characterSpacing = 0.0f;
    float lineSpacing = 0.0f;
    float paragraphSpacing = 0.0f;
};

// Fills the list (emptied first) from the UTF-8 text with the font. Without wrapping every
// paragraph is one line; with it, words join a line while they fit the wrap width (the gap
// between words not counted), a word alone wider than the width stands on its own line, runs of
// spaces are kept as one, and vertical alignment moves the lines within the box height. The layout
// does not bound the lines by the box. Writes the widest line's width and the total height when
// asked. Null text gives an empty list.
void Text_LayoutParagraphs(const char* text, TStringList& list, const ParagraphLayout& layout,
                           const CFontVT& font, float* widest, float* height);

// Every non-empty line at (x + its x, y + its y) with the current text font, the draw colour and
// alpha, the character spacing and the line's own word spacing.
void GR_Text_DrawLines(float x, float y, const TStringList& list, float characterSpacing);
