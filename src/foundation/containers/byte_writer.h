#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/containers/little_endian.h"

// Writes little-endian fields one after another, into a block of fixed room or after the bytes of
// a vector the caller keeps. A vector grows by doubling, and one kept from an earlier use lends its
// storage to the next; until `Finish` (or the writer's end) its size is its room, not the bytes
// written. A fixed block that has no room for a write fails the writer: the write and every write
// after it store nothing, and `Ok` says so once, at the end.
class ByteWriter {
  public:
    ByteWriter(void* bytes, size_t room) : m_data(static_cast<uint8_t*>(bytes)), m_room(bytes ? room : 0) {}
    explicit ByteWriter(std::vector<uint8_t>& out)
        : m_out(&out), m_data(out.data()), m_room(out.size()), m_at(out.size()) {}
    ~ByteWriter() { Finish(); }
    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;

    void U8(uint8_t value) { Put(value); }
    void S8(int8_t value) { Put(value); }
    void U16(uint16_t value) { Put(value); }
    void S16(int16_t value) { Put(value); }
    void U32(uint32_t value) { Put(value); }
    void S32(int32_t value) { Put(value); }
    void U64(uint64_t value) { Put(value); }
    void S64(int64_t value) { Put(value); }
    void F32(float value) { Put(value); }
    void F64(double value) { Put(value); }
    void Bytes(const void* bytes, size_t size) {
        if (size == 0) return; // an empty block may have no storage at all
        if (uint8_t* at = Room(size)) std::memcpy(at, bytes, size);
    }
    void Zeros(size_t size) {
        if (size == 0) return;
        if (uint8_t* at = Room(size)) std::memset(at, 0, size);
    }
    // A text and a zero after it; a missing text is written as an empty one.
    void String(const char* text) {
        if (text != nullptr) Bytes(text, std::strlen(text));
        U8(0);
    }

    // Writes over four bytes an earlier write put at `position`.
    void PatchU32(size_t position, uint32_t value) {
        if (position <= m_at && m_at - position >= sizeof value) StoreLittle(m_data + position, value);
    }

    bool Ok() const { return m_ok; }
    // Bytes written so far.
    size_t Position() const { return m_at; }
    // A vector now holds exactly the bytes written (a fixed block is left as it is).
    void Finish() {
        if (m_out == nullptr) return;
        m_out->resize(m_at);
        m_data = m_out->data();
        m_room = m_at;
    }

  private:
    template <typename T> void Put(T value) {
        if (uint8_t* at = Room(sizeof value)) StoreLittle(at, value);
    }
    // Where the next `size` bytes go, the position moved past them; null once the writer failed.
    uint8_t* Room(size_t size) {
        if (m_room - m_at < size && !Grow(size)) return nullptr;
        uint8_t* at = m_data + m_at;
        m_at += size;
        return at;
    }
    bool Grow(size_t size);

    std::vector<uint8_t>* m_out = nullptr;
    uint8_t* m_data;
    size_t m_room;
    size_t m_at = 0;
    bool m_ok = true;
};
