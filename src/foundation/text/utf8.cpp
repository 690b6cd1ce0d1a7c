#include "foundation/text/utf8.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

int SequenceLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xF8) == 0xF0) return 4;
    if (lead & 0x20) return 3;
    return 2;
}

// The C library's tolower is only defined on byte values; code points above them stay as they are.
uint32_t LowerCase(uint32_t codePoint) {
    return codePoint < 0x100 ? static_cast<uint32_t>(std::tolower(static_cast<int>(codePoint))) : codePoint;
}

} // namespace

uint32_t Utf8_GetChar(const char** cursor) {
    const auto* p = reinterpret_cast<const uint8_t*>(*cursor);
    uint8_t lead = *p;
    int length = SequenceLength(lead);
    if (length == 1) {
        // The terminator decodes as 0 and the cursor stays on it.
        if (lead != 0) ++p;
        *cursor = reinterpret_cast<const char*>(p);
        return lead;
    }
    static constexpr uint8_t kLeadMask[5] = {0, 0, 0x1F, 0x0F, 0x07};
    uint32_t codePoint = lead & kLeadMask[length];
    ++p;
    for (int i = 1; i < length; ++i) {
        uint8_t next = *p;
        codePoint <<= 6;
        if (next == 0) continue; // cut short: the cursor stays on the terminator
        codePoint |= next & 0x3F;
        ++p;
    }
    *cursor = reinterpret_cast<const char*>(p);
    return codePoint;
}

uint32_t Utf8_PeekChar(const char* text) { return Utf8_GetChar(&text); }

void Utf8_PutChar(char** cursor, uint32_t cp) {
    auto* p = reinterpret_cast<uint8_t*>(*cursor);
    if (cp < 0x80) {
        *p++ = static_cast<uint8_t>(cp);
    } else if (cp < 0x800) {
        *p++ = static_cast<uint8_t>(0xC0 | ((cp >> 6) & 0x1F));
        *p++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *p++ = static_cast<uint8_t>(0xE0 | ((cp >> 12) & 0x0F));
        *p++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    } else {
        *p++ = static_cast<uint8_t>(0xF0 | ((cp >> 18) & 0x07));
        *p++ = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
        *p++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    }
    *cursor = reinterpret_cast<char*>(p);
}

int Utf8_CharLength(uint32_t cp) {
    if (cp < 0x80) return 1;
    if (cp < 0x800) return 2;
    if (cp < 0x10000) return 3;
    return 4;
}

int Utf8_Length(const char* text) { return Utf8_LengthOfBytes(text, std::strlen(text)); }

int Utf8_LengthOfBytes(const char* text, size_t bytes) {
    // Runs of ASCII are one character a byte: eight bytes at a time while no byte has its top bit
    // or is zero, then byte by byte; the walk by lead bytes takes over from the first other byte,
    // at a character's start.
    // (Sixteen at a time where the processor has the vector registers.) The last bytes after the
    // whole words, fewer than a word, are taken by the word that ends with them, where the text
    // has one.
    const auto plain = [text](size_t from) {
        uint64_t word;
        std::memcpy(&word, text + from, sizeof word);
        const uint64_t zeroByte = (word - 0x0101010101010101ull) & ~word;
        return ((word | zeroByte) & 0x8080808080808080ull) == 0;
    };
    size_t at = 0;
#if defined(__SSE2__)
    const auto plain16 = [text](size_t from) {
        const __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
        return _mm_movemask_epi8(_mm_or_si128(bytes16, _mm_cmpeq_epi8(bytes16, _mm_setzero_si128()))) == 0;
    };
    for (; at + 16 <= bytes; at += 16)
        if (!plain16(at)) break;
    if (at < bytes && at + 16 > bytes && bytes >= 16 && plain16(bytes - 16)) at = bytes;
#endif
    for (; at + 8 <= bytes; at += 8)
        if (!plain(at)) break;
    if (at < bytes && at + 8 > bytes && bytes >= 8 && plain(bytes - 8)) at = bytes;
    while (at < bytes && static_cast<signed char>(text[at]) > 0) ++at;
    int count = static_cast<int>(at);
    text += at;
    while (*text != 0) {
        Utf8_GetChar(&text);
        ++count;
    }
    return count;
}

namespace {

// Walks both texts while both have characters left; stops on the first pair that `differ` says
// is different, with both positions at the start of those characters, or after `limit` pairs.
// Answers the difference of the code points there (a terminator reads as 0), or 0 after the limit.
template <typename Differ>
int CompareWalk(const char* a, const char* b, int limit, Differ differ) {
    for (int n = 0; limit < 0 || n < limit; ++n) {
        if (*a == 0 || *b == 0)
            return static_cast<int>(Utf8_PeekChar(a)) - static_cast<int>(Utf8_PeekChar(b));
        const char* nextA = a;
        const char* nextB = b;
        uint32_t ca = Utf8_GetChar(&nextA);
        uint32_t cb = Utf8_GetChar(&nextB);
        if (differ(ca, cb)) return static_cast<int>(ca) - static_cast<int>(cb);
        a = nextA;
        b = nextB;
    }
    return 0; // the limit's worth of characters matched
}

} // namespace

int Utf8_Compare(const char* a, const char* b) {
    return CompareWalk(a, b, -1, [](uint32_t x, uint32_t y) { return x != y; });
}

int Utf8_CompareNoCase(const char* a, const char* b) {
    return CompareWalk(a, b, -1, [](uint32_t x, uint32_t y) { return LowerCase(x) != LowerCase(y); });
}

int Utf8_CompareN(const char* a, const char* b, int count) {
    if (count <= 0) return 0;
    return CompareWalk(a, b, count, [](uint32_t x, uint32_t y) { return x != y; });
}

const char* Utf8_Find(const char* text, const char* part) {
    int m = Utf8_Length(part);
    while (*text != 0) {
        if (Utf8_CompareN(text, part, m) == 0) return text;
        Utf8_GetChar(&text);
    }
    return nullptr;
}

const char* Utf8_FindLast(const char* text, int c1, int c2) {
    // The characters are ASCII: compare against the signed value of their low byte.
    int want1 = static_cast<signed char>(c1 & 0xFF);
    int want2 = static_cast<signed char>(c2 & 0xFF);
    const char* p = text + std::strlen(text);
    for (;;) {
        int cp = static_cast<int>(Utf8_PeekChar(p));
        if (cp == want1 || cp == want2) return p;
        if (p == text) return nullptr;
        --p;
        while (p > text && (static_cast<uint8_t>(*p) & 0xC0) == 0x80) --p;
    }
}
