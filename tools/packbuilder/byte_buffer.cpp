/*
 * Builds little-endian output by shifting values apart, so the bytes do not depend on the host's
 * byte order. The wider writers break their value into smaller ones, low half first.
 */
#include "packbuilder/byte_buffer.h"

#include <cstring>

namespace packbuilder {

void PutU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

void ByteBuffer::U16(uint16_t value) {
    U8(static_cast<uint8_t>(value));
    U8(static_cast<uint8_t>(value >> 8));
}

void ByteBuffer::U32(uint32_t value) {
    uint8_t bytes[4];
    PutU32(bytes, value);
    Bytes(bytes, 4);
}

void ByteBuffer::U64(uint64_t value) {
    U32(static_cast<uint32_t>(value));
    U32(static_cast<uint32_t>(value >> 32));
}

void ByteBuffer::F32(float value) {
    uint32_t bits;
    // Copies the bit pattern; a cast would convert the number instead.
    std::memcpy(&bits, &value, sizeof(bits));
    U32(bits);
}

void ByteBuffer::F64(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    U64(bits);
}

void ByteBuffer::Bytes(const void* data, size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
}

// Pads relative to the start of this buffer. The alignment must not be 0.
void ByteBuffer::AlignTo(size_t alignment) {
    while (m_bytes.size() % alignment != 0) m_bytes.push_back(0);
}

// Overwrites in place without growing, so all four bytes at this position must already exist.
void ByteBuffer::PatchU32(size_t at, uint32_t value) { PutU32(m_bytes.data() + at, value); }

} // namespace packbuilder
