#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/containers/little_endian.h"

// Reads little-endian fields of a block of bytes in turn, never past its end. A read that would
// pass the end fails the reader: it answers zero (an empty text, no block), and so does every read
// after it, so a format reads its fields and asks `Ok` once, at the end, to learn the record was cut
// short. What the fields are, and what a short record means, stays with each format.
class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const void* bytes, size_t size)
        : m_bytes(static_cast<const uint8_t*>(bytes)), m_size(bytes ? size : 0) {}

    uint8_t U8() { return Read<uint8_t>(); }
    int8_t S8() { return Read<int8_t>(); }
    uint16_t U16() { return Read<uint16_t>(); }
    int16_t S16() { return Read<int16_t>(); }
    uint32_t U32() { return Read<uint32_t>(); }
    int32_t S32() { return Read<int32_t>(); }
    uint64_t U64() { return Read<uint64_t>(); }
    int64_t S64() { return Read<int64_t>(); }
    float F32() { return Read<float>(); }
    double F64() { return Read<double>(); }

    // The next `size` bytes where they stand (they live as long as the block); null when fewer
    // remain. An empty block is the position itself.
    const uint8_t* Block(size_t size) {
        const uint8_t* at = m_bytes + m_position;
        return Take(size) ? at : nullptr;
    }
    // Copies the next `size` bytes; false, with `out` untouched, when fewer remain.
    bool Copy(void* out, size_t size) {
        const uint8_t* at = m_bytes + m_position;
        if (!Take(size)) return false;
        if (size != 0) std::memcpy(out, at, size);
        return true;
    }
    void Skip(size_t size) { Take(size); }
    // The bytes at the position, unchecked: for a reader that has made sure of `Remaining` first
    // and reads a run of fixed fields straight, passing them with `Skip` or `Block` after.
    const uint8_t* Peek() const { return m_bytes + m_position; }
    // Back to an earlier position (a look ahead that did not find what it looked for). A failed
    // reader stays failed, at the end.
    void Rewind(size_t position) {
        if (m_ok && position <= m_position) m_position = position;
    }
    // A text and the zero after it; the text where it stands. No zero before the end fails the
    // reader and answers "".
    const char* String() {
        const void* zero = m_position < m_size ? std::memchr(m_bytes + m_position, 0, m_size - m_position) : nullptr;
        if (zero == nullptr) [[unlikely]] {
            Fail();
            return "";
        }
        const char* text = reinterpret_cast<const char*>(m_bytes + m_position);
        m_position = static_cast<size_t>(static_cast<const uint8_t*>(zero) - m_bytes) + 1;
        return text;
    }

    bool Ok() const { return m_ok; }
    // Fails the reader from outside: a field that is there but out of its range.
    void Fail() {
        m_ok = false;
        m_position = m_size;
    }
    // Bytes read so far (the whole block once the reader has failed); bytes left to read.
    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_size - m_position; }
    size_t Size() const { return m_size; }

private:
    bool Take(size_t size) {
        if (!m_ok || m_size - m_position < size) [[unlikely]] {
            Fail();
            return false;
        }
        m_position += size;
        return true;
    }
    template <typename T> T Read() {
        // A failed reader stands at the end, so this one test covers both.
        if (m_size - m_position < sizeof(T)) [[unlikely]] {
            Fail();
            return T{};
        }
        const T value = LoadLittle<T>(m_bytes + m_position);
        m_position += sizeof(T);
        return value;
    }

    const uint8_t* m_bytes = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
    bool m_ok = true;
};
