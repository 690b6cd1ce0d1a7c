/*
 * Gathers helpers for 32-bit arithmetic, drawn text and waiting. They keep no state between calls,
 * but the text conversion follows the run's package format setting.
 */
#include "foundation/support_helpers.h"

#include "foundation/run/run_settings.h"
#include "foundation/run/timing.h"

namespace {
// A UTF-8 code point starts at every byte that is not a continuation byte (10xxxxxx).
bool StartsCodePoint(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }
} // namespace

uint32_t NextPowerOfTwo(uint32_t value) {
    if (value == 0 || value > 0x80000000u) return 0;
    // Subtracting first keeps exact powers: 8 becomes 7 and gives 8 again, while 9 becomes 8,
    // fills to 15 and gives 16.
    --value;
    value |= value >> 1;
    value |= value >> 2;
    value |= value >> 4;
    value |= value >> 8;
    value |= value >> 16;
    return value + 1;
}

uint32_t Log2Floor(uint32_t value) {
    static constexpr uint32_t kPositions[32] = {0,  9,  1,  10, 13, 21, 2,  29, 11, 14, 16, 18, 22, 25, 3, 30,
                                                8,  12, 20, 28, 15, 17, 24, 7,  19, 27, 23, 6,  26, 5,  4, 31};
    // Setting all bits below the highest leaves 32 possible nonzero values, each with its own
    // table slot: 5 fills to 7, whose product has 6 in its top five bits, and entry 6 is 2.
    value |= value >> 1;
    value |= value >> 2;
    value |= value >> 4;
    value |= value >> 8;
    value |= value >> 16;
    return kPositions[(value * 0x07C4ACDDu) >> 27];
}

int32_t Text_ConvertHashNewlines(char* text) {
    if (text == nullptr) return 0;
    int32_t count = 0;
    if (RunSettings_NewPackageFormat()) {
        for (const char* p = text; *p != '\0'; ++p) count += StartsCodePoint(*p) ? 1 : 0;
        return count;
    }
    char* out = text;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '#') {
            // The backslash was already copied and counted, so turning it into '#' leaves the
            // count right.
            if (out > text && out[-1] == '\\') {
                out[-1] = '#';
            } else {
                *out++ = '\n';
                ++count;
            }
            continue;
        }
        *out++ = *p;
        count += StartsCodePoint(*p) ? 1 : 0;
    }
    *out = '\0';
    return count;
}

void Timing_Wait(int64_t microseconds, bool precise) { Timing_Sleep(microseconds, precise); }

bool Platform_NeedsVertexUpdate() { return false; }
