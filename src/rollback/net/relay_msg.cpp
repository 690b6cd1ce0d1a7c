/*
 * Turns relay messages into wire bytes and back through one field walk, VisitRelayMsg, which is
 * handed either a reading or a writing adapter. The header goes first, and the type in it selects
 * the body that follows. A received datagram is meant to pass IsRelayDatagram before ReadRelayMsg,
 * since the reader keeps whatever magic arrives without comparing it.
 */
#include "rollback/net/relay_msg.h"

#include <cstring>

UdpRelayMsg::UdpRelayMsg(RelayMsgType kind) {
    // Clears the whole object, union and padding included, so a body of whichever type starts at
    // zero. It has to come before the magic, version and type, which it would otherwise wipe.
    std::memset(this, 0, sizeof(*this));
    std::memcpy(magic, kRelayMagic, kRelayMagicSize);
    version[0] = 1;
    version[1] = 3;
    version[2] = 0;
    type = static_cast<uint8_t>(kind);
}

bool IsRelayDatagram(const void* bytes, size_t length) {
    // The length is tested first, so memcmp does not run past the end of a short datagram.
    return length >= kRelayMagicSize && std::memcmp(bytes, kRelayMagic, kRelayMagicSize) == 0;
}

namespace {

// One walk over the fields serves both directions, so the reader and writer cannot disagree on
// the order. `Io` is a cursor adapter with Bytes/U8/U32/U64; `Msg` is const for the writer.
template <typename Msg, typename Io>
void VisitRelayMsg(Msg& msg, Io& io) {
    io.Bytes(msg.magic, kRelayMagicSize);
    io.Bytes(msg.version, 3);
    io.U8(msg.type);
    io.U32(msg.message_id);
    // When reading, the type was filled in just above, so the datagram itself picks the body. A
    // type without a case ends after the 16 header bytes.
    switch (static_cast<RelayMsgType>(msg.type)) {
        case RelayMsgType::RequestInfo:
            io.U32(msg.u.request_info.session_value);
            io.U64(msg.u.request_info.user_value);
            io.Bytes(msg.u.request_info.user_token, sizeof(msg.u.request_info.user_token));
            break;
        case RelayMsgType::ConnectionRejected: io.U8(msg.u.connection_rejected.reason); break;
        case RelayMsgType::ResponseInfo:
            io.U8(msg.u.response_info.room_size);
            io.U8(msg.u.response_info.you);
            break;
        case RelayMsgType::Ping: io.U64(msg.u.ping.value); break;
        case RelayMsgType::Pong: io.U64(msg.u.pong.value); break;
        case RelayMsgType::MsgAck: io.U32(msg.u.msg_ack.acked_id); break;
        case RelayMsgType::StartGameRequest: io.U32(msg.u.start_game_request.peers); break;
        case RelayMsgType::StartGame: io.U32(msg.u.start_game.peers); break;
        default: break;
    }
}

// A read the datagram is too short for answers zero, and so does every read after it; a block
// read so is left as it was.
struct RelayReader {
    ByteReader& in;
    void Bytes(uint8_t* p, uint32_t n) { in.Copy(p, n); }
    void U8(uint8_t& v) { v = in.U8(); }
    void U32(uint32_t& v) { v = in.U32(); }
    void U64(uint64_t& v) { v = in.U64(); }
};

struct RelayWriter {
    ByteWriter& out;
    void Bytes(const uint8_t* p, uint32_t n) { out.Bytes(p, n); }
    void U8(uint8_t v) { out.U8(v); }
    void U32(uint32_t v) { out.U32(v); }
    void U64(uint64_t v) { out.U64(v); }
};

}  // namespace

UdpRelayMsg ReadRelayMsg(const void* bytes, size_t length) {
    // Starting from a None message matters for short input: an 11-byte datagram ends before the
    // type, which then reads as 0, and no body is visited.
    UdpRelayMsg msg;
    ByteReader in(bytes, length);
    RelayReader reader{in};
    VisitRelayMsg(msg, reader);
    return msg;
}

void WriteRelayMsg(const UdpRelayMsg& msg, ByteWriter* out) {
    // Room is the caller's concern: the longest form, request-info, takes 16 + 4 + 8 + 16 = 44
    // bytes.
    RelayWriter writer{*out};
    VisitRelayMsg(msg, writer);
}

const char* RelayMsgTypeName(uint8_t type) {
    switch (static_cast<RelayMsgType>(type)) {
        case RelayMsgType::RequestInfo: return "request-info";
        case RelayMsgType::ConnectionRejected: return "connection-rejected";
        case RelayMsgType::ResponseInfo: return "response-info";
        case RelayMsgType::Ping: return "ping";
        case RelayMsgType::Pong: return "pong";
        case RelayMsgType::MsgAck: return "msg-ack";
        case RelayMsgType::StartGameRequest: return "start-game-request";
        case RelayMsgType::StartGame: return "start-game";
        default: return "unknown";
    }
}
