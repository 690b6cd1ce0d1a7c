#pragma once

#include <cstdint>
#include <cstring>

// Little-endian fields of the package image, which need not be aligned.
inline uint16_t Package_ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t Package_ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline int32_t Package_ReadS32(const uint8_t* p) { return static_cast<int32_t>(Package_ReadU32(p)); }
// The field `offset` bytes into a record.
inline int32_t Package_ReadS32(const uint8_t* record, uint32_t offset) { return Package_ReadS32(record + offset); }

inline uint64_t Package_ReadU64(const uint8_t* p) {
    return static_cast<uint64_t>(Package_ReadU32(p)) | (static_cast<uint64_t>(Package_ReadU32(p + 4)) << 32);
}

inline float Package_ReadF32(const uint8_t* p) {
    uint32_t bits = Package_ReadU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
