#pragma once

#include <cstddef>
#include <cstdint>

// One player's input of one frame as it travels through the rollback core, or the combined input
// of all players that spectators receive. Plain data: queues hold rings of them and copy them by
// value.
struct GameInput {
    static constexpr int32_t NullFrame = -1;
    // The room of the bits: a player's input uses the session's input size of them, a combined
    // input the input size times the number of players.
    static constexpr int32_t kMaxBytes = 30;

    // The first frame of the input's generation; -1 when unset.
    int32_t generation;
    // NullFrame when unset or dropped.
    int32_t frame;
    // The number of meaningful bytes in bits.
    int32_t size;
    uint8_t bits[kMaxBytes];

    // Generation and frame unset, all bits clear, then the first `size` bytes copied when `bytes`
    // is given. A size of 0 or above kMaxBytes is an invariant violation.
    void Init(const void* bytes, int32_t size);
    // Appends to `buffer` "(gen: G, frame: F, size: S, bits:" (with `showFrame`) or "(size:S,
    // bits:", then every bit of the size, least significant first within a byte, a blank before each
    // byte's eight, then ")". The text is cut where the buffer ends; answers the room left after it
    // (capacity minus the text, minus its terminator). A null buffer or a size of 0 is an invariant
    // violation.
    int Desc(char* buffer, size_t capacity, bool showFrame = true) const;
    // Compares generations and frames (unless `bitsOnly`), sizes and this input's size of bytes,
    // logging each mismatch. Both sizes must be non-zero.
    bool Equal(const GameInput& other, bool bitsOnly = false) const;
    // A byte count kept within the bits (a caller or a peer may claim anything).
    static int32_t Clamped(int32_t bytes) { return bytes < 0 ? 0 : (bytes < kMaxBytes ? bytes : kMaxBytes); }
    int32_t StoredBytes() const { return Clamped(size); }
    // ORs at most kMaxBytes of `values` into the bits: the inputs one frame gathers combine.
    void OrBytes(const void* values, int32_t count);
};
