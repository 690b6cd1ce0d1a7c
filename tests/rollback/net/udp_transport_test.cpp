/*
 * Checks the UDP transport, the poll list, the address parser and the random seeding against real
 * loopback sockets. In most transport tests a PlainPeer sends to the port of a BoundUdp, a poll
 * makes its Udp read the socket, and the Recorder keeps what the callbacks were given. Tests read
 * `got` only after a poll, since delivery happens inside it. A test that looks at log lines
 * creates its LogLines before the object that writes them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/net/net_layer.h"
#include "rollback/core/rollback_clock.h"
#include "rollback/core/rollback_log.h"
#include "rollback/net/log_lines.h"
#include "rollback/net/parse_address.h"
#include "rollback/net/udp_transport.h"

namespace {

// One callback, flattened so that messages of both kinds share one list and their order can be
// compared.
struct Received {
    bool relay;
    std::vector<uint8_t> bytes;
    uint8_t relayType;
    NetAddress from;
};

struct Recorder : Udp::Callbacks {
    std::vector<Received> got;
    void OnMessage(const NetAddress& from, const uint8_t* bytes, int32_t length) override {
        // Copies the bytes, so the record does not depend on the receive buffer after the callback
        // returns.
        got.push_back({false, {bytes, bytes + length}, 0, from});
    }
    void OnRelayMessage(const NetAddress& from, const UdpRelayMsg& msg, int32_t length) override {
        // Only the size of `bytes` means something here: the vector is zero-filled to the
        // datagram's length, and the type is kept apart.
        got.push_back({true, std::vector<uint8_t>(static_cast<size_t>(length)), msg.type, from});
    }
};

using LogLines = RollbackLogLines;

// A plain socket of the test's own on loopback, the other side of the transport.
struct PlainPeer {
    NetHandle handle = Net_CreateDatagram();
    NetAddress address{};
    PlainPeer() {
        EXPECT_EQ(Net_Bind(handle, NetAddress{Net_Loopback(), 0}), 0);
        EXPECT_EQ(Net_LocalAddress(handle, &address), 0);
        // Together with the port the system chose, this makes `address` usable as a destination
        // for the transport.
        address.ip = Net_Loopback();
    }
    ~PlainPeer() { Net_Close(handle); }
    void Send(const std::vector<uint8_t>& bytes, uint16_t port) const {
        // A failed ASSERT_EQ leaves Send only, not the test that called it; it also requires Send
        // to return void.
        ASSERT_EQ(Net_SendTo(handle, bytes.data(), static_cast<int32_t>(bytes.size()), NetAddress{Net_Loopback(), port}),
                  static_cast<int32_t>(bytes.size()));
    }
};

// A transport on a port the system chose, on the test's own poll list.
struct BoundUdp {
    // Init is given the addresses of `list` and `recorder`, so both are declared before `udp`:
    // members are destroyed in reverse order, and they outlive it.
    PollList list;
    Recorder recorder;
    Udp udp;
    uint16_t port = 0;
    BoundUdp() {
        udp.Init(0, &list, &recorder);
        NetAddress local{};
        // The cast is unchecked: it relies on the backend being a UdpSocket after Init.
        const auto* socket = static_cast<UdpSocket*>(udp.backend());
        EXPECT_NE(socket->handle(), NET_INVALID);
        EXPECT_EQ(Net_LocalAddress(socket->handle(), &local), 0);
        port = local.port;
    }
};

// Bytes rising from `first`, wrapping after 255: Bytes(47, 1) is 1 to 47, while Bytes(1500, 0)
// starts again at 0 at index 256.
std::vector<uint8_t> Bytes(size_t count, uint8_t first) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; i++) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

TEST(UdpTransport, PortZeroBindsAndLogsTheChosenPort) {
    // Must come before `side`, whose constructor already binds the socket and so causes the line
    // looked for.
    LogLines log;
    BoundUdp side;
    EXPECT_NE(side.port, 0);
    EXPECT_TRUE(log.Has("UDP bound to port " + std::to_string(side.port) + ".\n"));
    ASSERT_EQ(side.list.size(), 1u);
    EXPECT_EQ(side.list[0], &side.udp);
}

TEST(UdpTransport, OnePollDeliversEverythingQueuedInOrder) {
    BoundUdp side;
    PlainPeer peer;
    peer.Send(Bytes(47, 1), side.port);
    peer.Send(Bytes(12, 100), side.port);
    // PollSinks answers true when a sink answered false, so false here means the transport asked
    // for nothing special.
    EXPECT_FALSE(PollSinks(side.list));
    ASSERT_EQ(side.recorder.got.size(), 2u);
    EXPECT_EQ(side.recorder.got[0].bytes, Bytes(47, 1));
    EXPECT_EQ(side.recorder.got[1].bytes, Bytes(12, 100));
    EXPECT_EQ(side.recorder.got[0].from.port, peer.address.port);
    EXPECT_EQ(side.recorder.got[0].from.ip, Net_Loopback());
    EXPECT_EQ(side.udp.stats().packetsReceived, 2u);
    // Payload bytes only, without IP or UDP headers: 47 + 12 = 59.
    EXPECT_EQ(side.udp.stats().bytesReceived, 59u);
    // Nothing left: the next poll delivers nothing.
    side.udp.OnLoopPoll();
    EXPECT_EQ(side.recorder.got.size(), 2u);
}

TEST(UdpTransport, ADatagramPastTheBufferIsDroppedWhole) {
    LogLines log;
    BoundUdp side;
    PlainPeer peer;
    peer.Send(Bytes(1500, 0), side.port);
    peer.Send(Bytes(20, 7), side.port);
    side.udp.OnLoopPoll();
    EXPECT_TRUE(side.recorder.got.empty());
    // The dropped datagram still counts as received, while the one of 20 bytes is still waiting in
    // the socket.
    EXPECT_EQ(side.udp.stats().packetsReceived, 1u);
    EXPECT_TRUE(log.Has("dropped a datagram of 1500 bytes"));
    // The loop ended there; the next datagram comes with the next poll.
    side.udp.OnLoopPoll();
    ASSERT_EQ(side.recorder.got.size(), 1u);
    EXPECT_EQ(side.recorder.got[0].bytes, Bytes(20, 7));
    // Exactly the buffer's size is delivered whole.
    peer.Send(Bytes(Udp::kReceiveBufferSize, 3), side.port);
    side.udp.OnLoopPoll();
    ASSERT_EQ(side.recorder.got.size(), 2u);
    EXPECT_EQ(side.recorder.got[1].bytes.size(), static_cast<size_t>(Udp::kReceiveBufferSize));
}

TEST(UdpTransport, TheRelayMagicRoutesToTheRelayCallback) {
    BoundUdp side;
    PlainPeer peer;
    const char* magic = "ulkrelay";
    // Seven of the magic's eight bytes: too short to match, so it goes to the ordinary callback.
    peer.Send({magic, magic + 7}, side.port);
    std::vector<uint8_t> relay(magic, magic + 8);
    // Completes a 16-byte header: version 1, 3, 0 at offsets 8 to 10, type 4 at 11, then the id 9
    // as four little-endian bytes.
    relay.insert(relay.end(), {1, 3, 0, 4, 9, 0, 0, 0});
    peer.Send(relay, side.port);
    // The magic alone is enough for the relay route; the type, which the datagram does not reach,
    // reads as 0.
    peer.Send({magic, magic + 8}, side.port);
    std::vector<uint8_t> notRelay(magic, magic + 8);
    // One letter in the other case is enough to miss the magic: the comparison is exact.
    notRelay[0] = 'U';
    peer.Send(notRelay, side.port);
    side.udp.OnLoopPoll();
    ASSERT_EQ(side.recorder.got.size(), 4u);
    EXPECT_FALSE(side.recorder.got[0].relay);
    EXPECT_TRUE(side.recorder.got[1].relay);
    EXPECT_EQ(side.recorder.got[1].relayType, 4);
    EXPECT_EQ(side.recorder.got[1].bytes.size(), 16u);
    EXPECT_TRUE(side.recorder.got[2].relay);
    EXPECT_EQ(side.recorder.got[2].relayType, 0);
    EXPECT_FALSE(side.recorder.got[3].relay);
}

TEST(UdpTransport, SendsAreCountedAndArrive) {
    LogLines log;
    BoundUdp side;
    PlainPeer peer;
    const auto payload = Bytes(19, 40);
    side.udp.SendTo(payload.data(), 19, 0, peer.address);
    side.udp.SendTo(payload.data(), 12, 0, peer.address);
    EXPECT_EQ(side.udp.stats().packetsSent, 2u);
    // 19 + 12 = 31: the second send passes only the first 12 bytes of the payload.
    EXPECT_EQ(side.udp.stats().bytesSent, 31u);
    EXPECT_TRUE(log.Has("sent packet length 19 to 127.0.0.1:" + std::to_string(peer.address.port) + " (ret:19).\n"));
    uint8_t buffer[64];
    NetAddress from{};
    ASSERT_EQ(Net_ReceiveFrom(peer.handle, buffer, sizeof buffer, &from), 19);
    EXPECT_EQ(0, std::memcmp(buffer, payload.data(), 19));
    // The transport sends from its bound socket, so a peer can answer to the port it sees.
    EXPECT_EQ(from.port, side.port);
}

struct AnswersFalse : IPollSink {
    int polls = 0;
    // Counts and answers at once: the count becomes 1 on the first poll, and 1 < 0 is false.
    bool OnLoopPoll() override { return ++polls < 0; }
};

TEST(PollList, EveryMemberIsPolledInOrder) {
    AnswersFalse a;
    IPollSink plain;
    // `plain` stands first, so the count of 1 below shows that polling goes on past a sink with
    // the default answer.
    PollList list{&plain, &a};
    EXPECT_TRUE(PollSinks(list));
    EXPECT_EQ(a.polls, 1);
    PollList onlyPlain{&plain};
    EXPECT_FALSE(PollSinks(onlyPlain));
}

TEST(ParseAddressTexts, HostAndHostPortForms) {
    const uint32_t loopback = Net_Loopback();
    struct Case {
        const char* text;
        bool withPort;
        bool ok;
        uint16_t port;
    };
    // A port must fit in 32 bits and is then cut to its low 16: 99999 - 65536 = 34463, and
    // 4294967295 gives 65535, while 4294967296 is refused. An empty host, an empty port, a sign or
    // a second colon is refused too.
    const Case cases[] = {
        {"127.0.0.1", false, true, 0},     {"localhost", false, true, 0},    {"", false, false, 0},
        {"127.0.0.1:7000", true, true, 7000}, {"localhost:99999", true, true, 34463}, {"127.0.0.1:", true, false, 0},
        {":7000", true, false, 0},         {"", true, false, 0},             {"localhost:4294967296", true, false, 0},
        {"localhost:4294967295", true, true, 65535}, {"local:host:1", true, false, 0}, {"127.0.0.1:-1", true, false, 0},
    };
    // Each text also as the wide-character text of the same characters.
    for (const Case& c : cases) {
        const std::string narrow = c.text;
        // Widening character by character is enough because the texts are plain ASCII.
        const std::u16string wide(narrow.begin(), narrow.end());
        for (const bool asWide : {false, true}) {
            SCOPED_TRACE(narrow + (asWide ? " (wide)" : ""));
            uint32_t ip = 0;
            uint16_t port = 0;
            bool ok = false;
            if (asWide)
                ok = c.withPort ? ParseAddress(wide.c_str(), &ip, &port) : ParseAddress(wide.c_str(), &ip);
            else
                ok = c.withPort ? ParseAddress(c.text, &ip, &port) : ParseAddress(c.text, &ip);
            EXPECT_EQ(ok, c.ok);
            if (!c.ok) continue;
            EXPECT_EQ(ip, loopback);
            // The form without a port leaves `port` at its initial 0, which is what those cases
            // list.
            EXPECT_EQ(port, c.port);
        }
    }
    uint32_t ip = 0;
    uint16_t port = 0;
    // The cast picks the wide overload; a bare nullptr would fit the narrow one as well.
    EXPECT_FALSE(ParseAddress(static_cast<const char16_t*>(nullptr), &ip));
    EXPECT_FALSE(ParseAddress(static_cast<const char16_t*>(nullptr), &ip, &port));
}

TEST(UdpTransport, SeedRandomSeedsFromTheClockAndTheProcess) {
    // A fixed clock makes the seed predictable: seeding again with 123456 plus the process id must
    // replay the same two numbers.
    Rollback_SetManualClock(123456);
    EXPECT_EQ(SeedRandom(), 1);
    const int first = rand();
    const int second = rand();
    srand(123456u + static_cast<unsigned>(getpid()));
    EXPECT_EQ(rand(), first);
    EXPECT_EQ(rand(), second);
    // The manual clock is shared by the whole process, so it is put back for the tests that run
    // afterwards.
    Rollback_UseSystemClock();
}

TEST(ParseAddressTexts, RefusalsAreLogged) {
    LogLines log;
    uint32_t ip = 0;
    EXPECT_FALSE(ParseAddress("line\nbreak", &ip));
    // The refused text is logged as it came, its line break included.
    EXPECT_TRUE(log.Has("Error parsing address: line\nbreak\n"));
}

}  // namespace
