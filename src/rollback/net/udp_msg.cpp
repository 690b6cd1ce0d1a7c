/*
 * Converts peer messages to and from their little wire layouts and packs runs of game inputs as
 * lists of changed bits. WriteUdpMsg and ReadUdpMsg share one walk over the header and one over
 * the body, so both follow the same field order. EncodeInputs fills the input part of a message
 * before it is written, and CountInputFrames checks the same bit format on raw bytes before
 * ReadUdpMsg accepts them. Sizes are worked out separately from the walk, so a changed field has
 * to be changed in both places.
 */
#include "rollback/net/udp_msg.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "rollback/core/rollback_log.h"
#include "foundation/containers/byte_reader.h"
#include "foundation/containers/byte_writer.h"

UdpMsg::UdpMsg(UdpMsgType kind) {
    std::memset(this, 0, sizeof(*this));
    type = static_cast<uint8_t>(kind);
    // Set after the clearing, and sent as the last field of the header.
    reserved = 1;
}

namespace {

// Rounds up to whole bytes: 9 bits take 2, and 0 bits take none.
uint32_t InputBitsBytes(uint32_t numBits) { return (numBits + 7) / 8; }

// The size of a type whose size does not depend on its content; 0 for Input and unknown types.
uint32_t FixedPacketSize(uint8_t type) {
    // Each size is the 12-byte header plus the body: a sync request is 12 + 4 + 3 skipped bytes =
    // 19, and a keep-alive is the bare header. WriteUdpMsg asserts that these agree with the walk.
    switch (static_cast<UdpMsgType>(type)) {
        case UdpMsgType::SyncRequest: return 19;
        case UdpMsgType::SyncReply: return 16;
        case UdpMsgType::QualityReport: return 17;
        case UdpMsgType::QualityReply: return 16;
        case UdpMsgType::KeepAlive: return 12;
        case UdpMsgType::InputAck: return 20;
        default: return 0;
    }
}

// One walk over the fields serves both directions. `Msg` is const for the writer.
template <typename Msg, typename Io>
void VisitUdpMsgHeader(Msg& msg, Io& io) {
    // The order fixes the offsets: 4 + 1 + 2 + 2 bytes come before the type, which is why
    // ReadUdpMsg can look at byte 9 before decoding anything.
    io.U32(msg.session_value);
    io.U8(msg.queue);
    io.U16(msg.magic);
    io.U16(msg.sequence_number);
    io.U8(msg.type);
    io.U16(msg.reserved);
}

template <typename Msg, typename Io>
void VisitUdpMsgBody(Msg& msg, Io& io) {
    switch (static_cast<UdpMsgType>(msg.type)) {
        case UdpMsgType::SyncRequest:
            io.U32(msg.u.sync_request.random_request);
            // Written as zeros and passed over when read; without it the message would be shorter
            // than its listed size.
            io.Skip(3);
            break;
        case UdpMsgType::SyncReply: io.U32(msg.u.sync_reply.random_reply); break;
        case UdpMsgType::Input: {
            auto& in = msg.u.input;
            for (auto& status : in.peer_connect_status) io.U32(status.word);
            io.I32(in.start_generation);
            io.I32(in.start_frame);
            io.I32(in.ack_generation);
            io.DisconnectAndAck(in.disconnect_requested, in.ack_frame);
            // Has to precede the bits: when reading, the value just decoded decides how many bytes
            // the copy below takes.
            io.U16(in.num_bits);
            io.U8(in.input_size);
            io.Bytes(in.bits, InputBitsBytes(in.num_bits));
            break;
        }
        case UdpMsgType::QualityReport:
            io.I8(msg.u.quality_report.frame_advantage);
            io.U32(msg.u.quality_report.ping);
            break;
        case UdpMsgType::QualityReply: io.U32(msg.u.quality_reply.pong); break;
        case UdpMsgType::InputAck:
            io.I32(msg.u.input_ack.ack_generation);
            io.Ack31(msg.u.input_ack.ack_frame);
            break;
        default: break;
    }
}

struct UdpMsgWriter {
    ByteWriter& out;
    void U8(uint8_t v) { out.U8(v); }
    void I8(int8_t v) { out.S8(v); }
    void U16(uint16_t v) { out.U16(v); }
    void U32(uint32_t v) { out.U32(v); }
    void I32(int32_t v) { out.S32(v); }
    void Bytes(const uint8_t* p, uint32_t n) { out.Bytes(p, n); }
    void Skip(uint32_t n) { out.Zeros(n); }
    void DisconnectAndAck(bool disconnect, int32_t ackFrame) {
        // Packs two fields into one word: bit 0 is the disconnect flag and the upper 31 bits are
        // the frame. Frame 5 with a disconnect gives 5 * 2 + 1 = 11.
        out.U32((static_cast<uint32_t>(ackFrame) << 1) | (disconnect ? 1u : 0u));
    }
    // Drops the top bit, so -1 travels as 0x7FFFFFFF; the reader shifts it left and back to
    // restore the sign.
    void Ack31(int32_t ackFrame) { out.U32(static_cast<uint32_t>(ackFrame) & 0x7FFFFFFFu); }
};

struct UdpMsgReader {
    ByteReader& in;
    void U8(uint8_t& v) { v = in.U8(); }
    void I8(int8_t& v) { v = in.S8(); }
    void U16(uint16_t& v) { v = in.U16(); }
    void U32(uint32_t& v) { v = in.U32(); }
    void I32(int32_t& v) { v = in.S32(); }
    void Bytes(uint8_t* p, uint32_t n) { in.Copy(p, n); }
    void Skip(uint32_t n) { in.Skip(n); }
    void DisconnectAndAck(bool& disconnect, int32_t& ackFrame) {
        const uint32_t word = in.U32();
        disconnect = (word & 1u) != 0;
        // The shift is done on a signed value so that negative frames survive: -1 without a
        // disconnect travels as 0xFFFFFFFE and comes back as -1.
        ackFrame = static_cast<int32_t>(word) >> 1;
    }
    // A signed 31-bit number: bit 30 is its sign.
    void Ack31(int32_t& ackFrame) { ackFrame = static_cast<int32_t>(in.U32() << 1) >> 1; }
};

}  // namespace

