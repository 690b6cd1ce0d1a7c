#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/containers/byte_reader.h"
#include "foundation/containers/byte_writer.h"

// A message exchanged with a relay server, which places players in a room and starts the game.
// The wire form is written and read field by field: the 8-byte magic "ulkrelay", the 3-byte
// version, the type, the u32 message id, then the type's body; a type without a body is the
// 16-byte header alone.

constexpr size_t kRelayMagicSize = 8;
constexpr uint8_t kRelayMagic[kRelayMagicSize] = {'u', 'l', 'k', 'r', 'e', 'l', 'a', 'y'};
// Relay messages are written into a buffer of this size.
constexpr size_t kRelayMsgBufferSize = 1200;

enum class RelayMsgType : uint8_t {
    None = 0,
    RequestInfo = 1,
    ConnectionRejected = 2,
    ResponseInfo = 3,
    Ping = 4,
    Pong = 5,
    MsgAck = 6,
    StartGameRequest = 7,
    StartGame = 8,
};

struct UdpRelayMsg {
    uint8_t magic[kRelayMagicSize];
    uint8_t version[3];
    uint8_t type;
    uint32_t message_id;
    union {
        struct {
            uint32_t session_value;
            uint64_t user_value;
            uint8_t user_token[16];
        } request_info;
        struct {
            uint8_t reason;
            // Room for a text in memory; the wire never carries it.
            char text[256];
        } connection_rejected;
        struct {
            uint8_t room_size;
            uint8_t you;
        } response_info;
        struct {
            uint64_t value;
        } ping, pong;
        struct {
            uint32_t acked_id;
        } msg_ack;
        struct {
            // Bit i set for each player index i that takes part.
            uint32_t peers;
        } start_game_request, start_game;
    } u;

    // The magic, version 1, 3, 0, the type, and zero everywhere else.
    explicit UdpRelayMsg(RelayMsgType kind = RelayMsgType::None);
};

// True when the datagram is at least 8 bytes long and begins with the relay magic.
bool IsRelayDatagram(const void* bytes, size_t length);

// The message in the received bytes: the fields in wire order; from the first field the datagram is
// too short to hold, the numbers read as zero and the magic and version keep their starting values
// (see the constructor). The version is not checked.
UdpRelayMsg ReadRelayMsg(const void* bytes, size_t length);

// Writes the wire form; the writer's final position is the length to send.
void WriteRelayMsg(const UdpRelayMsg& msg, ByteWriter* out);

// "request-info" .. "start-game" for the known types, "unknown" otherwise.
const char* RelayMsgTypeName(uint8_t type);
