// The tests' relay server keeps the contract the relay client relies on: checked from clients
// written by hand on plain sockets, while the relay answers from its own thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rollback/net/wire_bytes.h"
#include "support/loopback_net.h"
#include "support/test_relay.h"

namespace {

std::string RelayBytes(const WireBytes& wire) { return {wire.bytes.begin(), wire.bytes.end()}; }

std::string RequestInfoWith(uint32_t id, uint8_t tokenByte) {
    WireBytes wire = RelayWire(44, 1, id).Put(16, 7, 4);
    for (size_t i = 0; i < 16; i++) wire.Put(28 + i, tokenByte, 1);
    return RelayBytes(wire);
}
std::string AckFor(uint32_t id) { return RelayBytes(RelayWire(20, 6, 0).Put(16, id, 4)); }

int TypeOf(const std::string& message) { return message.size() >= 16 ? static_cast<uint8_t>(message[11]) : -1; }
uint32_t U32At(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; i--) value = (value << 8) | static_cast<uint8_t>(bytes.at(offset + static_cast<size_t>(i)));
    return value;
}

// One client: sends to the relay and reads what comes back, skipping the acknowledgements of its
// own messages unless asked for them.
struct HandClient {
    LoopbackDatagrams socket;
    int32_t relayPort;

    explicit HandClient(int32_t port) : relayPort(port) { socket.OnlyFrom(port); }
    void Send(const std::string& bytes) { socket.SendTo(relayPort, bytes); }
    std::string Next(bool skipAcks = true, int ms = 2000) {
        for (;;) {
            std::string got = socket.Receive(nullptr, ms);
            if (got.empty() || !skipAcks || TypeOf(got) != 6) return got;
        }
    }
    // Admitted: the response-info's room size and index, acknowledged.
    std::pair<int, int> Join(uint32_t id) {
        Send(RequestInfoWith(id, 0x5A));
        const std::string ack = Next(false);
        EXPECT_EQ(ack, AckFor(id));
        const std::string answer = Next();
        EXPECT_EQ(TypeOf(answer), 3);
        if (answer.size() < 18) return {-1, -1};
        Send(AckFor(U32At(answer, 12)));
        return {static_cast<uint8_t>(answer[16]), static_cast<uint8_t>(answer[17])};
    }
};

TEST(TestRelay, AdmitsInOrderOfArrivalAndRejectsPastTheRoomSize) {
    TestRelay relay(2);
    HandClient a(relay.Port());
    HandClient b(relay.Port());
    HandClient c(relay.Port());
    EXPECT_EQ(a.Join(10), std::make_pair(2, 0));
    EXPECT_EQ(b.Join(3), std::make_pair(2, 1));
    c.Send(RequestInfoWith(0, 0x11));
    EXPECT_EQ(c.Next(false), AckFor(0));
    const std::string refused = c.Next();
    ASSERT_EQ(refused.size(), 17u);
    EXPECT_EQ(TypeOf(refused), 2);
    EXPECT_EQ(refused[16], 1) << "the room is full";
    EXPECT_EQ(relay.Players(), 2);
    EXPECT_EQ(relay.Tokens().size(), 3u);
    EXPECT_EQ(relay.Tokens()[2][15], 0x11);
}

TEST(TestRelay, ForwardsPeerDatagramsToTheNamedPlayerWithTheSendersIndex) {
    TestRelay relay(3);
    HandClient a(relay.Port());
    HandClient b(relay.Port());
    HandClient c(relay.Port());
    a.Join(0);
    b.Join(0);
    c.Join(0);
    // From player 2 to player 0: byte 0 becomes 2, the rest is untouched.
    const std::string datagram = "\x99\x98\x97\x96\x00payload";
    c.Send(std::string(datagram.data(), 12));
    const std::string got = a.Next();
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(got.substr(1), std::string(datagram.data() + 1, 11));
    // To player 1 from player 0.
    b.socket.Receive(nullptr, 0);
    a.Send(std::string("\x07\x00\x00\x00\x01", 5));
    EXPECT_EQ(b.Next(), std::string("\x00\x00\x00\x00\x01", 5));
    // Nobody past the room's players, and nothing from a stranger.
    a.Send(std::string("\x07\x00\x00\x00\x05", 5));
    HandClient stranger(relay.Port());
    stranger.Send(std::string("\x07\x00\x00\x00\x00", 5));
    EXPECT_EQ(a.Next(true, 200), "");
    EXPECT_EQ(relay.ForwardedDatagrams(), 2);
}

TEST(TestRelay, StartGameGoesToEveryPlayerAndIsResentUntilAcknowledged) {
    TestRelay relay(2);
    HandClient a(relay.Port());
    HandClient b(relay.Port());
    a.Join(0);
    b.Join(0);
    a.Send(RelayBytes(RelayWire(20, 7, 1).Put(16, 0x3, 4)));
    EXPECT_EQ(a.Next(false), AckFor(1));
    for (HandClient* client : {&a, &b}) {
        const std::string start = client->Next();
        ASSERT_EQ(start.size(), 20u);
        EXPECT_EQ(TypeOf(start), 8);
        EXPECT_EQ(U32At(start, 16), 0x3u);
        // Not acknowledged: it comes again, with the same id.
        const std::string again = client->Next();
        EXPECT_EQ(again, start);
        client->Send(AckFor(U32At(start, 12)));
    }
    EXPECT_EQ(relay.StartRequests(), std::vector<uint32_t>{0x3});
    for (int i = 0; i < 100 && relay.Unacknowledged() != 0; i++) a.Next(true, 10);
    EXPECT_EQ(relay.Unacknowledged(), 0);
}

TEST(TestRelay, RejectsWithTheReasonChosenAndCanAcknowledgeNothing) {
    TestRelay relay(2);
    relay.RejectWith(5);
    relay.AcknowledgeNothing();
    HandClient a(relay.Port());
    a.Send(RequestInfoWith(0, 0));
    const std::string refused = a.Next(false);
    ASSERT_EQ(refused.size(), 17u);
    EXPECT_EQ(TypeOf(refused), 2);
    EXPECT_EQ(refused[16], 5);
    EXPECT_EQ(relay.Players(), 0);
}

} // namespace
