#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

// The bytes of a state being saved, written straight into the new[] block that is handed out as
// the blob (no copy at the end): little-endian numbers packed with no padding, from the block's
// start. A write that finds too little room moves the bytes into a block twice as large. The
// writer asks for room once for a run of fixed fields and fills it with plain stores.
class StateOut {
public:
    StateOut() = default;
    // Writes into `block` (`capacity` bytes), which the writer now holds.
    StateOut(std::unique_ptr<uint8_t[]> block, size_t capacity) : m_block(std::move(block)), m_capacity(capacity) {}

    // At least `bytes` writable at the cursor; the pointer is good until the next call.
    uint8_t* Room(size_t bytes) {
        if (m_capacity - m_at < bytes) Grow(bytes);
        return m_block.get() + m_at;
    }
    void Advance(size_t bytes) { m_at += bytes; }

    template <typename T>
    void Put(T value) {
        std::memcpy(Room(sizeof value), &value, sizeof value);
        m_at += sizeof value;
    }
    void Bytes(const void* bytes, size_t size) {
        if (size == 0) return;
        std::memcpy(Room(size), bytes, size);
        m_at += size;
    }

    // The cursor and the end of the room, for a loop that writes many small pieces and keeps them
    // in registers: it checks the room itself and hands the cursor back with `MoveTo`.
    uint8_t* Cursor() { return m_block.get() + m_at; }
    const uint8_t* Limit() const { return m_block.get() + m_capacity; }
    void MoveTo(uint8_t* cursor) { m_at = static_cast<size_t>(cursor - m_block.get()); }

    size_t Position() const { return m_at; }
    const uint8_t* Data() const { return m_block.get(); }
    // Writes `value` over the four bytes at `position`, which an earlier write put there.
    void PatchS32(size_t position, int32_t value) { std::memcpy(m_block.get() + position, &value, sizeof value); }
    // The block (the bytes written are its first `Position()`), which the caller now holds, and its
    // capacity; the writer is left empty.
    std::unique_ptr<uint8_t[]> Release(size_t* capacity) {
        *capacity = m_capacity;
        m_capacity = 0;
        m_at = 0;
        return std::move(m_block);
    }

private:
    void Grow(size_t bytes);

    std::unique_ptr<uint8_t[]> m_block;
    size_t m_capacity = 0;
    size_t m_at = 0;
};
