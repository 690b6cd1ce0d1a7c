/*
 * Classifies a code point as white space, first by a few direct comparisons and then, only above
 * U+00A0, by a scan of inclusive ranges.
 */
#include "script/unicode.h"

namespace {

struct Range {
    int32_t first;
    int32_t last;
};

// Unicode 8.0: Zs, Zl and Zp above U+00A0, every Cf, Cs and Co.
constexpr Range kSpaceRanges[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2064},
    {0x2066, 0x206F},   {0x3000, 0x3000},   {0xD800, 0xF8FF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD},
};

} // namespace

bool Unicode_IsWhiteSpace(int32_t codePoint) {
    // 8232 is U+2028, which the table also covers; this test just answers sooner.
    if (codePoint == 32 || (codePoint >= 9 && codePoint <= 13) || codePoint == 160 || codePoint == 8232) return true;
    // Rejects negative values and the rest of the low range, such as 133, without a scan.
    if (codePoint <= 160) return false;
    for (const Range& range : kSpaceRanges)
        if (codePoint >= range.first && codePoint <= range.last) return true;
    return false;
}
