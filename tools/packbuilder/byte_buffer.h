/*
 * Collects output bytes by appending, with the option of patching a 32-bit word later, once its
 * value is known. The free functions do the same conversion on raw memory.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace packbuilder {

// A growing little-endian byte buffer.
class ByteBuffer {
public:
    void U8(uint8_t value) { m_bytes.push_back(value); }
    void U16(uint16_t value);
    void U32(uint32_t value);
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void U64(uint64_t value);
    void F32(float value);
    void F64(double value);
    void Bytes(const void* data, size_t size);
    void Zeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
    void AlignTo(size_t alignment);

    void PatchU32(size_t at, uint32_t value);

    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Data() const { return m_bytes; }
    // Appending may reallocate the storage, so pointers taken from here do not outlast the next
    // write.
    std::vector<uint8_t>& Data() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

void PutU32(uint8_t* at, uint32_t value);
uint32_t GetU32(const uint8_t* at);

} // namespace packbuilder
