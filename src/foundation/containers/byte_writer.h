#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/containers/little_endian.h"

// Writes little-endian fields one after another, into a block of fixed room or after the bytes of
// a vector the caller keeps. A fixed block that has no room for a write fails the writer: the write
// and every write after it store nothing, and `Ok` says so once, at the end.
//
// Writes to a vector gather in a small stage of the writer's own and reach the vector a stage at a
// time, so that no write pays for the vector's bookkeeping and no room is filled twice; the vector
// holds all the bytes written once the writer finishes (`Finish`, or the writer's end).
class ByteWriter {
public:
    ByteWriter(void* bytes, size_t room) : m_data(static_cast<uint8_t*>(bytes)), m_room(bytes ? room : 0) {}
    explicit ByteWriter(std::vector<uint8_t>& out)
        : m_out(&out), m_data(m_stage), m_room(sizeof m_stage), m_flushed(out.size()) {}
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
        if (m_room - m_at >= size) {
            std::memcpy(m_data + m_at, bytes, size);
            m_at += size;
            return;
        }
        Large(bytes, size);
    }
    void Zeros(size_t size);
    // A text and a zero after it; a missing text is written as an empty one.
    void String(const char* text) {
        if (text != nullptr) Bytes(text, std::strlen(text));
        U8(0);
    }

    // Writes over four bytes an earlier write put at `position`.
    void PatchU32(size_t position, uint32_t value);

    bool Ok() const { return m_ok; }
    // Bytes written so far (a vector's own bytes before the writer's included).
    size_t Position() const { return m_flushed + m_at; }
    // The vector holds every byte written (a fixed block is left as it is).
    void Finish() { Flush(); }

private:
    template <typename T>
    void Put(T value) {
        if (m_room - m_at < sizeof value && !MakeRoom(sizeof value)) return;
        StoreLittle(m_data + m_at, value);
        m_at += sizeof value;
    }
    // Room for a small write: the stage emptied into the vector, or the writer failed.
    bool MakeRoom(size_t size);
    void Large(const void* bytes, size_t size);
    void Flush();

    static constexpr size_t kStage = 512;

    std::vector<uint8_t>* m_out = nullptr;
    uint8_t* m_data;
    size_t m_room;
    size_t m_at = 0;
    size_t m_flushed = 0; // a vector's bytes before the stage
    bool m_ok = true;
    uint8_t m_stage[kStage];
};
