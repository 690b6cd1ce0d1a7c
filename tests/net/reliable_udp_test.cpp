#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "net/builtins_network.h"
#include "net/reliable_udp.h"
#include "net/socket.h"
#include "net/socket_table.h"
#include "support/call_builtin.h"
#include "support/fake_timer.h"
#include "support/loopback_net.h"
#include "script/script_fixture.h"

namespace {

using ReliableUdp = NetTest;

int32_t PortOfSocket(int32_t id) {
    NetAddress address{};
    Net_LocalAddress(SocketTable_Socket(id)->handle, &address);
    return address.port;
}

struct Datagram {
    int32_t from;
    std::string bytes;
    uint8_t Type() const { return bytes.size() > 4 ? static_cast<uint8_t>(bytes[4]) : 255; }
};

// Everything waiting at the relay from the two sockets it stands between; a datagram from any
// other program on the machine that still sends to the relay's port is dropped.
std::vector<Datagram> Drain(LoopbackDatagrams& relay, int32_t portA, int32_t portB) {
    std::vector<Datagram> all;
    for (;;) {
        int32_t from = 0;
        std::string bytes = relay.Receive(&from, 30);
        if (bytes.empty()) return all;
        if (from == portA || from == portB) all.push_back({from, bytes});
    }
}

// What the socket sent the peer since the last call: the datagrams in front of a marker the
// socket sends it now, raw, behind them (one socket to one peer keeps its order on loopback).
std::vector<std::string> SentSince(LoopbackDatagrams& peer, int32_t id) {
    const std::string marker = "marker";
    Rely_SendRaw(id, "127.0.0.1", peer.Port(), reinterpret_cast<const uint8_t*>(marker.data()),
                 static_cast<int32_t>(marker.size()));
    std::vector<std::string> sent;
    for (std::string got = peer.Receive(); got != marker; got = peer.Receive()) {
        if (got.empty()) {
            ADD_FAILURE() << "the marker did not come";
            break;
        }
        sent.push_back(got);
    }
    return sent;
}

uint32_t SequenceOf(const std::string& datagram) {
    uint32_t sequence = 0;
    if (datagram.size() >= 12) memcpy(&sequence, datagram.data() + 8, 4);
    return sequence;
}

// The acknowledgement a peer writes for the sequence numbers.
std::string AcknowledgementOf(uint32_t ownSequence, std::initializer_list<uint32_t> sequences) {
    std::string datagram = Words({0, RELY_ACK, ownSequence});
    for (uint32_t sequence : sequences) datagram += Words({sequence});
    Rely_WriteHeader(reinterpret_cast<uint8_t*>(datagram.data()), static_cast<int32_t>(datagram.size()) - 12, RELY_ACK,
                     ownSequence);
    return datagram;
}

constexpr int64_t kSecond = 1'000'000'000LL; // of the fake clock

// A peer that stops acknowledging is sent each datagram again only for a while: once a datagram
// has gone 30 seconds without its acknowledgement (and out at least 5 times), every datagram for
// that peer is dropped, with a line. A peer that acknowledges late is never given up. (A peer that
// went silent was sent every datagram every 3 seconds for as long as the game ran.)
TEST_F(ReliableUdp, APeerThatStopsAcknowledgingIsGivenUp) {
    const struct {
        const char* what;
        std::vector<int> sendAtSteps;
        int acknowledgeAtStep; // -1: never
    } cases[] = {
        {"one datagram, never acknowledged", {0}, -1},
        {"two datagrams, never acknowledged", {0, 3}, -1},
        {"acknowledged after its sixth send", {0}, 6},
    };
    const int64_t step = 3 * kSecond + kSecond / 10; // past the resend time of 3 seconds
    constexpr int kSteps = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Network_Reset();
        FakeTimer clock(0, 0);
        LoopbackDatagrams peer;
        const int32_t id = Network_CreateSocket(1, true, 0);
        NetCall("network_set_config", {Number(2), Number(id)});
        peer.OnlyFrom(PortOfSocket(id));
        const int32_t buffer = BufferOf("payload");
        const int64_t start = clock.now;
        int64_t givenUpAt = -1;
        std::vector<int> copies(kSteps, 0); // of the first datagram, at each step
        int acknowledged = 0;
        for (int n = 0; n < kSteps; ++n) {
            for (int at : c.sendAtSteps) {
                if (at == n)
                    NetReal("network_send_udp", {Number(id), String("127.0.0.1"), Number(peer.Port()), Number(buffer), Number(7)});
            }
            if (n == c.acknowledgeAtStep) peer.SendTo(PortOfSocket(id), AcknowledgementOf(1, {1}));
            console.Clear();
            Pump();
            if (console.Output().find("giving up") != std::string::npos) {
                EXPECT_EQ(givenUpAt, -1) << "given up once";
                givenUpAt = clock.now - start;
                EXPECT_EQ(console.Output(), "RELY: no acknowledgement from 127.0.0.1:" + std::to_string(peer.Port()) +
                                                " in 30 seconds, giving up on it: " +
                                                std::to_string(c.sendAtSteps.size()) + " packets dropped\n");
            }
            for (const std::string& datagram : SentSince(peer, id)) {
                ASSERT_GE(datagram.size(), 12u);
                if (datagram[4] == RELY_ACK) {
                    EXPECT_EQ(datagram.substr(12), Words({1})) << "the peer's acknowledgement, acknowledged";
                    ++acknowledged;
                } else if (SequenceOf(datagram) == 1) {
                    ++copies[n];
                }
            }
            clock.now += step;
        }
        EXPECT_EQ(acknowledged, c.acknowledgeAtStep >= 0 ? 1 : 0) << "acknowledgements go once, to what sent one";
        if (c.acknowledgeAtStep >= 0) {
            EXPECT_EQ(givenUpAt, -1) << "a peer that acknowledges is not given up";
            for (int n = 0; n < kSteps; ++n) EXPECT_EQ(copies[n], n < c.acknowledgeAtStep ? 1 : 0) << n;
        } else {
            // Sent at every step until then, between 30 seconds and one resend later.
            EXPECT_GE(givenUpAt, 30 * kSecond);
            EXPECT_LT(givenUpAt, 30 * kSecond + step);
            for (int n = 0; n < kSteps; ++n) EXPECT_EQ(copies[n], n * step < givenUpAt ? 1 : 0) << n;
        }
        EXPECT_EQ(Rely_ResendCount(), 0) << "nothing kept";
    }
}

