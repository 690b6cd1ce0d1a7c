/*
 * Appends formatted text to a malloc'ed buffer that grows on demand. Printf makes room from the
 * format's length, formats, and on truncation enlarges the buffer and formats again. Reallocate
 * does each enlargement and leaves the builder untouched when it refuses, so a piece that cannot
 * fit is dropped and the earlier text stays.
 */
#include "foundation/containers/string_builder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr int64_t kLargestBuilder = std::numeric_limits<int32_t>::max();

// Replaces the buffer by one of newSize bytes holding the old buffer's bytes.
bool Reallocate(CStringBuilder& builder, int64_t newSize) {
    if (newSize > kLargestBuilder || newSize <= builder.allocated) return false;
    auto* fresh = static_cast<char*>(std::malloc(static_cast<size_t>(newSize)));
    if (fresh == nullptr) return false;
    if (builder.text != nullptr) std::memcpy(fresh, builder.text, static_cast<size_t>(builder.allocated));
    else fresh[0] = 0;
    std::free(builder.text);
    builder.text = fresh;
    builder.allocated = static_cast<int32_t>(newSize);
    return true;
}

} // namespace

bool CStringBuilder::Grow(int32_t need) {
    int64_t newSize = allocated != 0 ? int64_t{allocated} * 3 / 2 : int64_t{need} * 3 / 2;
    // With 24 bytes allocated, 20 used and 30 needed, 36 falls short of 50, so the size becomes
    // 75.
    if (newSize < int64_t{need} + length) newSize = (int64_t{need} + length) * 3 / 2;
    return Reallocate(*this, newSize);
}

const char* CStringBuilder::Printf(const char* format, ...) {
    int32_t n = static_cast<int32_t>(std::min<size_t>(std::strlen(format), kLargestBuilder / 4));
    int32_t step = std::max(n, 16);
    // When the very first allocation fails, the text returned is still null.
    if (int64_t{allocated} - length - 1 < step && !Grow(step)) return text;
    text[length] = 0;
    for (;;) {
        int64_t room = int64_t{allocated} - length - 1;
        va_list args;
        // Each try consumes the argument list, so it is started afresh.
        va_start(args, format);
        int written = std::vsnprintf(text + length, static_cast<size_t>(room), format, args);
        va_end(args);
        if (written >= 0 && written < room) {
            length += written;
            text[length] = 0;
            return text;
        }
        // An encoding error does not go away with more room: the piece is left out.
        if (written < 0) {
            text[length] = 0;
            return text;
        }
        // A 2-character format in an empty 24-byte buffer gives a = 72 and a new size of 108.
        int64_t a = int64_t{allocated} + int64_t{std::max(n, 32)} * 3 / 2;
        int64_t newSize = std::max(int64_t{allocated} * 3 / 2, (a + length) * 3 / 2);
        if (!Reallocate(*this, newSize)) {
            text[length] = 0;
            return text;
        }
    }
}

void CStringBuilder::Free() {
    if (text == nullptr) return;
    std::free(text);
    text = nullptr;
    allocated = 0;
    length = 0;
}
