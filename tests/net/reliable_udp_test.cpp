#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "net/builtins_network.h"
#include "net/reliable_udp.h"
#include "net/socket.h"
#include "net/socket_table.h"
#include "support/loopback_net.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"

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
