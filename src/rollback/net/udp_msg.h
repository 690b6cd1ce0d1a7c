#pragma once

#include <cstddef>
#include <cstdint>

#include "rollback/core/bit_vector.h"
#include "rollback/core/game_input.h"
#include "rollback/core/session.h"

// The peer datagram two endpoints of a session exchange: a 12-byte header (session value, queue,
// magic, sequence number, type, reserved) and one of seven bodies, every multi-byte field
// little-endian with no padding (the u16 fields sit at odd offsets, so the wire form is written and
// read field by field, never through a cast). Input messages carry frames compressed bit by bit:
// per frame, each changed bit as 1, its new value and its 8-bit index, then a 0 bit.

constexpr int UDP_MSG_MAX_PLAYERS = 4;
constexpr int MAX_COMPRESSED_BITS = 4096;
constexpr uint32_t kUdpMsgHeaderSize = 12;
// The fixed part of an Input message; its bits follow.
constexpr uint32_t kUdpMsgInputHeadSize = 47;
// The largest datagram a conforming peer sends: an Input of 4095 bits.
constexpr uint32_t kUdpMsgMaxSize = kUdpMsgInputHeadSize + (MAX_COMPRESSED_BITS - 1 + 7) / 8;

enum class UdpMsgType : uint8_t {
    Invalid = 0,
    SyncRequest = 1,
    SyncReply = 2,
    Input = 3,
    QualityReport = 4,
    QualityReply = 5,
    KeepAlive = 6,
    InputAck = 7,
};

struct UdpMsg {
    uint32_t session_value;
    uint8_t queue;
    uint16_t magic;
    uint16_t sequence_number;
    uint8_t type;
    uint16_t reserved;
    union {
        struct {
            uint32_t random_request;
        } sync_request;
        struct {
            uint32_t random_reply;
        } sync_reply;
        struct {
            ConnectStatus peer_connect_status[UDP_MSG_MAX_PLAYERS];
            int32_t start_generation;
            int32_t start_frame;
            int32_t ack_generation;
            bool disconnect_requested;
            // -1 for none; 31 bits on the wire.
            int32_t ack_frame;
            uint16_t num_bits;
            uint8_t input_size;
            uint8_t bits[MAX_COMPRESSED_BITS];
        } input;
        struct {
            int8_t frame_advantage;
            uint32_t ping;
        } quality_report;
        struct {
            uint32_t pong;
        } quality_reply;
        struct {
            int32_t ack_generation;
            // 31 bits on the wire (bit 31 is not defined and is ignored on receipt).
            int32_t ack_frame;
        } input_ack;
    } u;

    // The type, reserved 1, zero everywhere else.
    explicit UdpMsg(UdpMsgType kind = UdpMsgType::Invalid);
};

// The bytes the message takes on the wire; a type without a size is an invariant violation.
uint32_t PacketSize(const UdpMsg& msg);

// Writes the wire form into `out` (at least PacketSize bytes long) and answers its length.
uint32_t WriteUdpMsg(const UdpMsg& msg, uint8_t* out, uint32_t capacity);

// Reads a received datagram into `msg` after checking all of it, so that nothing a peer sends can
// reach an assertion or a write out of bounds: the header and the type's whole size present, a known
// type, and for an Input `num_bits` below 4096 and within the bytes received, `input_size` at most
// 30 (and at least 1 when bits are carried), every change of every frame complete with its bit
// index inside the input, and when frames are carried a start frame from 0 to 4096 below the top
// of the range (walking the frames then cannot overflow). Answers null on success, else the reason
// (for the log) with `msg` holding nothing of use. Bytes past the type's size are ignored.
const char* ReadUdpMsg(const void* bytes, size_t length, UdpMsg* msg);

// Frames an Input message of this many bits carries, or -1 when a change is cut short by
// `num_bits`, a frame lacks its end bit or a bit index lies outside `input_size` bytes.
int CountInputFrames(const uint8_t* bits, uint32_t numBits, uint32_t inputSize);

// Compresses consecutive frames of one generation into the message's Input body: the reference
// is `acknowledged` (the last input the peer has acknowledged) when it belongs to the first frame's
// generation, else all zero bits. Sets start_generation, start_frame and input_size from the first
// frame and num_bits. Stops before num_bits would reach 4096: answers how many frames it carried
// (the rest go in a later message). Every frame's size is the first frame's, 1 to 30 bytes.
int EncodeInputs(const GameInput* frames, int count, const GameInput* acknowledged, UdpMsg* msg);

// Walks a checked Input message frame by frame from start_frame. The changes of frames before
// `firstToApply` are skipped (the receiver has them); from it on each frame's changes are applied to
// `*reference`, whose generation, frame and size are then set to the frame's, and
// `onFrame(const GameInput&)` is called with it.
template <typename OnFrame>
void DecodeInputs(const UdpMsg& msg, GameInput* reference, int32_t firstToApply, OnFrame&& onFrame) {
    const auto& in = msg.u.input;
    const int numBits = in.num_bits;
    int offset = 0;
    int32_t frame = in.start_frame;
    while (offset < numBits) {
        const bool apply = frame >= firstToApply;
        while (BitVector_ReadBit(in.bits, &offset)) {
            const int value = BitVector_ReadBit(in.bits, &offset);
            const int index = BitVector_ReadNibblet(in.bits, &offset);
            if (!apply) continue;
            const auto mask = static_cast<uint8_t>(1u << (index % 8));
            if (value)
                reference->bits[index / 8] |= mask;
            else
                reference->bits[index / 8] &= static_cast<uint8_t>(~mask);
        }
        if (apply) {
            reference->generation = in.start_generation;
            reference->frame = frame;
            reference->size = in.input_size;
            onFrame(static_cast<const GameInput&>(*reference));
        }
        frame++;
    }
}

// "sync-request" .. "input ack" for the known types, "unknown" otherwise.
const char* UdpMsgTypeName(uint8_t type);
