/*
 * Checks the peer datagrams at three levels: the exact bytes of each message type, the bit-level
 * compression of inputs, and the refusal of malformed data. Messages are built twice, as a struct
 * and as bytes placed by hand, and the two must agree in both directions. Input frames travel from
 * EncodeInputs through WriteUdpMsg and ReadUdpMsg to DecodeInputs. ReadUdpMsg does the checking,
 * so the tests count or decode the frames of a received message only after it has returned null.
 * The golden messages serve again as raw material for the truncated datagrams.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rollback/net/frame_inputs.h"
#include "rollback/net/udp_msg.h"
#include "rollback/net/wire_bytes.h"

namespace {

// The 12-byte header of the layout table: session value, queue, magic at 5, sequence at 7, type
// at 9, reserved 1 at 10.
WireBytes HeaderWire(size_t size, uint8_t type) {
    WireBytes wire(size);
    // The fields are packed without padding, so the two-byte magic and sequence start at odd
    // offsets. These values must stay equal to those in HeaderMsg.
    wire.Put(0, 0xA1B2C3D4u, 4).Put(4, 0x02, 1).Put(5, 0x5A6B, 2).Put(7, 0x8001, 2).Put(9, type, 1).Put(10, 1, 2);
    return wire;
}

// The reserved field is not set here; its value 1 comes from the message itself and is compared
// with the hand-written header.
UdpMsg HeaderMsg(UdpMsgType type) {
    UdpMsg msg(type);
    msg.session_value = 0xA1B2C3D4u;
    msg.queue = 0x02;
    msg.magic = 0x5A6B;
    msg.sequence_number = 0x8001;
    return msg;
}

std::vector<uint8_t> Written(const UdpMsg& msg) {
    // The buffer is filled with 0xEE and has room to spare, so a byte that the writer counts but
    // does not write shows up as a mismatch.
    std::vector<uint8_t> out(kUdpMsgMaxSize + 16, 0xEE);
    const uint32_t size = WriteUdpMsg(msg, out.data(), static_cast<uint32_t>(out.size()));
    // Callers size their datagrams with PacketSize, so it has to agree with what is really
    // written.
    EXPECT_EQ(size, PacketSize(msg));
    out.resize(size);
    return out;
}

struct GoldenCase {
    const char* name;
    UdpMsg msg;
    WireBytes wire;
};

std::vector<GoldenCase> GoldenCases() {
    std::vector<GoldenCase> cases;
    {
        UdpMsg m = HeaderMsg(UdpMsgType::SyncRequest);
        m.u.sync_request.random_request = 0x11223344u;
        // The body is 7 bytes long although the value fills only 4: the last three are sent as
        // zeros.
        cases.push_back({"SyncRequest", m, HeaderWire(19, 1).Put(12, 0x11223344u, 4)});
    }
    {
        UdpMsg m = HeaderMsg(UdpMsgType::SyncReply);
        m.u.sync_reply.random_reply = 0xCAFEBABEu;
        cases.push_back({"SyncReply", m, HeaderWire(16, 2).Put(12, 0xCAFEBABEu, 4)});
    }
    {
        // The fixed part ends at byte 47: four status words at 12, three 4-byte numbers at 28, the
        // ack word at 40, then the bit count and the input size. 12 bits need 2 more bytes, which
        // gives 49.
        UdpMsg m = HeaderMsg(UdpMsgType::Input);
        auto& in = m.u.input;
        in.peer_connect_status[0].word = 0x00000021u;
        in.peer_connect_status[1].word = 0xFFFFFFFEu;
        in.peer_connect_status[2].word = 0x12345678u;
        in.peer_connect_status[3].word = 0x9ABCDEF1u;
        in.start_generation = 7;
        in.start_frame = 300;
        in.ack_generation = -1;
        // Shares a word with the ack frame: the flag is bit 0 and the frame sits above it, so
        // frame 299 with the flag set is 299 * 2 + 1 = 599.
        in.disconnect_requested = true;
        in.ack_frame = 299;
        in.num_bits = 12;
        in.input_size = 2;
        in.bits[0] = 0x03;
        in.bits[1] = 0x00;
        cases.push_back({"Input", m,
                         HeaderWire(49, 3)
                             .Put(12, 0x21, 4)
                             .Put(16, 0xFFFFFFFEu, 4)
                             .Put(20, 0x12345678u, 4)
                             .Put(24, 0x9ABCDEF1u, 4)
                             .Put(28, 7, 4)
                             .Put(32, 300, 4)
                             .Put(36, 0xFFFFFFFFu, 4)
                             .Put(40, (299u << 1) | 1u, 4)
                             .Put(44, 12, 2)
                             .Put(46, 2, 1)
                             .Put(47, 0x03, 1)});
    }
    {
        UdpMsg m = HeaderMsg(UdpMsgType::Input);
        // Shifted up by one with the flag clear, -1 becomes 0xFFFFFFFE. With no bits to carry, the
        // message is just its 47 fixed bytes.
        m.u.input.ack_frame = -1;
        m.u.input.ack_generation = 3;
        cases.push_back({"EmptyInput", m, HeaderWire(47, 3).Put(36, 3, 4).Put(40, 0xFFFFFFFEu, 4)});
    }
    {
        UdpMsg m = HeaderMsg(UdpMsgType::QualityReport);
        // A single signed byte on the wire, -5 being 0xFB, which puts the ping at the odd offset
        // 13.
        m.u.quality_report.frame_advantage = -5;
        m.u.quality_report.ping = 0x01020304u;
        cases.push_back({"QualityReport", m, HeaderWire(17, 4).Put(12, 0xFB, 1).Put(13, 0x01020304u, 4)});
    }
    {
        UdpMsg m = HeaderMsg(UdpMsgType::QualityReply);
        m.u.quality_reply.pong = 0x0A0B0C0Du;
        cases.push_back({"QualityReply", m, HeaderWire(16, 5).Put(12, 0x0A0B0C0Du, 4)});
    }
    cases.push_back({"KeepAlive", HeaderMsg(UdpMsgType::KeepAlive), HeaderWire(12, 6)});
    {
        UdpMsg m = HeaderMsg(UdpMsgType::InputAck);
        m.u.input_ack.ack_generation = 12;
        m.u.input_ack.ack_frame = 0x1234567;
        cases.push_back({"InputAck", m, HeaderWire(20, 7).Put(12, 12, 4).Put(16, 0x1234567, 4)});
    }
    return cases;
}

TEST(UdpMsgWire, EveryTypeMatchesItsLayoutAndReadsBack) {
    for (const GoldenCase& c : GoldenCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PacketSize(c.msg), c.wire.bytes.size());
        EXPECT_EQ(Written(c.msg), c.wire.bytes);

        UdpMsg back;
        ASSERT_EQ(ReadUdpMsg(c.wire.bytes.data(), c.wire.bytes.size(), &back), nullptr);
        EXPECT_EQ(back.session_value, c.msg.session_value);
        EXPECT_EQ(back.queue, c.msg.queue);
        EXPECT_EQ(back.magic, c.msg.magic);
        EXPECT_EQ(back.sequence_number, c.msg.sequence_number);
        EXPECT_EQ(back.type, c.msg.type);
        EXPECT_EQ(back.reserved, 1);
        // Reading back and writing again gives the same bytes: every field made the round trip.
        EXPECT_EQ(Written(back), c.wire.bytes);
    }
}

TEST(UdpMsgWire, SignedFieldsReadBackWithTheirSign) {
    UdpMsg input = HeaderMsg(UdpMsgType::Input);
    input.u.input.ack_frame = -1;
    input.u.input.start_generation = -1;
    UdpMsg back;
    auto wire = Written(input);
    ASSERT_EQ(ReadUdpMsg(wire.data(), wire.size(), &back), nullptr);
    // The frame is stored above the disconnect flag, so reading it must keep the sign while
    // shifting the flag out.
    EXPECT_EQ(back.u.input.ack_frame, -1);
    EXPECT_FALSE(back.u.input.disconnect_requested);
    EXPECT_EQ(back.u.input.start_generation, -1);

    UdpMsg ack = HeaderMsg(UdpMsgType::InputAck);
    ack.u.input_ack.ack_frame = -1;
    wire = Written(ack);
    // Bit 31 of the ack word is not defined: written 0, and ignored when set.
    EXPECT_EQ(wire[19], 0x7F);
    wire[19] = 0xFF;
    ASSERT_EQ(ReadUdpMsg(wire.data(), wire.size(), &back), nullptr);
    EXPECT_EQ(back.u.input_ack.ack_frame, -1);
    // The word is now 0x80000005. Bit 31 is dropped and bit 30 is clear, so the result is 5 and
    // not a negative number.
    wire[19] = 0x80;
    wire[16] = 5;
    wire[17] = wire[18] = 0;
    ASSERT_EQ(ReadUdpMsg(wire.data(), wire.size(), &back), nullptr);
    EXPECT_EQ(back.u.input_ack.ack_frame, 5);

    UdpMsg report = HeaderMsg(UdpMsgType::QualityReport);
    // The lowest value that one signed byte can hold.
    report.u.quality_report.frame_advantage = -128;
    wire = Written(report);
    ASSERT_EQ(ReadUdpMsg(wire.data(), wire.size(), &back), nullptr);
    EXPECT_EQ(back.u.quality_report.frame_advantage, -128);
}

TEST(UdpMsgWire, TypeNames) {
    const char* names[] = {"unknown",       "sync-request", "sync-reply", "game-compressed-input",
                           "quality report", "quality reply", "keep alive", "input ack"};
    // The position in the table is the type number. Type 0 and numbers past the last type share
    // the name "unknown", so the lookup must not index beyond its table.
    for (uint8_t t = 0; t < 8; t++) EXPECT_STREQ(UdpMsgTypeName(t), names[t]);
    EXPECT_STREQ(UdpMsgTypeName(200), "unknown");
}

TEST(UdpMsgWireDeathTest, PacketSizeOfAnUnsizedTypeIsAnAssertion) {
    // Forked without a new exec: a re-executed child would get the suite runner's own flags back
    // (each test alone) and run more than this test.
    GTEST_FLAG_SET(death_test_style, "fast");
    UdpMsg invalid(UdpMsgType::Invalid);
    // The assertion ends the process with code 1, so it has to be observed in a child process.
    EXPECT_EXIT(PacketSize(invalid), testing::ExitedWithCode(1), "Assertion: false @ multiplayer.lib.network.udp_msg");
}

TEST(InputCompression, WorkedExampleOfTwoFrames) {
    // The first frame is compared with all zero bits. Its one change takes ten bits, two leading
    // ones and the 8-bit index 0, and a 0 bit ends the frame: 11 bits. The second frame equals the
    // first and is only its end bit, which makes 12.
    const GameInput frames[] = {FrameInput(0, 10, {0x01, 0x00}), FrameInput(0, 11, {0x01, 0x00})};
    UdpMsg msg(UdpMsgType::Input);
    EXPECT_EQ(EncodeInputs(frames, 2, nullptr, &msg), 2);
    EXPECT_EQ(msg.u.input.num_bits, 12);
    EXPECT_EQ(msg.u.input.bits[0], 0x03);
    // Only four bits of the second byte belong to the message, so the rest is masked out.
    EXPECT_EQ(msg.u.input.bits[1] & 0x0F, 0);
    EXPECT_EQ(msg.u.input.start_frame, 10);
    EXPECT_EQ(msg.u.input.start_generation, 0);
    EXPECT_EQ(msg.u.input.input_size, 2);
    EXPECT_EQ(PacketSize(msg), 49u);
}

TEST(InputCompression, UnchangedFramesCostOneBitEach) {
    const GameInput acknowledged = FrameInput(4, 20, {0x5A});
    const GameInput frames[] = {FrameInput(4, 21, {0x5A}), FrameInput(4, 22, {0x5A}), FrameInput(4, 23, {0x5A})};
    UdpMsg msg(UdpMsgType::Input);
    // Leftover ones in the buffer must not leak into the message: the encoder has to write its
    // zero bits and not assume them.
    msg.u.input.bits[0] = 0xFF;
    EXPECT_EQ(EncodeInputs(frames, 3, &acknowledged, &msg), 3);
    EXPECT_EQ(msg.u.input.num_bits, 3);
    EXPECT_EQ(msg.u.input.bits[0] & 0x07, 0);
    EXPECT_EQ(PacketSize(msg), 48u);
}

// Had the input of generation 3 been used as the reference, the frame would be unchanged and cost
// a single bit.
TEST(InputCompression, AnAcknowledgedInputOfAnotherGenerationIsNotTheReference) {
    const GameInput acknowledged = FrameInput(3, 20, {0x01});
    const GameInput frames[] = {FrameInput(4, 0, {0x01})};
    UdpMsg msg(UdpMsgType::Input);
    EncodeInputs(frames, 1, &acknowledged, &msg);
    // Against all zero bits: bit 0 changes (11 bits).
    EXPECT_EQ(msg.u.input.num_bits, 11);
    EXPECT_EQ(msg.u.input.bits[0], 0x03);
}

TEST(InputCompression, NoFramesLeaveTheBodyEmpty) {
    UdpMsg msg(UdpMsgType::Input);
    // A null frame pointer is fine with a count of 0.
    EXPECT_EQ(EncodeInputs(nullptr, 0, nullptr, &msg), 0);
    EXPECT_EQ(msg.u.input.num_bits, 0);
    EXPECT_EQ(msg.u.input.input_size, 0);
    EXPECT_EQ(PacketSize(msg), 47u);
}

// Random frames through the encoder, the wire and the decoder come back as they went in, and a
// receiver that already has some frames skips their changes but keeps the rest in step.
TEST(InputCompression, RoundTripOverTheWire) {
    // The fixed seed gives the same frames on every run, so a failure can be repeated.
    std::mt19937 rng(134);
    for (int32_t size : {1, 2, 7, 30}) {
        for (int round = 0; round < 20; round++) {
            SCOPED_TRACE(testing::Message() << "size " << size << " round " << round);
            std::vector<GameInput> frames;
            std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
            for (int f = 0; f < 6; f++) {
                // The bytes carry over from frame to frame and each flips at most one bit. The
                // worst case is 30 changes of 10 bits plus the end bit, 301 bits a frame and 1806
                // for six, so all six fit in one message.
                for (auto& b : bytes)
                    if (rng() % 3 == 0) b ^= static_cast<uint8_t>(1u << (rng() % 8));
                frames.push_back(FrameInput(2, 100 + f, bytes));
            }
            UdpMsg msg = HeaderMsg(UdpMsgType::Input);
            ASSERT_EQ(EncodeInputs(frames.data(), 6, nullptr, &msg), 6);
            const auto wire = Written(msg);
            UdpMsg back;
            ASSERT_EQ(ReadUdpMsg(wire.data(), wire.size(), &back), nullptr);
            EXPECT_EQ(CountInputFrames(back.u.input.bits, back.u.input.num_bits, back.u.input.input_size), 6);

            // With 3 frames already held, the reference is frame 102 and decoding resumes at 103.
            // The changes of 100 to 102 are already part of that reference, so applying them again
            // would spoil the result.
            for (int have : {0, 3}) {
                GameInput reference;
                // With nothing held yet, the decoder has to start from the same empty input that
                // the encoder used when it was given no reference.
                reference.Init(nullptr, size);
                if (have > 0) reference = frames[static_cast<size_t>(have - 1)];
                std::vector<GameInput> got;
                DecodeInputs(back, &reference, 100 + have, [&](const GameInput& in) { got.push_back(in); });
                ASSERT_EQ(got.size(), static_cast<size_t>(6 - have));
                for (size_t i = 0; i < got.size(); i++) {
                    const GameInput& want = frames[i + static_cast<size_t>(have)];
                    EXPECT_EQ(got[i].frame, want.frame);
                    EXPECT_EQ(got[i].generation, 2);
                    EXPECT_EQ(got[i].size, size);
                    EXPECT_EQ(0, std::memcmp(got[i].bits, want.bits, static_cast<size_t>(size)));
                }
            }
        }
    }
}

// Frames that each change every bit of 30 bytes cost 2,401 bits: the second would reach 4096, so
// it waits for a later message.
TEST(InputCompression, StopsBeforeTheBitLimit) {
    std::vector<uint8_t> ones(30, 0xFF), zeros(30, 0);
    const GameInput frames[] = {FrameInput(0, 0, ones), FrameInput(0, 1, zeros), FrameInput(0, 2, ones)};
    UdpMsg msg(UdpMsgType::Input);
    EXPECT_EQ(EncodeInputs(frames, 3, nullptr, &msg), 1);
    EXPECT_EQ(msg.u.input.num_bits, 2401);
    // 2401 bits round up to 301 bytes, and with the fixed part that is 348.
    EXPECT_LT(PacketSize(msg), kUdpMsgMaxSize + 1);
    // Two frames of 2-byte inputs changing all 16 bits (161 bits each) fit many times over.
    const GameInput small[] = {FrameInput(0, 0, {0xFF, 0xFF}), FrameInput(0, 1, {0, 0})};
    // The message is used a second time, and the count of 2 * 161 = 322 shows that encoding starts
    // over and does not append to the earlier 2401 bits.
    EXPECT_EQ(EncodeInputs(small, 2, nullptr, &msg), 2);
    EXPECT_EQ(msg.u.input.num_bits, 322);
}

// A datagram as a hostile peer might send it: each is refused with a reason, touching nothing.
TEST(UdpMsgChecks, HostileDatagramsAreRefused) {
    // Frame 5 changes bits 0 and 15 (21 bits) and frame 6 clears bit 0 (11 bits). That is 32 bits
    // or 4 bytes, so the whole datagram has 51.
    const GameInput frames[] = {FrameInput(0, 5, {0x01, 0x80}), FrameInput(0, 6, {0x00, 0x80})};
    UdpMsg good = HeaderMsg(UdpMsgType::Input);
    EncodeInputs(frames, 2, nullptr, &good);
    const std::vector<uint8_t> input = Written(good);
    ASSERT_EQ(input.size(), 47u + (good.u.input.num_bits + 7) / 8);

    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Every valid datagram cut short at every length.
    for (const GoldenCase& c : GoldenCases())
        for (size_t n = 0; n < c.wire.bytes.size(); n++)
            cases.push_back({std::string(c.name) + " cut to " + std::to_string(n), {c.wire.bytes.begin(), c.wire.bytes.begin() + static_cast<long>(n)}});
    // Starts at length 0, where the data pointer may be null, so the length has to be checked
    // before a byte is read.
    for (size_t n = 0; n < input.size(); n++)
        cases.push_back({"compressed input cut to " + std::to_string(n), {input.begin(), input.begin() + static_cast<long>(n)}});
    // Changes one field in a copy of the valid input, so that field is the only reason for a
    // refusal.
    auto patched = [&](const char* name, size_t offset, uint64_t value, int width) {
        WireBytes wire(input.size());
        wire.bytes = input;
        wire.Put(offset, value, width);
        cases.push_back({name, wire.bytes});
    };
    patched("num_bits 4096", 44, 4096, 2);
    patched("num_bits 65535", 44, 65535, 2);
    // The 4 bytes present hold 32 bits, so a count of 33 would make the decoder read past the
    // datagram.
    patched("num_bits past the bytes", 44, (input.size() - 47) * 8 + 1, 2);
    patched("input_size 0", 46, 0, 1);
    // Inputs have 1 to 30 bytes, so 31 is the first size too large.
    patched("input_size 31", 46, 31, 1);
    patched("input_size 255", 46, 255, 1);
    // The first change's index (bits 2..9) names bit 15 of a 1-byte input.
    patched("bit index past the input", 46, 1, 1);
    // The start frame (at 32): frames count up from 0, and walking a run that ends at the top of
    // the range would count past it.
    patched("start frame -1", 32, 0xFFFFFFFFu, 4);
    // These two and the accepted value in the next test close in on the limit from both sides.
    patched("start frame at the top of the range", 32, 0x7FFFFFFFu, 4);
    patched("start frame 4095 below the top", 32, 0x7FFFFFFFu - 4095, 4);
    patched("type 0", 9, 0, 1);
    patched("type 8", 9, 8, 1);
    patched("type 255", 9, 255, 1);
    {
        // A change cut short: num_bits ends inside the first change of the first frame.
        patched("change cut short", 44, 5, 2);
        // A frame whose end bit lies past num_bits: the 11 bits of the first change, no end bit.
        patched("frame without its end bit", 44, 11, 2);
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UdpMsg msg;
        // A non-null result is the text of the reason; null is the only answer that means the
        // message may be used.
        EXPECT_NE(ReadUdpMsg(c.bytes.data(), c.bytes.size(), &msg), nullptr);
    }
}

TEST(UdpMsgChecks, LongerDatagramsAndEmptyInputsAreAccepted) {
    UdpMsg ack = HeaderMsg(UdpMsgType::KeepAlive);
    std::vector<uint8_t> wire = Written(ack);
    // Extra bytes after a complete message are ignored; only missing ones are refused.
    wire.resize(40, 0x77);
    UdpMsg back;
    EXPECT_EQ(ReadUdpMsg(wire.data(), wire.size(), &back), nullptr);
    EXPECT_EQ(back.type, 6);

    UdpMsg empty = HeaderMsg(UdpMsgType::Input);
    wire = Written(empty);
    ASSERT_EQ(ReadUdpMsg(wire.data(), wire.size(), &back), nullptr);
    EXPECT_EQ(CountInputFrames(back.u.input.bits, 0, 0), 0);
    // An input without frames says nothing by its start frame.
    empty.u.input.start_frame = -1;
    // The same start frame of -1 is refused above, where the message does carry frames.
    wire = Written(empty);
    EXPECT_EQ(ReadUdpMsg(wire.data(), wire.size(), &back), nullptr);

    // The highest start frame taken: the longest run of frames still ends below the top.
    const GameInput frames[] = {FrameInput(0, INT32_MAX - MAX_COMPRESSED_BITS, {0x01})};
    UdpMsg high = HeaderMsg(UdpMsgType::Input);
    ASSERT_EQ(EncodeInputs(frames, 1, nullptr, &high), 1);
    wire = Written(high);
    ASSERT_EQ(ReadUdpMsg(wire.data(), wire.size(), &back), nullptr);
    EXPECT_EQ(back.u.input.start_frame, INT32_MAX - MAX_COMPRESSED_BITS);
}

}  // namespace