// Acknowledgements are sent once: peers that sent a datagram each and went silent get one
// acknowledgement each and nothing more, and once long unheard they are forgotten. (Each
// acknowledgement was itself kept and sent again every 3 seconds, for ever, to every such peer.)
TEST_F(ReliableUdp, PeersThatWentSilentGetOneAcknowledgementAndAreForgotten) {
    FakeTimer clock(0, 0);
    const int32_t id = Network_CreateSocket(1, true, 0);
    NetCall("network_set_config", {Number(2), Number(id)});
    constexpr int kPeers = 20;
    std::vector<std::unique_ptr<LoopbackDatagrams>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<LoopbackDatagrams>());
        peers.back()->OnlyFrom(PortOfSocket(id));
        std::string datagram = Words({0, RELY_DATA, 40u + i}) + "hello";
        Rely_WriteHeader(reinterpret_cast<uint8_t*>(datagram.data()), 5, RELY_DATA, 40u + i);
        peers.back()->SendTo(PortOfSocket(id), datagram);
    }
    EXPECT_EQ(PumpUntil(kPeers).size(), static_cast<size_t>(kPeers)) << "every datagram delivered";
    EXPECT_EQ(Rely_PeerCount(), kPeers);
    std::vector<int> acknowledgements(kPeers, 0);
    for (int second = 0; second <= 70; ++second) {
        clock.now += kSecond + kSecond / 100;
        Pump();
        EXPECT_EQ(Rely_ResendCount(), 0) << second;
        for (int i = 0; i < kPeers; ++i) {
            for (const std::string& datagram : SentSince(*peers[i], id)) {
                ASSERT_EQ(datagram.size(), 16u);
                EXPECT_EQ(datagram[4], RELY_ACK);
                EXPECT_EQ(datagram.substr(12), Words({40u + i}));
                ++acknowledgements[i];
            }
        }
    }
    for (int i = 0; i < kPeers; ++i) EXPECT_EQ(acknowledgements[i], 1) << i;
    EXPECT_EQ(Rely_PeerCount(), 0) << "peers long unheard are forgotten";
}

TEST_F(ReliableUdp, PlainAndReliableSendsAnswerTheirSizes) {
    LoopbackDatagrams peer;
    const int32_t id = Network_CreateSocket(1, true, 0);
    const int32_t buffer = BufferOf("0123456789");
    auto send = [&] {
        return NetReal("network_send_udp",
                               {Number(id), String("127.0.0.1"), Number(peer.Port()), Number(buffer), Number(10)});
    };
    EXPECT_EQ(send(), 22) << "payload and framing header";
    EXPECT_EQ(peer.Receive(), Framed("0123456789"));
    NetCall("network_set_config", {Number(2), Number(id)});
    EXPECT_EQ(send(), 10) << "the payload only";
    const std::string reliable = peer.Receive();
    ASSERT_EQ(reliable.size(), 22u);
    EXPECT_EQ(reliable.substr(4, 8), Words({1, 1})) << "data, first sequence";
    EXPECT_EQ(reliable.substr(12), "0123456789");
    const int32_t server = Network_CreateServer(1, 0, 2, false);
    EXPECT_EQ(NetError("network_set_config", {Number(2), Number(server)}),
              "unable to enable reliable UDP on a server it must be a socket");
    EXPECT_EQ(NetError("network_set_config", {Number(3), Number(server)}),
              "unable to disable reliable UDP on a server it must be a socket");
}

