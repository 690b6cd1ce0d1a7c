/*
 * Checks the relay messages' wire format in both directions against datagrams built by hand at
 * fixed offsets. RelayCases pairs a filled message with the bytes it must become, and the first
 * test writes it, reads the hand-built bytes and writes the result again. The other tests cover
 * short datagrams, the magic, unknown types and a buffer that is too small. In this layout the
 * magic takes bytes 0 to 7, the version 8 to 10, the type 11 and the message id 12 to 15, so a
 * type's own fields start at 16.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rollback/net/relay_msg.h"
#include "rollback/net/wire_bytes.h"

namespace {

std::vector<uint8_t> WrittenRelay(const UdpRelayMsg& msg) {
    // The 0xEE fill makes a byte the writer skipped stand out in the comparison. The buffer is
    // then cut to the writer's position, so the length is compared as well.
    std::vector<uint8_t> buffer(kRelayMsgBufferSize, 0xEE);
    ByteWriter out(buffer.data(), buffer.size());
    WriteRelayMsg(msg, &out);
    buffer.resize(out.Position());
    return buffer;
}

// The same content twice, as a message and as bytes. The name serves both as the trace label and
// as the text expected from RelayMsgTypeName.
struct RelayCase {
    const char* name;
    UdpRelayMsg msg;
    WireBytes wire;
};

std::vector<RelayCase> RelayCases() {
    std::vector<RelayCase> cases;
    {
        UdpRelayMsg m(RelayMsgType::RequestInfo);
        m.message_id = 0x01020304u;
        m.u.request_info.session_value = 0xDEADBEEFu;
        m.u.request_info.user_value = 0x1122334455667788ull;
        // The 44 bytes are the header's 16, then 4 for the session value, 8 for the user value and
        // 16 for the token.
        WireBytes wire = RelayWire(44, 1, 0x01020304u).Put(16, 0xDEADBEEFu, 4).Put(20, 0x1122334455667788ull, 8);
        for (uint8_t i = 0; i < 16; i++) {
            // Each token byte has its own value, 0xF0 to 0xFF, so a shifted or reversed copy would
            // not match.
            m.u.request_info.user_token[i] = static_cast<uint8_t>(0xF0 + i);
            wire.Put(28 + i, 0xF0 + i, 1);
        }
        cases.push_back({"request-info", m, wire});
    }
    {
        UdpRelayMsg m(RelayMsgType::ConnectionRejected);
        m.message_id = 9;
        m.u.connection_rejected.reason = 4;
        // The text is filled in to show that it stays out: the datagram is 17 bytes, the header
        // and the one-byte reason.
        std::strcpy(m.u.connection_rejected.text, "never sent");
        cases.push_back({"connection-rejected", m, RelayWire(17, 2, 9).Put(16, 4, 1)});
    }
    {
        UdpRelayMsg m(RelayMsgType::ResponseInfo);
        m.message_id = 10;
        m.u.response_info.room_size = 4;
        m.u.response_info.you = 2;
        cases.push_back({"response-info", m, RelayWire(18, 3, 10).Put(16, 4, 1).Put(17, 2, 1)});
    }
    {
        UdpRelayMsg m(RelayMsgType::Ping);
        m.message_id = 11;
        // Sets the highest and the lowest bit, so losing either 32-bit half of the value would
        // show.
        m.u.ping.value = 0x8000000000000001ull;
        cases.push_back({"ping", m, RelayWire(24, 4, 11).Put(16, 0x8000000000000001ull, 8)});
    }
    {
        UdpRelayMsg m(RelayMsgType::Pong);
        m.message_id = 12;
        m.u.pong.value = 77;
        cases.push_back({"pong", m, RelayWire(24, 5, 12).Put(16, 77, 8)});
    }
    {
        UdpRelayMsg m(RelayMsgType::MsgAck);
        m.message_id = 13;
        m.u.msg_ack.acked_id = 0xABCDEF01u;
        cases.push_back({"msg-ack", m, RelayWire(20, 6, 13).Put(16, 0xABCDEF01u, 4)});
    }
    {
        UdpRelayMsg m(RelayMsgType::StartGameRequest);
        m.message_id = 14;
        m.u.start_game_request.peers = 0x5;
        cases.push_back({"start-game-request", m, RelayWire(20, 7, 14).Put(16, 0x5, 4)});
    }
    {
        UdpRelayMsg m(RelayMsgType::StartGame);
        m.message_id = 15;
        m.u.start_game.peers = 0xF;
        cases.push_back({"start-game", m, RelayWire(20, 8, 15).Put(16, 0xF, 4)});
    }
    return cases;
}

TEST(RelayMsgWire, EveryTypeMatchesItsLayoutAndReadsBack) {
    for (const RelayCase& c : RelayCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WrittenRelay(c.msg), c.wire.bytes);
        EXPECT_STREQ(RelayMsgTypeName(c.msg.type), c.name);
        EXPECT_TRUE(IsRelayDatagram(c.wire.bytes.data(), c.wire.bytes.size()));
        // Reads the hand-built bytes and not the writer's output, so an error made alike in writer
        // and reader cannot cancel out.
        const UdpRelayMsg back = ReadRelayMsg(c.wire.bytes.data(), c.wire.bytes.size());
        EXPECT_EQ(back.type, c.msg.type);
        EXPECT_EQ(back.message_id, c.msg.message_id);
        // Writing the message again compares the fields that are sent without a separate check per
        // type.
        EXPECT_EQ(WrittenRelay(back), c.wire.bytes);
    }
}

TEST(RelayMsgWire, FieldsTheDatagramLacksKeepTheirStartingValues) {
    // Only the magic: type 0, id 0, the built version.
    const UdpRelayMsg onlyMagic = ReadRelayMsg("ulkrelay", 8);
    EXPECT_EQ(onlyMagic.type, 0);
    EXPECT_EQ(onlyMagic.message_id, 0u);
    EXPECT_EQ(onlyMagic.version[0], 1);
    EXPECT_EQ(onlyMagic.version[1], 3);
    EXPECT_EQ(onlyMagic.version[2], 0);

    // A ping cut inside its value, and a message id cut after two of its bytes.
    const WireBytes ping = RelayWire(24, 4, 0x0A0B0C0Du).Put(16, 0x1111111111111111ull, 8);
    // Twenty bytes hold the header and four of the value's eight. The value stays 0 and does not
    // become 0x11111111.
    const UdpRelayMsg cutPing = ReadRelayMsg(ping.bytes.data(), 20);
    EXPECT_EQ(cutPing.type, 4);
    EXPECT_EQ(cutPing.message_id, 0x0A0B0C0Du);
    EXPECT_EQ(cutPing.u.ping.value, 0u);
    // Fourteen bytes end after two of the id's four, so the type at byte 11 is read but the id is
    // not.
    const UdpRelayMsg cutId = ReadRelayMsg(ping.bytes.data(), 14);
    EXPECT_EQ(cutId.type, 4);
    EXPECT_EQ(cutId.message_id, 0u);

    // The version is read, not checked.
    WireBytes other = RelayWire(20, 6, 1).Put(8, 9, 1);
    EXPECT_EQ(ReadRelayMsg(other.bytes.data(), other.bytes.size()).version[0], 9);
}

TEST(RelayMsgWire, OnlyTheFullMagicMarksARelayDatagram) {
    EXPECT_TRUE(IsRelayDatagram("ulkrelay", 8));
    // The three refusals are a magic one byte short, one whose last byte is wrong in a longer
    // datagram, and a complete one that does not start at byte 0.
    EXPECT_FALSE(IsRelayDatagram("ulkrela", 7));
    EXPECT_FALSE(IsRelayDatagram("ulkrelaX and more", 17));
    EXPECT_FALSE(IsRelayDatagram("xulkrelay", 9));
}

TEST(RelayMsgWire, UnknownTypesAreTheHeaderAlone) {
    // The known types run from 1 to 8, so 0 and 9 are the nearest values outside and 200 is far
    // from them.
    for (uint8_t type : {0, 9, 200}) {
        UdpRelayMsg m;
        m.type = type;
        m.message_id = 3;
        EXPECT_EQ(WrittenRelay(m), RelayWire(16, type, 3).bytes);
        EXPECT_STREQ(RelayMsgTypeName(type), "unknown");
    }
}

// A field the datagram holds only part of is not read, and neither is anything after it, though a
// later, shorter field would fit in what is left; a message written into too little room stops
// where the room ends and says so.
TEST(RelayMsgWire, NothingAfterACutFieldIsRead) {
    // The magic and two of the version's three bytes: the type is not taken from them.
    const WireBytes wire = RelayWire(16, 6, 7);
    const UdpRelayMsg cut = ReadRelayMsg(wire.bytes.data(), 10);
    EXPECT_EQ(cut.version[0], 1) << "the built version";
    EXPECT_EQ(cut.type, 0);
    EXPECT_EQ(cut.message_id, 0u);

    UdpRelayMsg ping(RelayMsgType::Ping);
    ping.u.ping.value = 5;
    // Room for the 16-byte header and four more bytes, half of what the ping's value needs.
    uint8_t room[20];
    ByteWriter out(room, sizeof room);
    WriteRelayMsg(ping, &out);
    EXPECT_FALSE(out.Ok());
    // The position stays at 16, so the value is left out whole and its first four bytes are not
    // written.
    EXPECT_EQ(out.Position(), 16u) << "the header, without the value that did not fit";
}

}  // namespace
