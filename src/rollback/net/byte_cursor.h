#pragma once

#include <cstddef>
#include <cstdint>

// A view over a byte buffer through which datagrams are read or written field by field, all
// values little-endian. A read or write of n bytes happens only when position + n is at most the
// capacity: it copies the bytes at the position and advances it by n; otherwise it does nothing
// and reports nothing (a read leaves its destination as it was). A cursor made for reading ignores
// writes and one made for writing ignores reads.
struct ByteCursor {
    const uint8_t* source = nullptr;
    uint8_t* destination = nullptr;
    uint32_t capacity = 0;
    uint32_t position = 0;

    static ByteCursor ForReading(const void* bytes, uint32_t length) {
        return {static_cast<const uint8_t*>(bytes), nullptr, length, 0};
    }
    static ByteCursor ForWriting(void* bytes, uint32_t length) {
        return {nullptr, static_cast<uint8_t*>(bytes), length, 0};
    }

    bool Fits(uint32_t count) const { return position <= capacity && count <= capacity - position; }

    void Read(void* out, uint32_t count);
    void ReadU8(uint8_t* out);
    void ReadU16(uint16_t* out);
    void ReadU32(uint32_t* out);
    void ReadI32(int32_t* out);
    void ReadU64(uint64_t* out);

    void Write(const void* bytes, uint32_t count);
    void WriteU8(uint8_t value);
    void WriteU16(uint16_t value);
    void WriteU32(uint32_t value);
    void WriteI32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }
    void WriteU64(uint64_t value);
};
