/*
 * Lays text out as positioned lines that are drawn by a separate call. Text_LayoutParagraphs
 * decodes a copy of the text into the list's buffer, splits it into paragraphs, wraps them by
 * words if asked, and stores each line's width and position; vertical, then horizontal alignment
 * adjusts these once all lines are known. GR_Text_DrawLines adds an origin and draws them. Lines
 * point into the list's buffer, so the list must stay alive and unchanged in between, and drawing
 * should use the layout's font and character spacing.
 */
#include "draw/text/text_paragraphs.h"

#include <algorithm>
#include <string>

#include "assets/font.h"
#include "draw/text/font_draw.h"
#include "draw/text/text_state.h"
#include "foundation/support_helpers.h"
#include "foundation/text/utf8.h"
#include "graphics/draw_colour.h"

namespace {

constexpr uint32_t kSpace = 32;

bool IsBreak(uint32_t code) {
    return code == 13 || code == 10;
}

struct Paragraph {
    int32_t start;
    int32_t length;
};

// The paragraphs of the codes; every break of a run between them becomes a zero, so each
// paragraph ends in one. A leading break gives an empty first paragraph; a trailing one none.
std::vector<Paragraph> SplitParagraphs(uint32_t* codes, int32_t n) {
    // LF "ab" LF LF "cd" LF gives {0, 0}, {1, 2} and {5, 2}: the doubled break makes no empty
    // paragraph of its own.
    std::vector<Paragraph> paragraphs;
    int32_t start = 0;
    for (int32_t i = 0; i < n;) {
        if (!IsBreak(codes[i])) {
            ++i;
            continue;
        }
        paragraphs.push_back({start, i - start});
        while (i < n && IsBreak(codes[i]))
            codes[i++] = 0;
        start = i;
    }
    if (start < n) paragraphs.push_back({start, n - start});
    return paragraphs;
}

// Runs of spaces inside [from, end) become one space, the rest of the paragraph moving left and
// zeros filling its freed tail; the paragraph's new end.
int32_t SqueezeSpaces(uint32_t* codes, int32_t from, int32_t end) {
    int32_t out = from;
    for (int32_t i = from; i < end; ++i) {
        if (codes[i] == kSpace && out > from && codes[out - 1] == kSpace) continue;
        codes[out++] = codes[i];
    }
    std::fill(codes + out, codes + end, 0u);
    return out;
}

} // namespace