TEST_F(ReliableUdp, ThroughARelayThatDropsDuplicatesAndDamages) {
    LoopbackDatagrams relay;
    const int32_t a = Network_CreateSocket(1, true, 0);
    const int32_t b = Network_CreateSocket(1, true, 0);
    for (int32_t id : {a, b}) NetCall("network_set_config", {Number(2), Number(id)});
    Rely_SetOption("ACK_SEND_TIME", "0");
    Rely_SetOption("resend_time", "0");
    const int32_t portA = PortOfSocket(a);
    const int32_t portB = PortOfSocket(b);
    const int32_t buffer = BufferOf("hello");
    EXPECT_EQ(NetReal("network_send_udp",
                              {Number(a), String("127.0.0.1"), Number(relay.Port()), Number(buffer), Number(5)}),
              5);
    std::vector<Datagram> got = Drain(relay, portA, portB);
    ASSERT_EQ(got.size(), 1u);
    const std::string data = got[0].bytes;
    std::string damaged = data;
    damaged[13] ^= 0x40;
    relay.SendTo(portB, damaged);
    relay.SendTo(portB, data);
    relay.SendTo(portB, data);
    usleep(10000);
    std::vector<NetEvent> events = Pump();
    ASSERT_EQ(events.size(), 1u) << "delivered once";
    EXPECT_EQ(events[0].bytes, "hello");
    EXPECT_EQ(events[0].Real("id"), b);
    EXPECT_NE(console.Output().find("does not match, discarding!\n"), std::string::npos);
    EXPECT_NE(console.Output().find("Already received packet 1 from 127.0.0.1:"), std::string::npos);

    // Everything sent since is lost on the way: B's acknowledgements and A's first resend.
    EXPECT_FALSE(Drain(relay, portA, portB).empty());
    usleep(2000);
    EXPECT_TRUE(Pump().empty());
    ASSERT_TRUE(Rely_Awaits(1)) << "A still waits for its acknowledgement";
    // A sends again; B has it already, so it delivers nothing but acknowledges it again.
    bool forwarded = false;
    for (const Datagram& d : Drain(relay, portA, portB)) {
        if (d.from == portA && d.bytes == data) {
            relay.SendTo(portB, d.bytes);
            forwarded = true;
        }
    }
    ASSERT_TRUE(forwarded) << "the data was resent";
    usleep(10000);
    EXPECT_TRUE(Pump().empty()) << "a resent datagram is not delivered twice";
    for (const Datagram& d : Drain(relay, portA, portB)) {
        if (d.from == portB && d.Type() == RELY_ACK) relay.SendTo(portA, d.bytes);
    }
    usleep(10000);
    Pump();
    EXPECT_FALSE(Rely_Awaits(1)) << "the second acknowledgement reached A";
}

TEST_F(ReliableUdp, ShortAndUnknownDatagramsAreDropped) {
    LoopbackDatagrams peer;
    const int32_t id = Network_CreateSocket(1, true, 0);
    NetCall("network_set_config", {Number(2), Number(id)});
    const int32_t port = PortOfSocket(id);
    peer.SendTo(port, "short");
    std::string unknown = Words({0, 7, 99}) + "x";
    Rely_WriteHeader(reinterpret_cast<uint8_t*>(unknown.data()), 1, 7, 99);
    peer.SendTo(port, unknown);
    std::string unsequenced = Words({0, 0, 0}) + "free";
    Rely_WriteHeader(reinterpret_cast<uint8_t*>(unsequenced.data()), 4, 0, 0);
    peer.SendTo(port, unsequenced);
    usleep(10000);
    std::vector<NetEvent> events = Pump();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, std::string("\0\0\0\0free", 8)) << "an unsequenced payload starts at offset 8";
    EXPECT_NE(console.Output().find("(too short)"), std::string::npos);
    EXPECT_NE(console.Output().find("(unknown type)"), std::string::npos);
}

TEST_F(ReliableUdp, ASocketWithReliableModeOffDeliversTheWholeDatagram) {
    LoopbackDatagrams peer;
    const int32_t id = Network_CreateSocket(1, true, 0);
    std::string datagram = Words({0, 1, 5}) + "body";
    Rely_WriteHeader(reinterpret_cast<uint8_t*>(datagram.data()), 4, 1, 5);
    peer.SendTo(PortOfSocket(id), datagram);
    std::vector<NetEvent> events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, datagram);
}

} // namespace
