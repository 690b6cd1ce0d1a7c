#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/containers/byte_reader.h"
#include "foundation/containers/byte_writer.h"

// What engine peers write on the wire: the 12-byte framing header in front of every record, the
// debugger's record header as far as cutting a stream needs it, and the four handshake records.
// All words are 32-bit little-endian. The debugger client shares these constants.

constexpr uint32_t PACKET_MAGIC = 0xDEADC0DE;
constexpr uint32_t PACKET_HEADER_SIZE = 12;
constexpr uint32_t DEBUG_PACKET_MAGIC = 0xBE11C0DE;
constexpr uint32_t DEBUG_PACKET_HEADER_SIZE = 44;
// A debugger request's header: magic, 44, the record's length, the command.
constexpr uint32_t DEBUG_REQUEST_HEADER_BYTES = 16;

struct PacketHeader {
    uint32_t magic;
    uint32_t headerSize;
    uint32_t payloadLength;
};
static_assert(sizeof(PacketHeader) == 12);

// The greeting a framed server sends each client it takes: 17 characters and a zero.
constexpr char HANDSHAKE_GREETING[] = "VT:Vorsil-Connect";
constexpr int32_t HANDSHAKE_GREETING_SIZE = 18;
// What a server sends a client it will not take (no zero).
constexpr char HANDSHAKE_REFUSAL[] = "VT:BYE";
constexpr int32_t HANDSHAKE_REFUSAL_SIZE = 6;

// The client's answer to the greeting and the server's reply to a good one. The fourth word of
// the login carries nothing.
constexpr uint32_t LOGIN_SIGNATURE_1 = 0x4B53544C;
constexpr uint32_t LOGIN_SIGNATURE_2 = 0x4C4F4749;
constexpr uint32_t REPLY_SIGNATURE_1 = 0x4B53544C;
constexpr uint32_t REPLY_SIGNATURE_2 = 0x5245504C;

struct LoginRecord {
    uint32_t signature1;
    uint32_t signature2;
    uint32_t size; // 16
    uint32_t unused;
};
struct LoginReply {
    uint32_t signature1;
    uint32_t signature2;
    uint32_t size; // 12
};
static_assert(sizeof(LoginRecord) == 16 && sizeof(LoginReply) == 12);

// A record longer than this (header included) is taken as damage: no engine peer sends one.
constexpr uint64_t PACKET_MAX_RECORD = 64ull * 1024 * 1024;

// Records are read and written word by word through ByteReader and ByteWriter, which never pass
// the end of the bytes they are given.
inline void Wire_WriteHeader(uint8_t* bytes, uint32_t payloadLength) {
    ByteWriter out(bytes, PACKET_HEADER_SIZE);
    out.U32(PACKET_MAGIC);
    out.U32(PACKET_HEADER_SIZE);
    out.U32(payloadLength);
}
// Whether a record starts with the two words `magic` and `headerSize`.
inline bool Wire_StartsWith(const uint8_t* record, int32_t length, uint32_t magic, uint32_t headerSize) {
    ByteReader in(record, length > 0 ? static_cast<size_t>(length) : 0);
    return in.U32() == magic && in.U32() == headerSize && in.Ok();
}