void Text_LayoutParagraphs(const char* text, TStringList& list, const ParagraphLayout& layout,
                           const CFontVT& font, float* widest, float* height) {
    list.Clear();
    float wide = 0.0f, y = 0.0f;
    const float lineSpacing = layout.lineSpacing, paragraphSpacing = layout.paragraphSpacing;
    const float cs = layout.characterSpacing;
    if (text != nullptr) {
        // The '#' conversion writes into its argument, so the caller's const text is copied. The
        // lines point into scratch, not into this copy, which may go out of scope.
        std::string copy(text);
        const int32_t n = Text_ConvertHashNewlines(copy.data());
        list.scratch.resize(static_cast<size_t>(n) + 1);
        uint32_t* codes = list.scratch.data();
        const char* cursor = copy.c_str();
        for (int32_t k = 0; k < n; ++k)
            codes[k] = Utf8_GetChar(&cursor);
        codes[n] = 0;
        const std::vector<Paragraph> paragraphs = SplitParagraphs(codes, n);
        const auto lineHeight = static_cast<float>(font.m_maxGlyphHeight);
        const float gap = static_cast<float>(font.GetShift(kSpace)) + cs;
        auto append = [&](int32_t from, float width, int32_t words) {
            list.lines.push_back(TextLine{.text = codes + from, .y = y, .width = width, .wordCount = words});
            wide = std::max(wide, width);
            y += lineHeight + lineSpacing;
        };
        for (size_t p = 0; p < paragraphs.size(); ++p) {
            const size_t before = list.lines.size();
            int32_t from = paragraphs[p].start;
            int32_t end = from + paragraphs[p].length;
            if (!layout.wrap) {
                append(from, static_cast<float>(font.TextWidth(codes + from, cs)), 0);
            } else {
                while (from < end && codes[from] == kSpace)
                    ++from;
                if (from == end) {
                    // A paragraph of spaces adds no line but still takes up a line's height and
                    // the spacing after it.
                    y += lineHeight + lineSpacing + paragraphSpacing;
                    continue;
                }
                // Has to come before the word loop, which relies on a single space between words
                // and on a zero at the new end.
                end = SqueezeSpaces(codes, from, end);
                int32_t lineStart = from, words = 0;
                float lineWidth = 0.0f;
                for (int32_t at = from; at < end;) {
                    if (codes[at] == kSpace) {
                        ++at;
                        continue;
                    }
                    const int32_t wordStart = at;
                    while (at < end && codes[at] != kSpace)
                        ++at;
                    const float width = font.TextWidthN(codes + wordStart, at - wordStart, cs);
                    // The gap is left out of the test: with a wrap width of 100, words of 60 and
                    // 38 share a line (98), though a gap of 5 then makes lineWidth 103.
                    if (lineWidth + width > static_cast<float>(layout.wrapWidth)) {
                        if (words > 0) {
                            // The single space before the word becomes the finished line's zero;
                            // the word opens the next line, even when it is itself wider than the
                            // limit.
                            codes[wordStart - 1] = 0;
                            append(lineStart, lineWidth, words);
                            lineStart = wordStart;
                            lineWidth = width;
                            words = 1;
                        } else {
                            if (at < end) codes[at] = 0;
                            append(wordStart, width, 1);
                            lineStart = at + 1;
                            lineWidth = 0.0f;
                            words = 0;
                        }
                    } else {
                        lineWidth = words == 0 ? width : lineWidth + gap + width;
                        ++words;
                    }
                }
                // A word that stood alone on the last line leaves nothing after it: no empty line.
                if (words > 0)
                    append(lineStart, font.TextWidthN(codes + lineStart, end - lineStart, cs), words);
            }
            if (list.lines.size() > before && (layout.wrap || p + 1 == paragraphs.size())) {
                list.lines.back().paragraphEnd = true;
                y += paragraphSpacing;
            }
        }
    }
    // Takes off the spacing after the last line. Wrapped, with a glyph height of 20, line spacing
    // 4, paragraph spacing 10 and paragraphs of two lines and one, y ends at 92 and the total is
    // 78.
    const float total = y - lineSpacing - paragraphSpacing;
    if (layout.wrap) {
        // Negative when the text is taller than the box: 100 against 140 gives -40, so middle
        // alignment moves every line up by 20.
        float move = static_cast<float>(layout.boxHeight) - total;
        const int32_t vertical = layout.alignment >> 8;
        if (vertical == kParagraphAlignMiddle)
            move *= 0.5f;
        else if (vertical != kParagraphAlignBottom)
            move = 0.0f;
        if (move != 0.0f)
            for (TextLine& line : list.lines)
                line.y += move;
    }
    const int32_t horizontal = layout.alignment & 0xFF;
    if (horizontal != kParagraphAlignLeft) {
        // Without wrapping the widest line serves as the width to align in, so that line itself
        // gets no shift.
        const float reference = layout.wrap ? static_cast<float>(layout.wrapWidth) : wide;
        for (TextLine& line : list.lines) {
            // Justify shares the slack among the gaps: a width of 200, a line of 170 and four
            // words give 30 / 3 = 10 for each. Unwrapped lines have a word count of 0 and are left
            // alone.
            const float d = reference - line.width;
            if (horizontal == kParagraphAlignRight)
                line.x = d;
            else if (horizontal == kParagraphAlignCentre)
                line.x = d * 0.5f;
            else if (horizontal == kParagraphAlignJustify && !line.paragraphEnd && line.wordCount > 1)
                line.wordSpacing = d / static_cast<float>(line.wordCount - 1);
        }
    }
    if (widest != nullptr) *widest = wide;
    if (height != nullptr) *height = total;
}

void GR_Text_DrawLines(float x, float y, const TStringList& list, float characterSpacing) {
    const CFontVT& font = Text_GetDrawFont();
    const uint32_t colour = Draw_GetColour();
    const float alpha = Draw_GetAlpha();
    for (const TextLine& line : list.lines) {
        if (line.text == nullptr || line.text[0] == 0) continue;
        Font_DrawSpaced(font, x + line.x, y + line.y, line.text, colour, alpha, characterSpacing,
                        line.wordSpacing);
    }
}