uint32_t PacketSize(const UdpMsg& msg) {
    if (msg.type == static_cast<uint8_t>(UdpMsgType::Input)) return kUdpMsgInputHeadSize + InputBitsBytes(msg.u.input.num_bits);
    const uint32_t size = FixedPacketSize(msg.type);
    if (size == 0) Rollback_AssertionFailed("false", "multiplayer\\lib\\network\\udp_msg", __LINE__);
    return size;
}

uint32_t WriteUdpMsg(const UdpMsg& msg, uint8_t* out, uint32_t capacity) {
    const uint32_t size = PacketSize(msg);
    ROLLBACK_ASSERT(size <= capacity);
    // The writer is given the computed size, not the full capacity, so a walk that writes too much
    // or too little shows up in the assertion after it.
    ByteWriter wire(out, size);
    UdpMsgWriter writer{wire};
    VisitUdpMsgHeader(msg, writer);
    VisitUdpMsgBody(msg, writer);
    ROLLBACK_ASSERT(wire.Ok() && wire.Position() == size);
    return size;
}

// Walks the packed bits without applying them and returns the number of frames, or -1 when they
// are malformed. A frame is a series of changes closed by a 0 bit; a change is a 1 bit, the new
// value and the index of the input bit. Three 0 bits are therefore three frames without changes.
int CountInputFrames(const uint8_t* bits, uint32_t numBits, uint32_t inputSize) {
    // An input of 2 bytes allows indexes 0 to 15.
    const uint32_t indexLimit = 8 * inputSize;
    int offset = 0;
    const int end = static_cast<int>(numBits);
    int frames = 0;
    while (offset < end) {
        for (;;) {
            // Reached when the bits run out after a change, with no 0 to close the frame.
            if (offset >= end) return -1;
            if (!BitVector_ReadBit(bits, &offset)) break;
            // The value bit and the index must both fit before either is passed or read.
            if (end - offset < 1 + BITVECTOR_NIBBLE_SIZE) return -1;
            // Steps over the value bit, which has no bearing on the count.
            offset += 1;
            if (static_cast<uint32_t>(BitVector_ReadNibblet(bits, &offset)) >= indexLimit) return -1;
        }
        frames++;
    }
    return frames;
}

// Returns null on success, otherwise the reason for the refusal. Most refusals come before msg is
// touched, but the frame number check comes last, so msg may already be filled when a reason is
// returned.
const char* ReadUdpMsg(const void* bytes, size_t length, UdpMsg* msg) {
    const auto* data = static_cast<const uint8_t*>(bytes);
    if (length < kUdpMsgHeaderSize) return "shorter than a header";
    const uint8_t type = data[9];
    uint32_t size = FixedPacketSize(type);
    if (type == static_cast<uint8_t>(UdpMsgType::Input)) {
        if (length < kUdpMsgInputHeadSize) return "shorter than its type";
        // These offsets mirror the field order of the Input walk, because the lengths must be
        // known before that walk can run.
        const uint32_t numBits = LoadLittle<uint16_t>(data + 44);
        const uint32_t inputSize = data[46];
        // Bounds the later copy into the bits area. EncodeInputs stops below the same limit.
        if (numBits >= MAX_COMPRESSED_BITS) return "input bits past the limit";
        size = kUdpMsgInputHeadSize + InputBitsBytes(numBits);
        // A longer datagram is accepted, and the bytes after the computed size are not read.
        if (length < size) return "input bits past the datagram";
        if (inputSize > static_cast<uint32_t>(GameInput::kMaxBytes)) return "input size out of range";
        if (numBits > 0 && inputSize == 0) return "input size out of range";
        if (CountInputFrames(data + kUdpMsgInputHeadSize, numBits, inputSize) < 0) return "malformed input bits";
    } else if (size == 0) {
        return "unknown type";
    } else if (length < size) {
        return "shorter than its type";
    }
    // Everything but the bits area is cleared: the reader fills the bits the datagram carries, and
    // the rest of the 4 KB area is not defined (clearing it would cost more than the read).
    std::memset(static_cast<void*>(msg), 0, offsetof(UdpMsg, u.input.bits));
    // The checks above bound every field: the reader cannot run out.
    ByteReader in(data, size);
    UdpMsgReader reader{in};
    VisitUdpMsgHeader(*msg, reader);
    VisitUdpMsgBody(*msg, reader);
    // Frames count up from 0, and the walk over an Input's frames counts one past the last: a run
    // that starts near the top of the range would overflow.
    const auto& input = msg->u.input;
    // Every frame costs at least one bit, so the bit limit also bounds how many frames can follow
    // start_frame.
    if (type == static_cast<uint8_t>(UdpMsgType::Input) && input.num_bits > 0 &&
        (input.start_frame < 0 || input.start_frame > INT32_MAX - MAX_COMPRESSED_BITS))
        return "frame number out of range";
    return nullptr;
}

