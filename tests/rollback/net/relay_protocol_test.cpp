// The relay client against a relay written byte for byte in the test, on the core's manual clock.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/net_layer.h"
#include "rollback/core/rollback_clock.h"
#include "rollback/core/rollback_log.h"
#include "rollback/net/log_lines.h"
#include "rollback/net/relay_protocol.h"
#include "rollback/net/wire_bytes.h"
#include "support/captured_output.h"
#include "support/loopback_net.h"

namespace {

// Time stands still in these tests: each one starts the manual clock at this value and moves it
// only by an explicit advance, so the resend moments are exact.
constexpr uint32_t kRelayClockStart = 300000;
// Its four bytes all differ, so a wrong byte order would show in the compared datagrams. The log
// prints the same value in decimal, 195948557.
constexpr uint32_t kSessionValue = 0x0BADF00Du;
constexpr uint64_t kUserValue = 0x0102030405060708ull;

// Built from iterators and not from a C string, because these datagrams are full of zero bytes
// that would otherwise end the text early.
std::string AsText(const WireBytes& wire) { return {wire.bytes.begin(), wire.bytes.end()}; }

// The relay's messages as its wire carries them.
std::string ResponseInfo(uint32_t id, uint8_t roomSize, uint8_t you) {
    // Relay messages have a 16-byte header, with the type at byte 11 and the id from byte 12, so
    // bodies start at offset 16. This one is 16 + 2 bytes: the room size, then the client's index.
    return AsText(RelayWire(18, 3, id).Put(16, roomSize, 1).Put(17, you, 1));
}
std::string Rejected(uint32_t id, uint8_t reason) { return AsText(RelayWire(17, 2, id).Put(16, reason, 1)); }
std::string StartGame(uint32_t id, uint32_t peers) { return AsText(RelayWire(20, 8, id).Put(16, peers, 4)); }
// The header id is 0 because an acknowledgement has no id of its own; the id being acknowledged
// travels in the body.
std::string MsgAck(uint32_t acked) { return AsText(RelayWire(20, 6, 0).Put(16, acked, 4)); }
// What the client sends: request-info with the token given, and its acknowledgements.
std::string RequestInfo(uint32_t id, const std::array<uint8_t, 16>& token) {
    // 44 bytes are the 16 of the header, 4 for the session value at 16, 8 for the user value at 20
    // and 16 for the token at 28.
    WireBytes wire = RelayWire(44, 1, id).Put(16, kSessionValue, 4).Put(20, kUserValue, 8);
    // The token goes in byte by byte, in array order. Put writes an integer low byte first, so
    // larger pieces would reverse the order.
    for (size_t i = 0; i < token.size(); i++) wire.Put(28 + i, token[i], 1);
    return AsText(wire);
}
// An acknowledgement has the same bytes in both directions; the second name only shows which side
// is speaking.
std::string AckOf(uint32_t acked) { return MsgAck(acked); }


// A transport with the relay client on its poll list, routing relay datagrams to it as the
// backend does, and the relay on a plain socket that the test drives by hand.
struct RelayClientNode : Udp::Callbacks {
    // The member order matters at destruction, which runs from last to first: the client goes
    // before the transport it points to, and the list that was handed to the transport goes last.
    PollList list;
    Udp udp;
    LoopbackDatagrams relay;
    // Held by pointer because it can be built only once the transport is initialised and the relay
    // socket's port is known.
    std::unique_ptr<UdpRelayProtocol> client;
    uint16_t port = 0;
    int refused = 0;

