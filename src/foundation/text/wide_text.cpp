/*
 * Converts between UTF-16 and UTF-8 in two passes over the source: the first adds up the size, the
 * second writes into a buffer allocated to exactly that size. Both passes must therefore decode
 * and size each character alike, or the writer would run past the end. A failed allocation answers
 * null.
 */
#include "foundation/text/wide_text.h"

#include "foundation/memory/memory_manager.h"
#include "foundation/text/utf8.h"

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Walks the UTF-16 text as code points, pairing surrogates where they pair.
template <typename Visit>
void ForEachCodePoint(const char16_t* text, Visit visit) {
    for (const char16_t* p = text; *p != 0; ++p) {
        uint32_t cp = *p;
        // Looking at p[1] stays inside the text: p[0] is not the terminator, and a terminator in
        // p[1] is no low surrogate.
        if (IsHighSurrogate(p[0]) && IsLowSurrogate(p[1])) {
            // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((uint32_t{p[0]} - 0xD800) << 10) + (uint32_t{p[1]} - 0xDC00);
            ++p;
        }
        visit(cp);
    }
}

} // namespace

char* Text_WideToNarrow(const char16_t* text) {
    if (text == nullptr) return nullptr;
    // The count starts at one for the terminator.
    size_t bytes = 1;
    ForEachCodePoint(text, [&](uint32_t cp) { bytes += static_cast<size_t>(Utf8_CharLength(cp)); });
    auto* narrow = static_cast<char*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
    if (narrow == nullptr) return nullptr;
    char* cursor = narrow;
    ForEachCodePoint(text, [&](uint32_t cp) { Utf8_PutChar(&cursor, cp); });
    *cursor = 0;
    return narrow;
}

char16_t* Text_NarrowToWide(const char* text) {
    if (text == nullptr) return nullptr;
    size_t units = 1;
    for (const char* p = text; *p != 0;) {
        uint32_t cp = Utf8_GetChar(&p);
        // Matches the writer below: two units for a surrogate pair, one for anything else,
        // including the U+FFFD that replaces values past U+10FFFF.
        units += cp >= 0x10000 && cp <= 0x10FFFF ? 2 : 1;
    }
    auto* wide = static_cast<char16_t*>(MemoryManager_Alloc(units * sizeof(char16_t), __FILE__, __LINE__, false));
    if (wide == nullptr) return nullptr;
    char16_t* out = wide;
    for (const char* p = text; *p != 0;) {
        uint32_t cp = Utf8_GetChar(&p);
        // Surrogate values decoded from 3-byte sequences pass through here as single units, so a
        // lone surrogate written by Text_WideToNarrow comes back unchanged.
        if (cp < 0x10000) {
            *out++ = static_cast<char16_t>(cp);
        } else if (cp <= 0x10FFFF) {
            // 0x1F600 leaves 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give
            // DE00.
            cp -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *out++ = 0xFFFD;
        }
    }
    *out = 0;
    return wide;
}
