/*
 * Looks up per-character records through a two-stage table and splits code points into UTF-16
 * units. Case mapping and the white space test share Unicode_GetProperty, which answers with a
 * record whatever the input.
 */
#include "script/values/unicode.h"

const UnicodeProperty* Unicode_GetProperty(int32_t codePoint) {
    // The cast makes a negative code point huge, so one comparison sends both ends out of range to
    // record 0.
    const auto cp = static_cast<uint32_t>(codePoint);
    if (cp > 0x10FFFF) return &UnicodeRecords[0];
    return &UnicodeRecords[UnicodeStage2[UnicodeStage1[cp >> 8] + (cp & 0xFF)]];
}

int32_t Unicode_ToUpper(int32_t codePoint) {
    const int32_t upper = Unicode_GetProperty(codePoint)->upper;
    return upper != -1 ? upper : codePoint;
}

int32_t Unicode_ToLower(int32_t codePoint) {
    const int32_t lower = Unicode_GetProperty(codePoint)->lower;
    return lower != -1 ? lower : codePoint;
}

bool Unicode_IsWhiteSpace(int32_t codePoint) {
    if (codePoint == 32 || (codePoint >= 9 && codePoint <= 13) || codePoint == 160 || codePoint == 8232) return true;
    if (codePoint <= 160) return false;
    const int16_t category = Unicode_GetProperty(codePoint)->category;
    return category == UCAT_MC || (category >= UCAT_ZS && category <= UCAT_CO);
}

// 0x1F600 gives 0xD83D and 0xDE00; below 0x10000 second stays unwritten.
int32_t Utf16_Encode(int32_t codePoint, uint16_t* first, uint16_t* second) {
    const auto cp = static_cast<uint32_t>(codePoint);
    if (cp < 0x10000) {
        *first = static_cast<uint16_t>(cp);
        return 1;
    }
    *first = static_cast<uint16_t>(0xD800 | (((cp - 0x10000) >> 10) & 0x3FF));
    *second = static_cast<uint16_t>(0xDC00 | (cp & 0x3FF));
    return 2;
}
