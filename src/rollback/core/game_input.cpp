/*
 * Fills, combines, prints and compares the fixed-size input record. Byte counts used for
 * combining, printing and comparing are clamped to the array, so an odd size cannot run past the
 * bits. Printing appends to whatever text the buffer already holds.
 */
#include "rollback/core/game_input.h"

#include <cstdio>
#include <cstring>

#include "rollback/core/rollback_log.h"

namespace {

// Bounded concatenation: appends as much of `text` as fits and keeps the count of what is left.
void AppendBounded(char* buffer, size_t capacity, size_t& used, const char* text) {
    while (*text != '\0' && used + 1 < capacity) buffer[used++] = *text++;
    // The loop stops one byte short of the capacity, which leaves room for this terminator.
    buffer[used] = '\0';
}

} // namespace

void GameInput::Init(const void* bytes, int32_t new_size) {
    ROLLBACK_ASSERT(new_size);
    ROLLBACK_ASSERT(new_size <= kMaxBytes);
    generation = -1;
    frame = NullFrame;
    size = new_size;
    // Clears the whole array, including bytes beyond new_size.
    std::memset(bits, 0, sizeof bits);
    if (bytes != nullptr && new_size > 0) std::memcpy(bits, bytes, static_cast<size_t>(new_size));
}

void GameInput::OrBytes(const void* values, int32_t count) {
    if (values == nullptr) return;
    const auto* in = static_cast<const uint8_t*>(values);
    // A negative count clamps to 0 and changes nothing.
    for (int32_t i = 0; i < Clamped(count); i++) bits[i] |= in[i];
}

int GameInput::Desc(char* buf, size_t capacity, bool showFrame) const {
    ROLLBACK_ASSERT(buf);
    ROLLBACK_ASSERT(size);
    if (capacity == 0) return 0;
    // The buffer must hold a terminated string on entry, even an empty one, because the text goes
    // after it.
    size_t used = std::strlen(buf) < capacity ? std::strlen(buf) : capacity - 1;
    char head[96];
    if (showFrame)
        std::snprintf(head, sizeof head, "(gen: %d, frame: %d, size: %d, bits:", generation, frame, size);
    else
        std::snprintf(head, sizeof head, "(size:%d, bits:", size);
    AppendBounded(buf, capacity, used, head);
    for (int32_t i = 0; i < StoredBytes() * 8; i++) {
        if (i % 8 == 0) AppendBounded(buf, capacity, used, " ");
        AppendBounded(buf, capacity, used, ((bits[i / 8] >> (i % 8)) & 1) ? "1" : "0");
    }
    AppendBounded(buf, capacity, used, ")");
    // One byte without the frame, in an empty buffer of 32, takes 14 + 9 + 1 = 24 characters and
    // answers 7.
    return static_cast<int>(capacity - used - 1);
}

bool GameInput::Equal(const GameInput& other, bool bitsOnly) const {
    bool equal = true;
    if (!bitsOnly) {
        if (generation != other.generation) {
            Log("generations don't match: %d, %d\n", generation, other.generation);
            // Carries on after a mismatch so that the log shows each difference.
            equal = false;
        }
        if (frame != other.frame) {
            Log("frames don't match: %d, %d\n", frame, other.frame);
            equal = false;
        }
    }
    if (size != other.size) {
        Log("sizes don't match: %d, %d\n", size, other.size);
        equal = false;
    }
    ROLLBACK_ASSERT(size && other.size);
    if (std::memcmp(bits, other.bits, static_cast<size_t>(StoredBytes())) != 0) {
        Log("bits don't match\n");
        equal = false;
    }
    return equal;
}
