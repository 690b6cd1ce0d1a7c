#pragma once

#include <cstdint>
#include <vector>

class CFontVT;

// A text split into lines. The lines point into the list's UTF-32 copy of the text, where the
// splitter writes a zero after each line instead of copying it.
struct TextLine {
    uint32_t* text = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    float wordSpacing = 0.0f;
    float width = 0.0f;
    bool paragraphEnd = false;
    int32_t wordCount = 0;
};

struct TStringList {
    std::vector<TextLine> lines;
    std::vector<uint32_t> scratch;

    void Clear() {
        lines.clear();
        scratch.clear();
    }
    int32_t Count() const { return static_cast<int32_t>(lines.size()); }
};

// The characters a wrapped line may break at (no-break spaces are not among them).
bool Text_IsBreakSpace(uint32_t code);

// Splits the UTF-8 text (rewritten in place by the older format's '#' rule) at CR, LF, CR LF and
// LF CR, and with a width of 0 or more also at spaces where the font's advances pass the width.
// A line that starts with no character fitting stops the split with an error-console line; the
// lines made so far stay.
void Text_SplitLines(char* text, int32_t width, TStringList& list, const CFontVT& font);

// The widest line's width after splitting with the width limit (-1: none); 0 for no lines.
int32_t Text_MeasureWidth(char* text, int32_t width, const CFontVT& font);
// 0 for no lines, else the font's height plus the separation (negative: the font's height) for
// every further line.
int32_t Text_MeasureHeight(char* text, int32_t separation, int32_t width, const CFontVT& font);
