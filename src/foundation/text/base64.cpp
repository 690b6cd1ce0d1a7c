#include "foundation/text/base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each character's position in the alphabet, or -1 for every byte outside it (the terminator too).
struct DecodeTable {
    int8_t value[256];
    constexpr DecodeTable() : value() {
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 64; ++i) value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    }
};
constexpr DecodeTable kDecode;

int Value(char c) { return kDecode.value[static_cast<uint8_t>(c)]; }

int64_t ValidPrefix(const char* text) {
    int64_t n = 0;
    while (Value(text[n]) >= 0) ++n;
    return n;
}

} // namespace

void Base64_Encode(const void* bytes, size_t count, char* out) {
    const auto* in = static_cast<const uint8_t*>(bytes);
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        *out++ = kAlphabet[(group >> 18) & 63];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = kAlphabet[(group >> 6) & 63];
        *out++ = kAlphabet[group & 63];
    }
    size_t rest = count - i;
    if (rest != 0) {
        uint32_t group = uint32_t{in[i]} << 16;
        if (rest == 2) group |= uint32_t{in[i + 1]} << 8;
        *out++ = kAlphabet[(group >> 18) & 63];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = 0;
}

// Counted by the same rule that Base64_Decode stops by, so that a buffer of this size always
// holds what the decoder writes: whole groups of 4 give 3 bytes, a final group of k gives k - 1.
int64_t Base64_DecodedLength(const char* text) {
    int64_t valid = ValidPrefix(text);
    int64_t rest = valid % 4;
    return valid / 4 * 3 + (rest != 0 ? rest - 1 : 0);
}

int64_t Base64_Decode(const char* text, int64_t outSize, void* out, bool terminate) {
    auto* dst = static_cast<uint8_t*>(out);
    int64_t limit = terminate ? outSize - 1 : outSize;
    if (limit < 0) return 0; // no room even for the terminator
    int64_t written = 0;
    uint32_t group = 0;
    int filled = 0;
    for (const char* p = text; Value(*p) >= 0 && written < limit; ++p) {
        group = (group << 6) | static_cast<uint32_t>(Value(*p));
        if (++filled == 4) {
            for (int shift = 16; shift >= 0 && written < limit; shift -= 8)
                dst[written++] = static_cast<uint8_t>(group >> shift);
            group = 0;
            filled = 0;
        }
    }
    // A final group of k characters, completed with zero positions, gives k - 1 bytes.
    if (filled > 1) {
        group <<= 6 * (4 - filled);
        for (int k = 0, shift = 16; k < filled - 1 && written < limit; ++k, shift -= 8)
            dst[written++] = static_cast<uint8_t>(group >> shift);
    }
    if (terminate) dst[written] = 0;
    return written;
}
