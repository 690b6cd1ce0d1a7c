#pragma once

#include <cstdint>

#include "foundation/containers/little_endian.h"

// Little-endian fields of the package image, which need not be aligned. These reads check nothing,
// for the load's speed: every caller bounds its offsets against the image (a chunk's extent, a
// record's size, an offset checked to lie inside) before it reads. A reader that walks bytes it has
// not bounded reads them through a ByteReader (foundation/containers/byte_reader.h) instead.
inline uint16_t Package_ReadU16(const uint8_t* p) {
    return LoadLittle<uint16_t>(p);
}
inline uint32_t Package_ReadU32(const uint8_t* p) {
    return LoadLittle<uint32_t>(p);
}
inline int32_t Package_ReadS32(const uint8_t* p) {
    return LoadLittle<int32_t>(p);
}
// The field `offset` bytes into a record.
inline int32_t Package_ReadS32(const uint8_t* record, uint32_t offset) {
    return Package_ReadS32(record + offset);
}
inline uint64_t Package_ReadU64(const uint8_t* p) {
    return LoadLittle<uint64_t>(p);
}
inline float Package_ReadF32(const uint8_t* p) {
    return LoadLittle<float>(p);
}