// Packs as many frames as fit and returns how many, which can be fewer than count. The first is
// coded against the acknowledged input and each later one against the frame before it. The input
// fields other than the start, the size and the bits are left alone.
int EncodeInputs(const GameInput* frames, int count, const GameInput* acknowledged, UdpMsg* msg) {
    auto& in = msg->u.input;
    in.num_bits = 0;
    if (count <= 0) {
        in.start_generation = 0;
        in.start_frame = 0;
        in.input_size = 0;
        return 0;
    }
    // The first frame's size and generation stand for the whole run, so the caller must pass
    // frames that share them.
    const int32_t size = frames[0].size;
    ROLLBACK_ASSERT(size > 0 && size <= GameInput::kMaxBytes);
    in.start_generation = frames[0].generation;
    in.start_frame = frames[0].frame;
    in.input_size = static_cast<uint8_t>(size);

    // Stays all zero when there is no acknowledged input or it belongs to another generation; the
    // first frame then lists each bit that is set.
    uint8_t reference[GameInput::kMaxBytes] = {};
    if (acknowledged != nullptr && acknowledged->generation == frames[0].generation)
        std::memcpy(reference, acknowledged->bits, static_cast<size_t>(size));

    int offset = 0;
    int carried = 0;
    for (; carried < count; carried++) {
        const uint8_t* next = frames[carried].bits;
        int changes = 0;
        // XOR leaves a 1 for each differing bit, so the sum is the number of changes to write.
        for (int32_t b = 0; b < size; b++) changes += std::popcount(static_cast<unsigned>(next[b] ^ reference[b]));
        // The full cost is known before writing: one closing bit, and per change a marker, a value
        // and an index. A frame is thus written whole or not at all, and num_bits stays below the
        // limit the reader enforces.
        if (offset + 1 + changes * (2 + BITVECTOR_NIBBLE_SIZE) >= MAX_COMPRESSED_BITS) break;
        // An unchanged frame skips the scan and costs just its closing bit.
        for (int32_t b = 0; changes > 0 && b < size; b++) {
            unsigned diff = static_cast<unsigned>(next[b] ^ reference[b]);
            while (diff != 0) {
                const int bit = std::countr_zero(diff);
                // Clears the lowest set bit, so 0110 becomes 0100 and the loop runs once per
                // change.
                diff &= diff - 1;
                BitVector_SetBit(in.bits, &offset);
                if ((next[b] >> bit) & 1)
                    BitVector_SetBit(in.bits, &offset);
                else
                    BitVector_ClearBit(in.bits, &offset);
                // Indexes count across the whole input: bit 2 of byte 1 is 10.
                BitVector_WriteNibblet(in.bits, b * 8 + bit, &offset);
            }
        }
        BitVector_ClearBit(in.bits, &offset);
        // The next frame is compared with this one, so a held button costs nothing after the frame
        // in which it was pressed.
        std::memcpy(reference, next, static_cast<size_t>(size));
    }
    in.num_bits = static_cast<uint16_t>(offset);
    return carried;
}

const char* UdpMsgTypeName(uint8_t type) {
    switch (static_cast<UdpMsgType>(type)) {
        case UdpMsgType::SyncRequest: return "sync-request";
        case UdpMsgType::SyncReply: return "sync-reply";
        case UdpMsgType::Input: return "game-compressed-input";
        case UdpMsgType::QualityReport: return "quality report";
        case UdpMsgType::QualityReply: return "quality reply";
        case UdpMsgType::KeepAlive: return "keep alive";
        case UdpMsgType::InputAck: return "input ack";
        default: return "unknown";
    }
}
