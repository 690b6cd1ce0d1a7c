#pragma once

#include <cstdint>
#include <cstring>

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

inline uint32_t Wire_ReadWord(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
inline void Wire_WriteWord(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
}
inline void Wire_WriteHeader(uint8_t* bytes, uint32_t payloadLength) {
    Wire_WriteWord(bytes, PACKET_MAGIC);
    Wire_WriteWord(bytes + 4, PACKET_HEADER_SIZE);
    Wire_WriteWord(bytes + 8, payloadLength);
}
