/*
 * Breaks text into lines by decoding it once into the list's UTF-32 buffer and writing zeros over
 * the places where lines end. Text_SplitLines does this work, with a shorter path when there is no
 * width limit; the two measure functions run it on a temporary list and read the result. All three
 * rewrite the caller's text, and the lines stay usable only while the list's buffer is neither
 * resized nor cleared.
 */
#include "draw/text/text_lines.h"

#include <algorithm>

#include "assets/font.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/support_helpers.h"
#include "foundation/text/console.h"
#include "foundation/text/utf8.h"
#include "script/debug/call_stack.h"

namespace {

constexpr int32_t kNoLimit = 10000000;
constexpr uint32_t kCarriageReturn = 13;
constexpr uint32_t kLineFeed = 10;

bool IsLineBreak(uint32_t code) { return code == kCarriageReturn || code == kLineFeed; }

// The second half of a CR LF or LF CR pair: no line of its own.
bool IsPairTail(uint32_t lastBreak, uint32_t code) {
    return (lastBreak == kLineFeed && code == kCarriageReturn) || (lastBreak == kCarriageReturn && code == kLineFeed);
}

void ReportUnfit(const char* text, int32_t width) {
    char* stack = VM_GetCallStack();
    ErrorConsole->Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, width,
                         stack != nullptr ? stack : "");
    MemoryManager_Free(stack);
}

} // namespace

// Zero, the line terminator, also gives true. The no-break codes 0xA0, 0x2007 and 0x202F give
// false.
bool Text_IsBreakSpace(uint32_t code) {
    if (code == 0 || (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85) return true;
    if (code == 0x1680 || code == 0x180E) return true;
    if (code >= 0x2000 && code <= 0x200D) return code != 0x2007;
    return code == 0x2028 || code == 0x2029 || code == 0x205F || code == 0x3000;
}

void Text_SplitLines(char* text, int32_t width, TStringList& list, const CFontVT& font) {
    list.Clear();
    const int32_t n = Text_ConvertHashNewlines(text);
    if (n < 1) return;
    // Sized once, before any line is made, because lines keep raw pointers into the buffer. The
    // extra code holds a zero, which lets codes[i + 1] be read at the last character.
    list.scratch.resize(static_cast<size_t>(n) + 1);
    uint32_t* codes = list.scratch.data();
    const char* cursor = text;
    for (int32_t k = 0; k < n; ++k) codes[k] = Utf8_GetChar(&cursor);
    codes[n] = 0;
    auto addLine = [&](int32_t from) { list.lines.push_back(TextLine{.text = codes + from}); };

    const int32_t limit = width < 0 ? kNoLimit : width;
    int32_t start = 0;
    int32_t i = 0;
    uint32_t lastBreak = codes[0];
    while (start < n) {
        int32_t sum = 0;
        i = start;
        if (limit == kNoLimit) {
            for (; i < n && !IsLineBreak(codes[i]); ++i) lastBreak = codes[i + 1];
            // Only a line that starts on a break can match here: after any other character
            // lastBreak equals codes[i]. In "a" CR LF "b", CR ends the first line and LF is then
            // skipped.
            if (IsPairTail(lastBreak, codes[i])) {
                start = ++i;
                continue;
            }
            lastBreak = codes[i];
            codes[i] = 0;
            addLine(start);
            start = i = i + 1;
            continue;
        }
        // Leading spaces stay in the line but are not measured.
        while (i < n && codes[i] == 0x20) ++i;
        // With advances of 10 and a width of 35, "ab cd" stops after the c at 40; the step back
        // and the search for a space then cut at index 2, giving "ab" and "cd".
        for (; sum < limit && i < n && !IsLineBreak(codes[i]); ++i) {
            sum += font.GetShift(codes[i]);
            lastBreak = codes[i + 1];
        }
        if (IsPairTail(lastBreak, codes[i])) {
            start = ++i;
            continue;
        }
        // The character that crossed the limit starts the next line; reaching it exactly keeps it.
        if (sum > limit) --i;
        if (IsLineBreak(codes[i])) {
            codes[i] = 0;
            addLine(start);
            start = i = i + 1;
            continue;
        }
        if (i == start) {
            ReportUnfit(text, width);
            return;
        }
        if (i < n && !Text_IsBreakSpace(codes[i])) {
            // A space at the start itself does not count, as cutting there would leave an empty
            // line.
            int32_t space = i - 1;
            while (space > start && codes[space] != 0x20) --space;
            if (space > start) {
                i = space;
            } else {
                // A word longer than the width overflows its line up to the next break.
                while (i < n && !Text_IsBreakSpace(codes[i])) ++i;
            }
        }
        int32_t end = i;
        while (end > start && Text_IsBreakSpace(codes[end - 1])) --end;
        codes[end] = 0;
        codes[i] = 0;
        addLine(start);
        start = i = i + 1;
    }
}

int32_t Text_MeasureWidth(char* text, int32_t width, const CFontVT& font) {
    TStringList list;
    Text_SplitLines(text, width, list, font);
    int32_t widest = 0;
    for (const TextLine& line : list.lines) widest = std::max(widest, font.TextWidth(line.text, 0.0f));
    return widest;
}

int32_t Text_MeasureHeight(char* text, int32_t separation, int32_t width, const CFontVT& font) {
    TStringList list;
    Text_SplitLines(text, width, list, font);
    if (list.Count() == 0) return 0;
    const int32_t height = font.GetHeight();
    const int32_t step = separation == -1 ? height : separation;
    return height + step * (list.Count() - 1);
}
