// The peer-to-peer backend in relay play: backends in one process reaching each other through the
// tests' relay server (which answers from its own thread), or a single backend against a relay
// written byte for byte in the test; the backends run on the core's manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/net_layer.h"
#include "rollback/backends/p2p_backend.h"
#include "rollback/core/rollback_clock.h"
#include "rollback/net/log_lines.h"
#include "rollback/net/wire_bytes.h"
#include "rollback/toy_game.h"
#include "support/captured_output.h"
#include "support/loopback_net.h"
#include "support/test_relay.h"

namespace {

constexpr int32_t kRelayInputSize = 2;
constexpr uint32_t kRelayPeerClockStart = 500000;
constexpr uint32_t kRelaySession = 0x00C0FFEEu;

std::string RelayText(const WireBytes& wire) { return {wire.bytes.begin(), wire.bytes.end()}; }

// One relay player: its toy game, its session and backend, and every event it was handed.
struct RelayPeer : ToyGame {
    RollbackSession owner;
    Peer2PeerBackend* backend = nullptr;
    std::vector<SessionEvent> received;

    RelayPeer(int32_t roomSize, uint16_t relayPort, const char* token = nullptr) : ToyGame(roomSize, kRelayInputSize) {
        EXPECT_EQ(owner.StartRelaySession(this, "toy", kRelayInputSize, kRelaySession, "127.0.0.1", relayPort, 77, token),
                  RollbackError::Ok);
        backend = static_cast<Peer2PeerBackend*>(owner.GetBackend());
        session = &owner;
        // The relay answers on real time while this side runs on the manual clock: silence is
        // not what these tests measure.
        owner.SetDisconnectTimeout(0);
    }
    bool OnEvent(const SessionEvent& event) override {
        received.push_back(event);
        return ToyGame::OnEvent(event);
    }
    int Count(SessionEventCode code) const { return static_cast<int>(std::count(events.begin(), events.end(), code)); }
    const SessionEvent* First(SessionEventCode code) const {
        for (const SessionEvent& event : received)
            if (event.code == code) return &event;
        return nullptr;
    }
    static std::vector<uint8_t> InputOf(int32_t player, int32_t frame) {
        return {static_cast<uint8_t>(frame * 7 + player * 5 + 1), static_cast<uint8_t>(player << 4 | (frame & 15))};
    }
    // This machine's input of the next frame and the frame; false while the session holds it.
    bool PlayFrame() {
        const int32_t me = backend->LocalPlayer();
        return PlaySessionFrame(InputOf(me, backend->FrameCount()), me) == RollbackError::Ok;
    }
};

// Polls every peer, 5 ms of the manual clock a round, giving the relay's thread a moment between
// rounds, until `done` holds (at most ~20 s of real time).
bool PumpUntil(const std::vector<RelayPeer*>& peers, const std::function<bool()>& done) {
    for (int round = 0; round < 4000; round++) {
        Rollback_AdvanceManualClock(5);
        for (RelayPeer* p : peers) p->owner.Poll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Players 1 and 2 of a room of three, in that order, synchronised with each other.
struct TwoOfThree {
    TestRelay relay{3};
    std::unique_ptr<RelayPeer> a;
    std::unique_ptr<RelayPeer> b;

    bool Join() {
        a = std::make_unique<RelayPeer>(3, relay.Port());
        if (!PumpUntil({a.get()}, [&] { return relay.Players() == 1; })) return false;
        b = std::make_unique<RelayPeer>(3, relay.Port());
        return PumpUntil({a.get(), b.get()}, [&] {
            return a->Count(SessionEventCode::SynchronizedWithPeer) == 1 && b->Count(SessionEventCode::SynchronizedWithPeer) == 1;
        });
    }
};

class P2PRelayTest : public ::testing::Test {
protected:
    void SetUp() override { Rollback_SetManualClock(kRelayPeerClockStart); }
    void TearDown() override { Rollback_UseSystemClock(); }

    static bool AllRunning(const std::vector<RelayPeer*>& peers) {
        return PumpUntil(peers, [&] {
            return std::all_of(peers.begin(), peers.end(), [](RelayPeer* p) { return p->Count(SessionEventCode::Running) == 1; });
        });
    }
    // Every peer plays `frames` frames, then polls until every frame is confirmed everywhere.
    static bool PlayAndConfirm(const std::vector<RelayPeer*>& peers, int32_t frames) {
        const bool played = PumpUntil(peers, [&] {
            bool all = true;
            for (RelayPeer* p : peers)
                if (p->backend->FrameCount() < frames) all = p->PlayFrame() && p->backend->FrameCount() >= frames && all;
            return all;
        });
        return played && PumpUntil(peers, [&] {
                   return std::all_of(peers.begin(), peers.end(),
                                      [&](RelayPeer* p) { return p->owner.GetConfirmedFrame() >= frames - 1; });
               });
    }
    static void ExpectPlacedInOrder(const std::vector<RelayPeer*>& peers) {
        for (size_t i = 0; i < peers.size(); i++) {
            const SessionEvent* placed = peers[i]->First(SessionEventCode::RelayConnected);
            ASSERT_NE(placed, nullptr) << "peer " << i;
            EXPECT_EQ(placed->u.relay_connected.player, static_cast<int32_t>(i));
            EXPECT_EQ(placed->u.relay_connected.num_players, static_cast<int32_t>(peers[0]->players));
            EXPECT_EQ(peers[i]->backend->LocalPlayer(), static_cast<int32_t>(i));
            EXPECT_EQ(peers[i]->backend->NumPlayers(), peers[0]->players);
        }
    }
};

// Every player of a full room: placed in order of arrival, synchronised through the relay, running
// without a start request, and agreeing on every frame.
TEST_F(P2PRelayTest, FullRoomsOfTwoAndThreePlayThroughTheRelay) {
    for (int32_t size : {2, 3}) {
        SCOPED_TRACE(size);
        TestRelay relay(size);
        std::vector<std::unique_ptr<RelayPeer>> owned;
        std::vector<RelayPeer*> peers;
        for (int32_t i = 0; i < size; i++) {
            owned.push_back(std::make_unique<RelayPeer>(size, relay.Port()));
            peers.push_back(owned.back().get());
            // One at a time, so that the order of arrival is the order made.
            ASSERT_TRUE(PumpUntil(peers, [&] { return relay.Players() == i + 1; }));
        }
        ASSERT_TRUE(PumpUntil(peers, [&] {
            return std::all_of(peers.begin(), peers.end(), [](RelayPeer* p) { return p->backend->NumPlayers() > 0; });
        }));
        ExpectPlacedInOrder(peers);
        EXPECT_EQ(peers[0]->PlaySessionFrame({1, 2}, 0), RollbackError::NotSynchronized);
        ASSERT_TRUE(AllRunning(peers));
        for (RelayPeer* p : peers) {
            EXPECT_EQ(p->Count(SessionEventCode::SynchronizedWithPeer), size - 1);
            EXPECT_EQ(p->owner.RequestStartGame(), RollbackError::Ok) << "running already";
        }
        EXPECT_TRUE(relay.StartRequests().empty());
        ASSERT_TRUE(PlayAndConfirm(peers, 60));
        for (RelayPeer* p : peers) {
            EXPECT_EQ(p->state, peers[0]->state) << "every side simulated the same inputs";
            EXPECT_EQ(p->state.frame, 60);
        }
        EXPECT_GT(relay.ForwardedDatagrams(), 0);
    }
}

// Players 1 and 2 of a room of three, synchronised with each other before each test.
class P2PRelayTwoOfThreeTest : public P2PRelayTest {
protected:
    void SetUp() override {
        P2PRelayTest::SetUp();
        ASSERT_TRUE(room.Join());
    }
    RollbackLogLines log;
    TwoOfThree room;
    TestRelay& relay = room.relay;
};

// A room of three that two peers reach: the start request names the two, player 3 is
// disconnected on both sides before the game starts, each side raising its disconnect once before
// the game runs (the request itself, a script's call, raises nothing), and the two play on.
TEST_F(P2PRelayTwoOfThreeTest, AStartMaskWithoutBit2DisconnectsPlayer3BeforeTheGameStarts) {
    RelayPeer& a = *room.a;
    RelayPeer& b = *room.b;
    const std::vector<RelayPeer*> peers = {&a, &b};
    EXPECT_TRUE(a.backend->Synchronizing()) << "player 3 is still awaited";
    const size_t heard = b.received.size();
    ASSERT_EQ(b.owner.RequestStartGame(), RollbackError::Ok);
    EXPECT_EQ(b.received.size(), heard);
    ASSERT_TRUE(AllRunning(peers));
    EXPECT_EQ(relay.StartRequests(), std::vector<uint32_t>{0x3});
    for (RelayPeer* p : peers) {
        EXPECT_TRUE(p->backend->LocalConnectStatus(2).Disconnected());
        EXPECT_FALSE(p->backend->LocalConnectStatus(0).Disconnected());
        EXPECT_FALSE(p->backend->LocalConnectStatus(1).Disconnected());
        std::vector<SessionEventCode> fromStart;
        for (const SessionEvent& event : p->received)
            if (event.code == SessionEventCode::Running ||
                (event.code == SessionEventCode::DisconnectedFromPeer && event.u.peer.player == 2))
                fromStart.push_back(event.code);
        EXPECT_EQ(fromStart, (std::vector<SessionEventCode>{SessionEventCode::DisconnectedFromPeer, SessionEventCode::Running}));
    }
    // b at its request, a at the notice (which finds player 3 gone already at b).
    EXPECT_EQ(log.Count("Disconnecting endpoint: 2.\n"), 2);
    ASSERT_TRUE(PlayAndConfirm(peers, 60));
    EXPECT_EQ(a.state, b.state);
    ASSERT_FALSE(a.seen.empty());
    EXPECT_EQ(a.seen.back()[4], 0) << "player 3's input is absent";
    EXPECT_EQ(a.seen.back()[5], 0);
}

// A start mask that leaves out a player whose input has already arrived does not disconnect it:
// the relay starts b alone first, b plays ahead, and only then tells a that only a plays.
TEST_F(P2PRelayTwoOfThreeTest, AStartMaskNeverDisconnectsAPlayerWhoseInputArrived) {
    RelayPeer& a = *room.a;
    RelayPeer& b = *room.b;
    const std::vector<RelayPeer*> peers = {&a, &b};
    relay.SendStartGame(1, 0x3);
    ASSERT_TRUE(AllRunning({&b}));
    ASSERT_TRUE(PumpUntil(peers, [&] {
        b.PlayFrame();
        return a.backend->LocalConnectStatus(1).LastFrame() >= 3;
    }));
    EXPECT_TRUE(a.backend->Synchronizing());
    relay.SendStartGame(0, 0x1);
    ASSERT_TRUE(AllRunning(peers));
    EXPECT_FALSE(a.backend->LocalConnectStatus(1).Disconnected());
    EXPECT_TRUE(a.backend->LocalConnectStatus(2).Disconnected());
    EXPECT_EQ(log.Count("Keeping endpoint 1, which the start mask leaves out"), 1);
    ASSERT_TRUE(PlayAndConfirm(peers, 40));
    EXPECT_EQ(a.state, b.state);
}

// The relay's token travels in request-info and nowhere else: not in the log, nor on standard
// output or standard error, not even when a token is refused.
TEST_F(P2PRelayTest, TheUserTokenAppearsNowhereButInRequestInfo) {
    const std::string token = "5ec2e7a1-77b4-4c1d-9e2f-0a1b2c3d4e5f";
    // Past 16 bytes: it passes the pattern and fails the count.
    const std::string refused = "5ec2e7a177b44c1d9e2f0a1b2c3d4e5f0000";
    std::string out;
    std::string err;
    RollbackLogLines log;
    TestRelay relay(2);
    {
        CapturedOutput capturedOut(stdout);
        CapturedOutput capturedErr(stderr);
        RelayPeer a(2, relay.Port(), token.c_str());
        RelayPeer b(2, relay.Port(), token.c_str());
        EXPECT_EQ(a.owner.SetUserToken(refused.c_str()), RollbackError::InvalidUserToken);
        ASSERT_TRUE(AllRunning({&a, &b}));
        ASSERT_TRUE(PlayAndConfirm({&a, &b}, 10));
        out = capturedOut.Text();
        err = capturedErr.Text();
    }
    const std::array<uint8_t, 16> bytes = {0x5e, 0xc2, 0xe7, 0xa1, 0x77, 0xb4, 0x4c, 0x1d,
                                           0x9e, 0x2f, 0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    const auto tokens = relay.Tokens();
    ASSERT_GE(tokens.size(), 2u);
    for (const auto& sent : tokens) EXPECT_EQ(sent, bytes) << "the refused token left the one set before";
    std::string all = out + err;
    for (const std::string& line : log.lines) all += line;
    std::string undashed;
    for (char c : token)
        if (c != '-') undashed += c;
    for (const std::string& secret : {token, undashed, std::string("5ec2e7a1"), std::string("0a1b2c3d4e5f"),
                                      std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
    EXPECT_NE(out.find("User token should be a valid UUID string. Wrong format\n"), std::string::npos);
}

// A single backend against a relay written by hand.
struct HandRelayedBackend {
    LoopbackDatagrams relay;
    std::unique_ptr<RelayPeer> peer;

    explicit HandRelayedBackend(int32_t roomSize) : peer(std::make_unique<RelayPeer>(roomSize, relay.Port())) {
        relay.OnlyFrom(Port());
    }
    uint16_t Port() const { return peer->backend->LocalPort(); }
    void Poll(int times = 1) {
        for (int i = 0; i < times; i++) {
            Rollback_AdvanceManualClock(5);
            peer->owner.Poll();
        }
    }
    // Every datagram sent to the relay so far.
    std::vector<std::string> Drain() {
        std::vector<std::string> got;
        for (std::string one = relay.Receive(nullptr, 0); !one.empty(); one = relay.Receive(nullptr, 0)) got.push_back(one);
        return got;
    }
    void Answer(const std::string& bytes) { relay.SendTo(Port(), bytes); }
};

std::string ResponseInfoOf(uint32_t id, uint8_t size, uint8_t you) {
    return RelayText(RelayWire(18, 3, id).Put(16, size, 1).Put(17, you, 1));
}
std::string RejectionOf(uint32_t id, uint8_t reason) { return RelayText(RelayWire(17, 2, id).Put(16, reason, 1)); }
std::string StartGameOf(uint32_t id, uint32_t peers) { return RelayText(RelayWire(20, 8, id).Put(16, peers, 4)); }

// What the relay answers, as session events; an answer the session could not hold is a rejection,
// and a session without a room never runs.
TEST_F(P2PRelayTest, RelayAnswersBecomeSessionEvents) {
    struct Case {
        const char* what;
        std::vector<std::string> answers;
        std::vector<SessionEventCode> events;
        int32_t players;
    };
    const std::vector<Case> cases = {
        {"placed", {ResponseInfoOf(1, 4, 3)}, {SessionEventCode::RelayConnected}, 4},
        {"reason 2", {RejectionOf(1, 2)}, {SessionEventCode::RelayConnectionRejected}, 0},
        {"reason 5", {RejectionOf(1, 5)}, {SessionEventCode::RelayConnectionRejected}, 0},
        {"reason 4", {RejectionOf(1, 4)}, {SessionEventCode::RelayUnsupportedProtocol}, 0},
        {"reason 1", {RejectionOf(1, 1)}, {SessionEventCode::RelayGameFull}, 0},
        {"reason 9", {RejectionOf(1, 9)}, {SessionEventCode::RelayGameFull}, 0},
        {"room size 0", {ResponseInfoOf(1, 0, 0)}, {SessionEventCode::RelayConnectionRejected}, 0},
        {"room size 5", {ResponseInfoOf(1, 5, 0)}, {SessionEventCode::RelayConnectionRejected}, 0},
        {"index equal to the room size", {ResponseInfoOf(1, 2, 2)}, {SessionEventCode::RelayConnectionRejected}, 0},
        {"start-game before the room", {StartGameOf(1, 0xF), RejectionOf(2, 2)},
         {SessionEventCode::RelayConnectionRejected}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandRelayedBackend node(4);
        node.Poll();
        for (const std::string& answer : c.answers) node.Answer(answer);
        node.Poll(20);
        EXPECT_EQ(node.peer->events, c.events);
        EXPECT_EQ(node.peer->backend->NumPlayers(), c.players);
        if (c.events[0] == SessionEventCode::RelayUnsupportedProtocol) {
            const SessionEvent* event = node.peer->First(SessionEventCode::RelayUnsupportedProtocol);
            EXPECT_EQ(event->u.unsupported_protocol.reason, 4);
            EXPECT_STREQ(event->u.unsupported_protocol.text, "");
        }
        if (c.players > 0) {
            const SessionEvent* placed = node.peer->First(SessionEventCode::RelayConnected);
            EXPECT_EQ(placed->u.relay_connected.player, 3);
            EXPECT_EQ(placed->u.relay_connected.num_players, 4);
        }
        // Every message of the relay was acknowledged.
        int acks = 0;
        for (const std::string& sent : node.Drain()) acks += sent.size() == 20 && sent[11] == 6 ? 1 : 0;
        EXPECT_EQ(acks, static_cast<int>(c.answers.size()));
    }
}

// Traffic that does not come from the relay claims nothing: a relay message from another port,
// and a peer datagram carrying a valid sender index from another port. The same datagram from the
// relay is taken, which shows the fixture would notice.
TEST_F(P2PRelayTest, TrafficFromAnyoneButTheRelayIsIgnored) {
    RollbackLogLines log;
    HandRelayedBackend node(2);
    LoopbackDatagrams stranger;
    node.Poll();
    stranger.SendTo(node.Port(), ResponseInfoOf(1, 2, 0));
    node.Poll(5);
    EXPECT_FALSE(node.peer->backend->Relay()->IsConnected());
    EXPECT_TRUE(node.peer->events.empty());
    EXPECT_EQ(log.Count("which is not the relay"), 1);

    node.Answer(ResponseInfoOf(1, 2, 0));
    node.Poll(3);
    ASSERT_EQ(node.peer->backend->NumPlayers(), 2);
    // Endpoint 1's sync request, addressed through the relay to player 1 (byte 4).
    std::string request;
    for (const std::string& sent : node.Drain())
        if (sent.size() == 19 && sent[9] == 1 && sent[4] == 1) request = sent;
    ASSERT_FALSE(request.empty());
    // The reply as the relay would deliver it: byte 0 the sender's index, the random echoed.
    std::string reply = request.substr(0, 16);
    reply[0] = 1;
    reply[4] = 0;
    reply[5] = 0x42;
    reply[6] = 0x42;
    reply[9] = 2;
    stranger.SendTo(node.Port(), reply);
    node.Poll(3);
    EXPECT_FALSE(node.peer->backend->Endpoint(1).HasHeardFromPeer());
    EXPECT_EQ(node.peer->Count(SessionEventCode::ConnectedToPeer), 0);
    node.Answer(reply);
    node.Poll(3);
    EXPECT_TRUE(node.peer->backend->Endpoint(1).HasHeardFromPeer());
    EXPECT_EQ(node.peer->Count(SessionEventCode::ConnectedToPeer), 1);
}

// Before the relay has given a room there are no players: every call answers without touching one.
TEST_F(P2PRelayTest, CallsBeforeTheRoomIsKnownTouchNoPlayer) {
    HandRelayedBackend node(2);
    node.Poll(3);
    RollbackSession& session = node.peer->owner;
    uint8_t inputs[2 * kRelayInputSize] = {};
    int32_t flags = 0;
    EXPECT_EQ(session.RequestStartGame(), RollbackError::NotSynchronized);
    EXPECT_EQ(session.SyncOnFrame(), RollbackError::SyncOnFrameNotReady);
    EXPECT_EQ(session.AddLocalInput(0, inputs, kRelayInputSize), RollbackError::PlayerOutOfRange);
    EXPECT_EQ(session.SyncInput(inputs, sizeof inputs, &flags), RollbackError::NotSynchronized);
    EXPECT_EQ(session.DisconnectPlayer(0), RollbackError::PlayerOutOfRange);
    EXPECT_EQ(session.SetFrameDelay(0, 2), RollbackError::PlayerOutOfRange);
    EXPECT_EQ(session.GetConfirmedFrame(), -1);
    EXPECT_EQ(node.Drain().size(), 1u) << "request-info alone, no start request";
    EXPECT_TRUE(node.peer->events.empty());

    // A direct session has no relay to ask.
    ToyGame game(2, kRelayInputSize);
    RollbackSession direct;
    ASSERT_EQ(direct.StartSession(&game, "toy", 2, kRelayInputSize, 0, 0), RollbackError::Ok);
    EXPECT_EQ(direct.RequestStartGame(), RollbackError::Unsupported);
    EXPECT_EQ(direct.SetUserToken("00112233-4455-6677-8899-aabbccddeeff"), RollbackError::Unsupported);
}

TEST_F(P2PRelayTest, AnUnresolvableRelayAddressIsLoggedAndNothingIsSent) {
    RollbackLogLines log;
    ToyGame game(2, kRelayInputSize);
    RollbackSession session;
    ASSERT_EQ(session.StartRelaySession(&game, "toy", kRelayInputSize, 1, "no such host\n", 9, 0, nullptr),
              RollbackError::Ok);
    for (int i = 0; i < 5; i++) {
        Rollback_AdvanceManualClock(100);
        EXPECT_EQ(session.Poll(), RollbackError::Ok);
    }
    EXPECT_EQ(log.Count("Failed to parse relay address no such host\n"), 1);
    EXPECT_GE(log.Count("Dropping a relay message for address 0.\n"), 5);
    EXPECT_EQ(log.Count("sent packet length"), 0);
    EXPECT_TRUE(game.events.empty());
}

} // namespace
