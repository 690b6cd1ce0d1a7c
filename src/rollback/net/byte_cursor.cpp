/*
 * Moves numbers and raw bytes between a datagram buffer and variables. Numbers pass through two
 * helpers that build or split them by shifts, so the byte order does not depend on the machine;
 * raw copies leave the bytes as they are. A field that does not fit leaves the position unchanged,
 * so a shorter one after it can still succeed.
 */
#include "rollback/net/byte_cursor.h"

#include <cstring>

namespace {

// The n bytes at the cursor as a little-endian number, or false when they are not all there.
bool CursorReadLittle(ByteCursor& cursor, uint32_t count, uint64_t* value) {
    if (cursor.source == nullptr || !cursor.Fits(count)) return false;
    uint64_t result = 0;
    // Bytes 34 12 (hex) give 0x34 | 0x12 << 8 = 0x1234. Each byte is widened first because the
    // eighth is shifted by 56.
    for (uint32_t i = 0; i < count; i++) result |= static_cast<uint64_t>(cursor.source[cursor.position + i]) << (8 * i);
    cursor.position += count;
    *value = result;
    return true;
}

void CursorWriteLittle(ByteCursor& cursor, uint32_t count, uint64_t value) {
    if (cursor.destination == nullptr || !cursor.Fits(count)) return;
    for (uint32_t i = 0; i < count; i++) cursor.destination[cursor.position + i] = static_cast<uint8_t>(value >> (8 * i));
    cursor.position += count;
}

}  // namespace

void ByteCursor::Read(void* out, uint32_t count) {
    if (source == nullptr || !Fits(count)) return;
    // A count of 0 skips memcpy, which must not be given null pointers even then.
    if (count > 0) std::memcpy(out, source + position, count);
    position += count;
}

void ByteCursor::ReadU8(uint8_t* out) {
    uint64_t value;
    // value is set only on success, so it is read only then.
    if (CursorReadLittle(*this, 1, &value)) *out = static_cast<uint8_t>(value);
}

void ByteCursor::ReadU16(uint16_t* out) {
    uint64_t value;
    if (CursorReadLittle(*this, 2, &value)) *out = static_cast<uint16_t>(value);
}

void ByteCursor::ReadU32(uint32_t* out) {
    uint64_t value;
    if (CursorReadLittle(*this, 4, &value)) *out = static_cast<uint32_t>(value);
}

void ByteCursor::ReadI32(int32_t* out) {
    uint64_t value;
    if (CursorReadLittle(*this, 4, &value)) *out = static_cast<int32_t>(static_cast<uint32_t>(value));
}

void ByteCursor::ReadU64(uint64_t* out) {
    uint64_t value;
    if (CursorReadLittle(*this, 8, &value)) *out = value;
}

void ByteCursor::Write(const void* bytes, uint32_t count) {
    if (destination == nullptr || !Fits(count)) return;
    if (count > 0) std::memcpy(destination + position, bytes, count);
    position += count;
}

void ByteCursor::WriteU8(uint8_t value) { CursorWriteLittle(*this, 1, value); }
void ByteCursor::WriteU16(uint16_t value) { CursorWriteLittle(*this, 2, value); }
void ByteCursor::WriteU32(uint32_t value) { CursorWriteLittle(*this, 4, value); }
void ByteCursor::WriteU64(uint64_t value) { CursorWriteLittle(*this, 8, value); }