    RelayClientNode() {
        // Port 0 leaves the choice to the system, so the actual port is read back from the socket
        // below. Tests can then run side by side without competing for a fixed number.
        udp.Init(0, &list, this);
        NetAddress local{};
        EXPECT_EQ(Net_LocalAddress(static_cast<UdpSocket*>(udp.backend())->handle(), &local), 0);
        port = local.port;
        client = std::make_unique<UdpRelayProtocol>(&udp, kSessionValue, Net_Loopback(),
                                                    static_cast<uint16_t>(relay.Port()), kUserValue);
        // The list holds a plain pointer, so the client has to stay alive for as long as the list
        // is polled.
        list.push_back(client.get());
        relay.OnlyFrom(port);
    }
    void OnMessage(const NetAddress&, const uint8_t*, int32_t) override {}
    // The sender is checked before the message reaches the client, as OnMsg is given no address to
    // judge by. Datagrams from elsewhere are only counted.
    void OnRelayMessage(const NetAddress& from, const UdpRelayMsg& msg, int32_t) override {
        if (client->HandlesMsg(from))
            client->OnMsg(msg);
        else
            refused++;
    }
    // One pass both reads arrived datagrams and lets the client send what is due. With the clock
    // standing still, a further poll causes no resend.
    void Poll() { PollSinks(list); }
    // The relay sends, the client polls once.
    void Deliver(const std::string& bytes) {
        relay.SendTo(port, bytes);
        Poll();
    }
    // Every datagram the relay has been sent so far (loopback delivers as the send returns).
    std::vector<std::string> Drain() {
        std::vector<std::string> got;
        // A timeout of 0 makes this a check without waiting; the empty string marks the end of
        // what has arrived.
        for (std::string one = relay.Receive(nullptr, 0); !one.empty(); one = relay.Receive(nullptr, 0)) got.push_back(one);
        return got;
    }
    // Takes the events out of the client's queue, so a second call returns only those raised since
    // the first.
    std::vector<RelayEvent> Events() {
        std::vector<RelayEvent> events;
        RelayEvent event;
        while (client->GetEvent(&event)) events.push_back(event);
        return events;
    }
    // Past request-info, which the relay has read.
    void Started() {
        // The first poll is what creates and sends request-info. Reading it here leaves later
        // Drain calls with only what the test itself provokes. The relay has not acknowledged it,
        // so it keeps waiting as id 0.
        Poll();
        ASSERT_EQ(Drain().size(), 1u);
    }
};

constexpr std::array<uint8_t, 16> kNoToken{};
// Sixteen different bytes, so a token parsed or sent in the wrong order cannot pass as equal.
constexpr std::array<uint8_t, 16> kToken{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                         0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

class RelayProtocolTest : public ::testing::Test {
protected:
    // Runs before the test body builds its node, so the client never sees the system clock.
    // TearDown puts that clock back, since the setting would otherwise outlive the test.
    void SetUp() override { Rollback_SetManualClock(kRelayClockStart); }
    void TearDown() override { Rollback_UseSystemClock(); }
};

// Each round sends at its start, stays silent at 99 ms and is due again at 100 ms. The bytes are
// identical every time, id included, because the same stored message is sent again.
TEST_F(RelayProtocolTest, ARelayThatAcknowledgesNothingGetsRequestInfoEvery100MsWithId0) {
    RollbackLogLines log;
    RelayClientNode node;
    EXPECT_TRUE(node.Drain().empty()) << "nothing before the first poll";
    for (int round = 0; round < 5; round++) {
        node.Poll();
        const auto sent = node.Drain();
        ASSERT_EQ(sent.size(), 1u) << "round " << round;
        EXPECT_EQ(sent[0], RequestInfo(0, kNoToken)) << "round " << round;
        Rollback_AdvanceManualClock(99);
        node.Poll();
        EXPECT_TRUE(node.Drain().empty()) << "not yet due in round " << round;
        Rollback_AdvanceManualClock(1);
    }
    EXPECT_EQ(node.client->state(), UdpRelayProtocol::State::WaitingForAnswer);
    EXPECT_FALSE(node.client->IsConnected());
    EXPECT_EQ(node.client->WaitingMessages(), 1u);
    EXPECT_EQ(log.Count("relay-send request-info (195948557).\n"), 1) << "logged when made, not at each resend";
    EXPECT_EQ(log.Count("Added msg: 0 to _msg_by_id. size: 1.\n"), 1);

    // Acknowledged, it is sent no more.
    node.Deliver(MsgAck(0));
    // The last round ended with the resend due, so the poll that brought this acknowledgement
    // could also have sent a sixth copy. The empty Drain below shows that arrivals are handled
    // before resends.
    EXPECT_EQ(node.client->WaitingMessages(), 0u);
    Rollback_AdvanceManualClock(1000);
    node.Poll();
    EXPECT_TRUE(node.Drain().empty());
    EXPECT_EQ(log.Count("relay-recv msg-ack (0).\n"), 1);
}

TEST_F(RelayProtocolTest, AMsgAckForAnIdNotWaitingChangesNothingAndIsNotAcknowledged) {
    RelayClientNode node;
    node.Started();
    node.Deliver(MsgAck(7));
    EXPECT_TRUE(node.Drain().empty()) << "a msg-ack is never acknowledged";
    // Id 7 was never sent, so request-info (id 0) must stay in the waiting list and go out again
    // at its normal time.
    EXPECT_EQ(node.client->WaitingMessages(), 1u);
    EXPECT_TRUE(node.Events().empty());
    Rollback_AdvanceManualClock(100);
    node.Poll();
    EXPECT_EQ(node.Drain(), std::vector<std::string>{RequestInfo(0, kNoToken)});
    // Ping and pong are neither acknowledged nor acted on.
    node.Deliver(AsText(RelayWire(24, 4, 5).Put(16, 9, 8)));
    node.Deliver(AsText(RelayWire(24, 5, 6).Put(16, 9, 8)));
    // The clock has not moved since the resend above, so a datagram here could only be an answer
    // to the ping or the pong.
    EXPECT_TRUE(node.Drain().empty());
    EXPECT_TRUE(node.Events().empty());
}

// The two answers differ in id, room size and index. The single event must carry the first
// answer's 3 and 1, while both ids are acknowledged, as the relay would otherwise keep sending.
TEST_F(RelayProtocolTest, ResponseInfoTwiceConnectsOnceAndIsAcknowledgedTwice) {
    RollbackLogLines log;
    RelayClientNode node;
    node.Started();
    node.Deliver(ResponseInfo(40, 3, 1));
    node.Deliver(ResponseInfo(41, 4, 2));
    EXPECT_EQ(node.Drain(), (std::vector<std::string>{AckOf(40), AckOf(41)}));
    const auto events = node.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, RelayEvent::kConnected);
    EXPECT_EQ(events[0].u.connected.room_size, 3);
    EXPECT_EQ(events[0].u.connected.you, 1);
    EXPECT_TRUE(node.client->IsConnected());
    EXPECT_EQ(log.Count("relay-recv response-info room_size: 3, you: 1.\n"), 1);
    EXPECT_EQ(log.Count("relay-send-msg-ack msg-ack (40).\n"), 1);
    EXPECT_EQ(log.Count("relay-event (event: kConnected).\n"), 1);
    // A rejection after the answer is acknowledged and otherwise ignored.
    node.Deliver(Rejected(42, 2));
    EXPECT_EQ(node.Drain(), std::vector<std::string>{AckOf(42)});
    EXPECT_TRUE(node.Events().empty());
}

// Both copies carry id 8, so the client does not filter duplicates by id: whoever reads the events
// has to cope with a repeated start. No response-info has arrived, so being connected is not
// required either.
TEST_F(RelayProtocolTest, StartGameTwiceRaisesTwoEventsInAnyState) {
    RollbackLogLines log;
    RelayClientNode node;
    node.Started();
    node.Deliver(StartGame(8, 0x5));
    node.Deliver(StartGame(8, 0x5));
    EXPECT_EQ(node.Drain(), (std::vector<std::string>{AckOf(8), AckOf(8)}));
    const auto events = node.Events();
    ASSERT_EQ(events.size(), 2u);
    for (const RelayEvent& event : events) {
        EXPECT_EQ(event.type, RelayEvent::kStartGame);
        EXPECT_EQ(event.u.start_game.peers, 0x5u);
    }
    EXPECT_EQ(log.Count("relay-recv start-game (peers: 5).\n"), 2);
    EXPECT_EQ(log.Count("relay-event (event: kStartGame).\n"), 2);
}

// The rejection reasons, and rooms the backend could not hold, which count as a rejection.
TEST_F(RelayProtocolTest, RejectionsAndImpossibleRoomsBecomeTheirEvents) {
    // The answer holds the raw datagram, and the logged text must appear exactly once for it.
    struct Case {
        const char* what;
        std::string answer;
        int32_t type;
        const char* logged;
    };
    // Reasons 2 and 5 mean rejected and 4 means an unsupported version; the others tried, even
    // 255, fall back to game full. The room rows break one rule each: a size of 0 or 5, or an
    // index that is not below the size. Indexes count from 0, so index 3 in a room of 3 is already
    // outside.
    const Case cases[] = {
        {"reason 2", Rejected(1, 2), RelayEvent::kConnectionRejected, "relay-event (event: kConnectionRejected).\n"},
        {"reason 5", Rejected(1, 5), RelayEvent::kConnectionRejected, "relay-event (event: kConnectionRejected).\n"},
        {"reason 4", Rejected(1, 4), RelayEvent::kNotSupportedProtocolVersion,
         "relay-event (event: kNotSupportedProtocolVersion).\n"},
        {"reason 0", Rejected(1, 0), RelayEvent::kGameFull, "relay-event (event: kGameFull).\n"},
        {"reason 1", Rejected(1, 1), RelayEvent::kGameFull, "relay-event (event: kGameFull).\n"},
        {"reason 3", Rejected(1, 3), RelayEvent::kGameFull, "relay-event (event: kGameFull).\n"},
        {"reason 255", Rejected(1, 255), RelayEvent::kGameFull, "relay-event (event: kGameFull).\n"},
        {"room size 0", ResponseInfo(1, 0, 0), RelayEvent::kConnectionRejected, "taken as a rejection"},
        {"room size 5", ResponseInfo(1, 5, 1), RelayEvent::kConnectionRejected, "taken as a rejection"},
        {"index equal to the size", ResponseInfo(1, 3, 3), RelayEvent::kConnectionRejected, "taken as a rejection"},
        {"index far above", ResponseInfo(1, 2, 200), RelayEvent::kConnectionRejected, "taken as a rejection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RollbackLogLines log;
        // A fresh node for each case is needed: once answered, a client ignores later rejections,
        // so a shared one would raise an event for the first row only.
        RelayClientNode node;
        node.Started();
        node.Deliver(c.answer);
        EXPECT_EQ(node.Drain(), std::vector<std::string>{AckOf(1)});
        const auto events = node.Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, c.type);
        EXPECT_TRUE(node.client->IsConnected()) << "answered, whatever the answer";
        EXPECT_EQ(log.Count(c.logged), 1);
        // The event's data is a union, so these fields may be read only for this type.
        if (c.type == RelayEvent::kNotSupportedProtocolVersion) {
            EXPECT_EQ(events[0].u.not_supported.reason, 4);
            EXPECT_STREQ(events[0].u.not_supported.text, "");
            // Checked by itself because the string comparison above stops at the first terminator
            // and never looks this far.
            EXPECT_EQ(events[0].u.not_supported.text[256], '\0');
        }
    }
}

// The impostor has the right address but another port, and the direct check below has the right
// port but another address. Either difference alone is enough to be refused.
TEST_F(RelayProtocolTest, OnlyTheRelaysAddressAndPortAreTheRelay) {
    RelayClientNode node;
    node.Started();
    LoopbackDatagrams impostor;
    impostor.SendTo(node.port, ResponseInfo(1, 2, 0));
    node.Poll();
    EXPECT_EQ(node.refused, 1);
    EXPECT_TRUE(node.Drain().empty());
    EXPECT_TRUE(node.Events().empty());
    EXPECT_FALSE(node.client->IsConnected());
    EXPECT_FALSE(node.client->HandlesMsg(NetAddress{Net_Loopback() + 1, static_cast<uint16_t>(node.relay.Port())}));
    EXPECT_TRUE(node.client->HandlesMsg(NetAddress{Net_Loopback(), static_cast<uint16_t>(node.relay.Port())}));
}

TEST_F(RelayProtocolTest, OtherMessagesAreAcknowledgedAndOtherwiseIgnored) {
    RollbackLogLines log;
    RelayClientNode node;
    node.Started();
    // Type 9 is unknown to the client, and type 7 is a request that clients send and do not
    // receive. Both still get their acknowledgement, so a relay that resends until acknowledged
    // can stop.
    node.Deliver(AsText(RelayWire(16, 9, 70)));
    node.Deliver(AsText(RelayWire(20, 7, 71).Put(16, 3, 4)));
    EXPECT_EQ(node.Drain(), (std::vector<std::string>{AckOf(70), AckOf(71)}));
    EXPECT_TRUE(node.Events().empty());
    EXPECT_FALSE(node.client->IsConnected());
    EXPECT_EQ(log.Count("Unknown UdpRelayMsg type: 9.\n"), 1);
    EXPECT_EQ(log.Count("relay-recv start-game-request (peers: 3).\n"), 1);
}

TEST_F(RelayProtocolTest, StartGameRequestsTakeTheNextIdsAndWaitForTheirAck) {
    RelayClientNode node;
    node.Started();
    // Sending does not wait for a poll: both requests reach the relay at once. Request-info
    // already took id 0, so these get 1 and 2.
    node.client->SendStartGameRequest(0x3);
    node.client->SendStartGameRequest(0x7);
    const std::vector<std::string> expected = {AsText(RelayWire(20, 7, 1).Put(16, 0x3, 4)),
                                               AsText(RelayWire(20, 7, 2).Put(16, 0x7, 4))};
    EXPECT_EQ(node.Drain(), expected);
    node.Deliver(MsgAck(1));
    Rollback_AdvanceManualClock(100);
    node.Poll();
    // Id 0 (request-info) and 2 are still waiting, in id order.
    EXPECT_EQ(node.Drain(), (std::vector<std::string>{RequestInfo(0, kNoToken), expected[1]}));
    // The acknowledgements of the relay's messages take no id: the next request is 3.
    node.Deliver(StartGame(9, 1));
    // Throws away the acknowledgement of message 9, so that the next Drain holds the new request
    // alone.
    node.Drain();
    node.client->SendStartGameRequest(0x1);
    EXPECT_EQ(node.Drain(), std::vector<std::string>{AsText(RelayWire(20, 7, 3).Put(16, 0x1, 4))});
}

TEST_F(RelayProtocolTest, StatisticsCountEveryMessageAt280Bytes) {
    RollbackLogLines log;
    RelayClientNode node;
    NetworkStats stats{};
    node.client->GetNetworkStats(&stats);
    // Nothing is queued before the first poll, because request-info has not been made yet.
    EXPECT_EQ(stats.send_queue_len, 0);
    node.Started();
    node.Deliver(StartGame(1, 1)); // one acknowledgement sent
    // The clock moves a second but nobody polls, so no resend joins the count. Two messages at 280
    // bytes are 560 bytes, and 560 / 1024 gives the 0.55 in the log, although the real datagrams
    // have 44 and 20 bytes.
    Rollback_AdvanceManualClock(1000);
    node.client->GetNetworkStats(&stats);
    // Only request-info is waiting; the acknowledgement that was sent is counted as a packet but
    // never queued.
    EXPECT_EQ(stats.send_queue_len, 1);
    EXPECT_EQ(stats.recv_queue_len, 0);
    EXPECT_EQ(stats.ping, -1);
    EXPECT_EQ(stats.local_frames_behind, -10);
    EXPECT_EQ(stats.remote_frames_behind, -1);
    EXPECT_EQ(stats.kbps_sent, 0);
    EXPECT_EQ(log.Count("Network Stats -- Bandwidth: 0.55 KBps   Packets Sent:     2 (2.00 pps)   KB Sent: 0.55 %.\n"),
              1);
}

// The token's text: the pattern, then 16 bytes from the digit pairs.
TEST_F(RelayProtocolTest, UserTokensAreUuidTextsOfSixteenBytes) {
    const std::string wrongSymbols =
        "User token should be a valid UUID string. Uuid contains wrong symbols or has invalid length\n";
    const std::string wrongFormat = "User token should be a valid UUID string. Wrong format\n";
    struct Case {
        const char* text;
        bool accepted;
        const std::string* printed;
    };
    // What decides is a length of 36, only hex digits and dashes, and exactly 16 full digit pairs;
    // where the dashes stand does not matter. So 36 digits (18 pairs) and 31 digits with 5 dashes
    // (15 pairs) fail on format, while 35 or 37 characters fail on length.
    const Case cases[] = {
        {"00112233-4455-6677-8899-aabbccddeeff", true, nullptr},
        {"00112233-4455-6677-8899-AABBCCDDEEFF", true, nullptr},
        {"00112233-4455-6677-8899-AaBbCcDdEeFf", true, nullptr},
        {"-0011223344556677-8899aabbccddeeff--", true, nullptr},
        {"----00112233445566778899aabbccddeeff", true, nullptr},
        {"00112233445566778899aabbccddeeff----", true, nullptr},
        // 33 digits and 3 dashes: the last digit has no partner and is left out.
        {"00112233-4455-6677-8899aabbccddeeff7", true, nullptr},
        {"00112233445566778899aabbccddeeff0011", false, &wrongFormat},
        {"00112233-4455-6677-88-99-aabbccddeef", false, &wrongFormat},
        {"00112233-4455-6677-8899-aabbccddeef", false, &wrongSymbols},
        {"00112233-4455-6677-8899-aabbccddeeff0", false, &wrongSymbols},
        {"g0112233-4455-6677-8899-aabbccddeeff", false, &wrongSymbols},
        {"00112233 4455-6677-8899-aabbccddeeff", false, &wrongSymbols},
        {"{0112233-4455-6677-8899-aabbccddeef}", false, &wrongSymbols},
        {"", false, &wrongSymbols},
        {nullptr, false, &wrongSymbols},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        std::string printed;
        std::optional<std::array<uint8_t, 16>> parsed;
        {
            // The capture has a block of its own, so stdout is back to normal before an
            // expectation can print a failure.
            CapturedOutput out(stdout);
            parsed = UdpRelayProtocol::ParseUuid(c.text);
            printed = out.Text();
        }
        EXPECT_EQ(parsed.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(*parsed, kToken);
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_EQ(printed, *c.printed);
        }
    }
}

TEST_F(RelayProtocolTest, ABadTokenAnswers13AndRequestInfoCarriesTheTokenBefore) {
    RelayClientNode node;
    EXPECT_EQ(node.client->SetUserToken("00112233-4455-6677-8899-aabbccddeeff"), RollbackError::Ok);
    {
        CapturedOutput out(stdout);
        // This one has only hex digits and dashes but is 34 characters long. A refused token
        // leaves the stored one as it was.
        EXPECT_EQ(node.client->SetUserToken("ffffffff-ffff-ffff-ffff-ffffffffff"), RollbackError::InvalidUserToken);
        EXPECT_EQ(node.client->SetUserToken("not a token"), RollbackError::InvalidUserToken);
    }
    // Request-info is built at this first poll, which is why a token set before it is still
    // included.
    node.Poll();
    EXPECT_EQ(node.Drain(), std::vector<std::string>{RequestInfo(0, kToken)});
}

} // namespace
